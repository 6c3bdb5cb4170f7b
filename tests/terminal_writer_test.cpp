// SPDX-License-Identifier: MIT
// The terminal writer: only changed cells are sent, colours as ANSI numbers, every byte as its
// glyph, and the cursor shown where the console has it.
#include "platform/terminal/terminal_writer.h"

#include "harness.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixture runs a console on the memory backend, so a test can set cells and the cursor with
// the console calls and compare the exact bytes that render() returns. Most tests call render()
// once first to get the full screen out of the way; after that the expected strings hold only what
// the test itself changed.
class terminal_writer : public ::testing::Test {
protected:
    // What the terminal is taken to show already. It lives across the render calls of one test,
    // which is why a second call without a change gives an empty string.
    terminal_front front;
    void SetUp() override {
        memory_backend_attach({}, false);
        platform_start();
        // No line wrap, since a test writes the last cell, column 80 of row 25, and expects that
        // cell alone to change.
        console_set_line_wrap(0);
        // With nothing known about the terminal, the next render sends the whole screen.
        terminal_front_forget(front);
    }
    void TearDown() override { memory_backend_detach(); }
    // Returns only the bytes of this one flush. The call also updates the front, so calling it
    // just for that effect is a way to drop pending changes.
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
    // console_goto takes column then row, while the escape sequence takes row then column: (10, 5)
    // becomes 5;10. The neighbours a and b need one move and one colour for both.
    EXPECT_EQ(render(), "\x1b[5;10H\x1b[0;37;40mab");
    console_goto(80, 25);
    console_put('z');
    console_goto(1, 1);
    console_put('y');
    // Cells go out from the top row down, not in the order they were written: z was put first but
    // comes last. The colour is named again in each flush that draws, but not for z, which has the
    // same one as y.
    EXPECT_EQ(render(), "\x1b[1;1H\x1b[0;37;40my\x1b[25;80Hz");
}

TEST_F(terminal_writer, colours_as_ansi_numbers) {
    render();
    // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so these bits swap.
    // Yellow is 14, that is bright 8 plus 6; 6 becomes 3, giving 93 with 16 colours and 1;33 with
    // 8.
    struct {
        int attr, colours;
        const char* sgr;
    } cases[] = {
        {blue_on_light_grey, 16, "\x1b[0;34;47m"},  // PC 1 is ANSI 4
        {red_on_light_grey, 16, "\x1b[0;31;47m"},   // PC 4 is ANSI 1
        {yellow_on_blue, 16, "\x1b[0;93;44m"},
        {yellow_on_blue, 8, "\x1b[0;1;33;44m"},  // 8 colours: bright as bold
        {white_on_green, 256, "\x1b[0;97;42m"},
        {black_on_cyan, 16, "\x1b[0;30;46m"},  // PC 3 is ANSI 6
        {dark_grey_on_light_grey, 16, "\x1b[0;90;47m"},
    };
    for (const auto& c : cases) {
        // Puts a grey blank in the cell and flushes it, so that x is a change in every pass.
        // Without this the second yellow on blue case would find the same cell already shown and
        // get an empty string.
        console_attribute(light_grey_on_black);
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
    // clang-format off
    const unsigned char bytes[] = {0x00, 0x1B, 0x07, 0x0A, cp437_light_shade, cp437_check_mark, cp437_arrow_up,
                                   cp437_arrow_down, 0x7F, cp437_double_top_left};
    // clang-format on
    std::vector<unsigned char> cells;
    // console_restore takes two bytes a cell, the character and then its attribute.
    for (unsigned char byte : bytes) {
        cells.push_back(byte);
        cells.push_back(light_grey_on_black);
    }
    console_restore(1, 1, 10, 1, cells);
    std::string out = render();
    // In order: a space for 0x00, a left arrow for 0x1B, a bullet for 0x07, an inverse circle for
    // 0x0A, then the shade, check mark, two arrows, the house for 0x7F and the double corner.
    const std::string glyphs =
        " \xe2\x86\x90\xe2\x80\xa2\xe2\x97\x99\xe2\x96\x91\xe2\x88\x9a\xe2\x96\xb2\xe2\x96\xbc"
        "\xe2\x8c\x82\xe2\x95\x94";
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0;37;40m" + glyphs);
    for (char ch : glyphs) {
        EXPECT_NE(ch, '\x1b');
        EXPECT_NE(ch, '\x07');
        EXPECT_NE(ch, '\n');
    }
    // Each of the 256 bytes on its own: besides the escape sequences (the cursor's place, the
    // colours), one character that is no control character (C0, DEL or C1).
    for (int byte = 0; byte < 256; ++byte) {
        // Another character goes in first so that the byte under test always differs from what the
        // front holds. For x itself the filler is y; with x twice nothing would be sent and the
        // check for an empty result would fail.
        console_restore(1, 1, 1, 1, {static_cast<unsigned char>(byte == 'x' ? 'y' : 'x'), light_grey_on_black});
        render();
        console_restore(1, 1, 1, 1, {static_cast<unsigned char>(byte), light_grey_on_black});
        out = render();
        std::string drawn;
        // Splits the output in two: escape sequences are skipped, and what remains in drawn is the
        // text the terminal would print.
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != '\x1b') {
                drawn += out[i];
                continue;
            }
            ASSERT_LT(i + 1, out.size()) << byte;
            ASSERT_EQ(out[i + 1], '[') << byte << ": only control sequences";
            // Stops on the final byte of the sequence, which lies from @ to ~, and the outer loop
            // then steps past it. In "\x1b[1;1H" the scan starts at index 2 and ends on the H at
            // 5.
            for (i += 2; i < out.size() && !(out[i] >= '@' && out[i] <= '~'); ++i) {
            }
        }
        ASSERT_FALSE(drawn.empty()) << byte;
        unsigned char lead = static_cast<unsigned char>(drawn[0]);
        // Length by the UTF-8 lead byte. A continuation byte, or 0xC0 and 0xC1, which only begin
        // overlong forms, gives 0 and so fails the size check below.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        ASSERT_EQ(drawn.size(), length) << byte << ": one character, in UTF-8";
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For the left arrow, E2 86 90, the code grows from 2 to 0x86 to 0x2190.
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            ASSERT_EQ(static_cast<unsigned char>(drawn[i]) & 0xC0, 0x80) << byte;
            code = (code << 6) | (static_cast<unsigned char>(drawn[i]) & 0x3F);
        }
        // Well-formed UTF-8 is not enough: C2 9B decodes to 0x9B, which is a control character all
        // the same.
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0)) << byte << " is sent as control character " << code;
    }
}

