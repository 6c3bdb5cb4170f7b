// The terminal writer: only changed cells are sent, colours as ANSI numbers, every byte as its
// glyph, and the cursor shown where the console has it.
#include "platform/terminal_writer.h"

#include "harness.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

class terminal_writer : public ::testing::Test {
protected:
    terminal_front front;
    void SetUp() override {
        memory_backend_attach({}, false);
        platform_start();
        console_set_line_wrap(0);
        terminal_front_forget(front);
    }
    void TearDown() override { memory_backend_detach(); }
    std::string render(int colours = 16) {
        std::string out;
        terminal_render_changes(front, colours, out);
        return out;
    }
};

TEST_F(terminal_writer, whole_screen_once_then_only_what_changed) {
    std::string first = render();
    EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);
    EXPECT_NE(first.find("\x1b[?25l"), std::string::npos) << "cursor hidden";
    EXPECT_EQ(render(), "") << "a flush with no change writes nothing";
    console_goto(10, 5);
    console_write("ab");
    EXPECT_EQ(render(), "\x1b[5;10H\x1b[0;37;40mab");
    console_goto(80, 25);
    console_put('z');
    console_goto(1, 1);
    console_put('y');
    EXPECT_EQ(render(), "\x1b[1;1H\x1b[0;37;40my\x1b[25;80Hz");
}

TEST_F(terminal_writer, colours_as_ansi_numbers) {
    render();
    struct {
        int attr, colours;
        const char* sgr;
    } cases[] = {
        {0x71, 16, "\x1b[0;34;47m"},   // blue on light grey: PC 1 is ANSI 4
        {0x74, 16, "\x1b[0;31;47m"},   // red: PC 4 is ANSI 1
        {0x1E, 16, "\x1b[0;93;44m"},   // yellow on blue
        {0x1E, 8, "\x1b[0;1;33;44m"},  // 8 colours: bright as bold
        {0x2F, 256, "\x1b[0;97;42m"},  // white on green
        {0x30, 16, "\x1b[0;30;46m"},   // black on cyan: PC 3 is ANSI 6
        {0x78, 16, "\x1b[0;90;47m"},   // dark grey
    };
    for (const auto& c : cases) {
        console_attribute(0x07);
        console_goto(1, 1);
        console_put(' ');
        render();
        console_attribute(c.attr);
        console_goto(1, 1);
        console_put('x');
        EXPECT_EQ(render(c.colours), std::string("\x1b[1;1H") + c.sgr + "x") << c.attr;
    }
}

TEST_F(terminal_writer, every_byte_is_drawn_as_its_glyph) {
    render();
    // Cells can hold any byte (a restored area, a file name): control bytes included.
    const unsigned char bytes[] = {0x00, 0x1B, 0x07, 0x0A, 0xB0, 0xFB, 0x1E, 0x1F, 0x7F, 0xC9};
    std::vector<unsigned char> cells;
    for (unsigned char byte : bytes) {
        cells.push_back(byte);
        cells.push_back(0x07);
    }
    console_restore(1, 1, 10, 1, cells);
    std::string out = render();
    const std::string glyphs =
        " \xe2\x86\x90\xe2\x80\xa2\xe2\x97\x99\xe2\x96\x91\xe2\x88\x9a\xe2\x96\xb2\xe2\x96\xbc"
        "\xe2\x8c\x82\xe2\x95\x94";
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0;37;40m" + glyphs);
    for (char ch : glyphs) {
        EXPECT_NE(ch, '\x1b');
        EXPECT_NE(ch, '\x07');
        EXPECT_NE(ch, '\n');
    }
}

TEST_F(terminal_writer, cursor_shown_underlined_where_the_console_has_it) {
    render();
    console_goto(53, 12);
    console_cursor_shape(1);
    EXPECT_EQ(render(), "\x1b[12;53H\x1b[4 q\x1b[?25h");
    EXPECT_EQ(render(), "");
    console_goto(54, 12);
    EXPECT_EQ(render(), "\x1b[12;54H");
    console_cursor_shape(0);
    EXPECT_EQ(render(), "\x1b[?25l");
}

}  // namespace