TEST_F(terminal_writer, cursor_shown_underlined_where_the_console_has_it) {
    render();
    console_goto(53, 12);
    console_cursor_shape(1);
    // Place first, then the underline shape, then show, so the cursor appears only once it is in
    // position and in form.
    EXPECT_EQ(render(), "\x1b[12;53H\x1b[4 q\x1b[?25h");
    EXPECT_EQ(render(), "");
    console_goto(54, 12);
    // Shape and visibility are remembered in the front, so a move sends the place alone.
    EXPECT_EQ(render(), "\x1b[12;54H");
    console_cursor_shape(0);
    EXPECT_EQ(render(), "\x1b[?25l");
}

// A window of 24 rows: screen row 24 is never sent, row 25 goes to the terminal's row 24, and the
// cursor follows it there.
TEST_F(terminal_writer, a_window_of_24_rows_leaves_out_screen_row_24) {
    // An empty entry will do here, as the character set is asked for with UTF-8 on.
    terminfo_entry entry;
    terminal_charset charset = terminal_charset_for(true, entry);
    auto render_short = [&] {
        std::string out;
        terminal_render_changes(front, 16, charset, row_layout::without_row_24, out);
        return out;
    };
    std::string first = render_short();
    EXPECT_NE(first.find("\x1b[24;1H"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[25;"), std::string::npos) << "nothing below the terminal's row 24";
    console_goto(5, 23);
    console_put('a');
    console_goto(5, 24);
    console_put('b');
    console_goto(5, 25);
    console_put('c');
    EXPECT_EQ(render_short(), "\x1b[23;5H\x1b[0;37;40ma\x1b[24;5Hc") << "row 24 left out, row 25 on row 24";
    console_goto(3, 25);
    console_cursor_shape(cursor_underline);
    EXPECT_EQ(render_short(), "\x1b[24;3H\x1b[4 q\x1b[?25h");
    // The console's cursor is still on, but its row has no place in this window, so it must be
    // hidden instead of being drawn on a neighbouring row.
    console_goto(3, 24);
    EXPECT_EQ(render_short(), "\x1b[?25l") << "no cursor on a row that is not shown";
    // The terminal's row 24 held screen row 25 until now. A front kept across the change would
    // compare cells of different rows.
    terminal_front_forget(front);  // as a change of layout does
    std::string full = render();
    EXPECT_NE(full.find("b"), std::string::npos) << "the full layout shows row 24";
    // The cursor sequence is expected at the very end, since drawing cells moves the terminal's
    // cursor. The shape is sent again because the front was forgotten.
    const std::string cursor_there = "\x1b[24;3H\x1b[4 q\x1b[?25h";
    EXPECT_EQ(full.substr(full.size() - cursor_there.size()), cursor_there) << "and the cursor on it";
}

TEST(row_layout, terminal_and_screen_rows) {
    // A short_row of 0 means the screen row is not shown in the 24 row window. Such a row has no
    // way back, so the reverse check leaves it out.
    const struct {
        int screen_row, full_row, short_row;
    } rows[] = {{1, 1, 1}, {12, 12, 12}, {23, 23, 23}, {24, 24, 0}, {25, 25, 24}};
    for (const auto& r : rows) {
        EXPECT_EQ(terminal_row_of(row_layout::full, r.screen_row), r.full_row) << r.screen_row;
        EXPECT_EQ(terminal_row_of(row_layout::without_row_24, r.screen_row), r.short_row) << r.screen_row;
        EXPECT_EQ(screen_row_of(row_layout::full, r.full_row), r.screen_row) << r.full_row;
        if (r.short_row != 0) {
            EXPECT_EQ(screen_row_of(row_layout::without_row_24, r.short_row), r.screen_row) << r.short_row;
        }
    }
    // The terminal's row 25 must not turn into screen row 25, which is already on the terminal's
    // row 24; a row beyond the screen is the only right answer.
    EXPECT_GT(screen_row_of(row_layout::without_row_24, 25), screen_rows) << "below the screen stays below it";
    EXPECT_EQ(screen_row_of(row_layout::full, 26), 26);
}

// The screen of a menu over the desktop: frames, shade, a check mark and an accented name.
void draw_sample_screen() {
    console_window(1, 1, screen_columns, screen_rows);
    console_attribute(blue_on_light_grey);
    console_clear();
    // Shade fills rows 2 to 24. The text written next starts at column 10, so shade cells stand
    // directly before the first frame corner, and the tests search for that run.
    for (int row = 2; row <= 24; ++row) {
        console_goto(1, row);
        for (int column = 1; column <= screen_columns; ++column) console_put(cp437_light_shade);
    }
    console_goto(10, 2);
    // The top edge of a single frame, the top edge of a double one, a double vertical line and the
    // check mark; the accented name follows in code page 437 bytes.
    const unsigned char frames[] = {cp437_single_top_left,  cp437_single_horizontal, cp437_single_horizontal,
                                    cp437_single_top_right, cp437_double_top_left,   cp437_double_horizontal,
                                    cp437_double_top_right, cp437_double_vertical,   cp437_check_mark};
    console_write(std::string(std::begin(frames), std::end(frames)) + "\x82l\x8Ave" + byte_text(cp437_arrow_up) +
                  "\x01");
}

TEST_F(terminal_writer, without_utf8_nothing_above_127_is_sent) {
    struct {
        const char* term;
        std::string enter, leave;
    } cases[] = {
        {"xterm", "\x1b(0", "\x1b(B"},
        {"vt100", "\x0e", "\x0f"},
        {"linux", "\x0e", "\x0f"},
        {"no such terminal", "\x1b(0", "\x1b(B"},  // the VT100 set where terminfo names none
    };
    for (const auto& c : cases) {
        terminfo_entry entry = terminfo_read(c.term);
        // A type that is not installed is skipped, but the made-up name must run, since it tests
        // the fallback.
        if (std::string(c.term) != "no such terminal" && !entry.found) continue;  // not on this machine
        terminal_charset charset = terminal_charset_for(false, entry);
        // Each pass draws the same screen, so without this the second terminal would be sent
        // nothing.
        terminal_front_forget(front);
        draw_sample_screen();
        std::string out;
        terminal_render_changes(front, 8, charset, out);
        // Read as unsigned char: with a signed char the bytes above 127 would be negative and pass
        // the check.
        for (unsigned char ch : out) ASSERT_LT(ch, 128) << c.term;
        // In the line-drawing set a is the shade, l and k the top corners, q the horizontal and x
        // the vertical line. The search below therefore reads aaa, lqqk for the single edge, lqk
        // for the double one and x, then plain text after the switch back.
        EXPECT_NE(out.find(c.enter + "aaaa"), std::string::npos) << c.term << ": the shade in the line-drawing set";
        // Frames (double ones as single), then the check mark and the name in their nearest ASCII.
        EXPECT_NE(out.find("aaalqqklqkx" + c.leave + "velev"), std::string::npos) << c.term;
        // The last switch must be the one back to the normal set, or later text would come out as
        // line pieces.
        size_t last_enter = out.rfind(c.enter), last_leave = out.rfind(c.leave);
        EXPECT_TRUE(last_enter == std::string::npos || last_leave > last_enter) << c.term << ": left in the normal set";
    }
}

TEST_F(terminal_writer, utf8_keeps_every_glyph) {
    terminfo_entry entry;
    terminal_charset charset = terminal_charset_for(true, entry);
    draw_sample_screen();
    std::string out;
    terminal_render_changes(front, 16, charset, out);
    EXPECT_NE(out.find("\u250c\u2500\u2500\u2510\u2554\u2550\u2557\u2551\u221a\u00e9l\u00e8ve\u25b2\u263a"),
              std::string::npos);
    EXPECT_EQ(out.find("\x1b(0"), std::string::npos);
}

TEST(glyph_tables, code_page_to_line_drawing_and_ascii) {
    for (int byte = 0; byte < 256; ++byte) {
        char ascii = cp437_ascii(static_cast<unsigned char>(byte));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(ascii, byte);
        }
    }
    // The first character of each pair is the line-drawing code, the second the ASCII one. A zero
    // first means the set has no such glyph, which is why the pairs are read by index and not as
    // strings.
    const std::pair<int, const char*> cases[] = {
        // clang-format off
        {cp437_single_horizontal, "q-"}, {cp437_single_vertical, "x|"}, {cp437_single_top_left, "l+"},
        {cp437_double_bottom_right, "j+"}, {cp437_double_horizontal, "q-"}, {cp437_light_shade, "a:"}, {0xDB, "0#"},
        {cp437_arrow_up, "-^"}, {cp437_arrow_down, ".v"}, {cp437_check_mark, "\0v"}, {0x82, "\0e"}, {0x9A, "\0U"},
        {0x01, "\0?"}, {0x00, "\0 "},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_line_drawing(static_cast<unsigned char>(c.first)), c.second[0]) << c.first;
        EXPECT_EQ(cp437_ascii(static_cast<unsigned char>(c.first)), c.second[1]) << c.first;
    }
}

TEST(glyph_tables, names_from_the_disk_as_code_page_bytes) {
    const std::string lines = byte_text(cp437_single_horizontal) + byte_text(cp437_single_vertical);
    // A name is converted only if all of it is valid UTF-8; otherwise its bytes stay as they are.
    // A character outside the code page becomes one question mark, however many bytes it had: the
    // three of the euro sign give a single one.
    const std::pair<std::string, std::string> cases[] = {
        {"Dune", "Dune"},
        {"\xc3\xa9l\xc3\xa8ve", "\x82l\x8Ave"},  // a character the code page holds
        {"\xe2\x82\xac"
         "100",
         "?100"},                             // one it does not hold
        {"caf\xe9", "caf\xe9"},               // no UTF-8: code page 437 bytes, kept
        {"\x82\x8f", "\x82\x8f"},             // the DOS program's "\xc3\xa9\xc3\x85"
        {"\xe2\x94\x80\xe2\x94\x82", lines},  // lines
        {"a\x1b[2Jb\x07", "a\x1b[2Jb\x07"},   // control bytes stay, to be shown as glyphs
        {"\xc3", "\xc3"},                     // a sequence cut short: no UTF-8
        {"\xf0\x9f\x98\x80x", "?x"},          // beyond the basic plane
        {"\xc0\xafx", "\xc0\xafx"},           // an overlong form: no UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_from_utf8(c.first), c.second) << c.first;
}

// Message lines that name a file: text of the character set, never a control to the terminal.
TEST(glyph_tables, message_text_in_either_character_set) {
    // Column utf8 is the result for a UTF-8 terminal, other for one without. In UTF-8 a control
    // character costs one question mark and a broken sequence one for each byte. Without it, every
    // byte outside printable ASCII costs one: C2 A0 E2 82 AC gives five.
    struct {
        std::string text, utf8, other;
    } cases[] = {
        {"/home/a/KORVALEN/X.KVP", "/home/a/KORVALEN/X.KVP", "/home/a/KORVALEN/X.KVP"},
        {"a\x1b[2Jb\x07\x7f\n", "a?[2Jb???", "a?[2Jb???"},  // C0 and DEL
        {"\x9b" "31m", "?31m", "?31m"},                 // a raw C1 byte: a broken sequence in UTF-8
        {"\xc2\x9b" "31m\xc2\x80", "?31m?", "??31m??"},  // C1 as UTF-8 characters
        {"\xc3\xa9l\xc3\xa8ve", "\xc3\xa9l\xc3\xa8ve", "??l??ve"},
        {"\xc2\xa0\xe2\x82\xac", "\xc2\xa0\xe2\x82\xac", "?????"},
        {"caf\xe9", "caf?", "caf?"},              // Latin-1
        {"\xc0\xafx", "??x", "??x"},             // an overlong form
        {"\xed\xa0\x80x", "???x", "???x"},       // a surrogate
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "????"},
        {"\xe2\x82", "??", "??"},                // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_text(c.text, true), c.utf8) << c.text;
        EXPECT_EQ(message_text(c.text, false), c.other) << c.text;
    }
}

TEST(terminfo, entries_of_common_terminals) {
    struct {
        const char* term;
        bool alternate_screen;
        const char* smacs;
    } cases[] = {
        {"xterm", true, "\x1b(0"},
        {"xterm-256color", true, "\x1b(0"},
        {"vt100", false, "\x0e"},
        {"linux", false, "\x0e"},
    };
    for (const auto& c : cases) {
        terminfo_entry entry = terminfo_read(c.term);
        if (!entry.found) continue;  // not installed here
        EXPECT_EQ(entry.alternate_screen, c.alternate_screen) << c.term;
        EXPECT_EQ(entry.smacs, c.smacs) << c.term;
        // acsc is a list of pairs, the VT100 letter and then the terminal's own code, so qq says
        // that the horizontal line is sent as q.
        EXPECT_NE(entry.acsc.find("qq"), std::string::npos) << c.term;
    }
    // Where the entry is not installed the expression falls back to 256, so the check passes.
    EXPECT_EQ(terminfo_read("xterm-256color").found ? terminfo_read("xterm-256color").colours : 256, 256);
    EXPECT_FALSE(terminfo_read("../etc/passwd").found) << "a name with a path is no terminal type";
    EXPECT_FALSE(terminfo_parse("not a terminfo file").found);
    // The length is given because the data ends in a zero byte, which a plain literal would lose.
    EXPECT_FALSE(terminfo_parse(std::string("\x1a\x01\x10\x00", 4)).found) << "cut short";
}

}  // namespace

// A TERMINFO folder whose entry for the type is something other than a compiled file: each is no
// entry, at once (a FIFO would block an open for reading, /dev/zero would never end).
TEST(terminfo, only_regular_files_of_an_entry_size_are_read) {
    terminfo_entry real = terminfo_read("xterm");
    if (!real.found) GTEST_SKIP() << "no xterm entry on this machine";
    std::string copy;
    // Entries lie in a subfolder named after the first letter of the type, hence x/xterm here and
    // k/kvtest-term below.
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::ifstream in(std::string(dir) + "/x/xterm", std::ios::binary);
        if (in) {
            copy.assign(std::istreambuf_iterator<char>(in), {});
            break;
        }
    }
    ASSERT_FALSE(copy.empty());
    temp_installation folder(false, false, false, false);
    // Copied into a string because setenv may make the pointer from getenv invalid. The flag
    // beside it tells an unset variable from an empty one, so that the end can restore either.
    std::string saved_terminfo = getenv("TERMINFO") ? getenv("TERMINFO") : "";
    bool had_terminfo = getenv("TERMINFO") != nullptr;
    // Each make puts one kind of object at the path. The oversized file begins with the real
    // entry, so its size is what sets it apart from the first case.
    struct {
        const char* what;
        std::function<void(const std::string&)> make;
        bool found;
    } cases[] = {
        {"a copy of the real entry", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << copy; },
         true},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
        {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
         false},
        {"a link to a folder", [](const std::string& path) { ASSERT_EQ(symlink("/", path.c_str()), 0); }, false},
        {"a file beyond any entry's size",
         [&](const std::string& path) { std::ofstream(path, std::ios::binary) << copy << std::string(40000, '\0'); },
         false},
    };
    for (const auto& c : cases) {
        // The case's index names its folder, so each has its own; this needs c to be a reference
        // into the array, not a copy.
        std::string dir = folder.root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(dir + "/k");
        c.make(dir + "/k/kvtest-term");
        setenv("TERMINFO", dir.c_str(), 1);
        terminfo_entry entry = terminfo_read("kvtest-term");
        EXPECT_EQ(entry.found, c.found) << c.what;
        if (c.found) {
            // A matching smacs shows that the copy was really read and parsed, not merely found.
            EXPECT_EQ(entry.smacs, real.smacs) << c.what;
        }
    }
    // The environment belongs to the whole process, so tests that run later would otherwise look
    // up terminals in the temporary folder.
    if (had_terminfo) {
        setenv("TERMINFO", saved_terminfo.c_str(), 1);
    } else {
        unsetenv("TERMINFO");
    }
}
