// SPDX-License-Identifier: MIT
// The console rules and the screen primitives: labels, frames, the saved-screen stack, hit tests
// and the menu bar and key bar ranges.
#include "app/shell.h"
#include "harness.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"

#include <gtest/gtest.h>

namespace {

// Each test starts on a fresh console and shell state, on the memory backend.
class screen : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend goes in before platform_start so that start-up finds it in place. Shell
        // state is cleared as well because screen_state and pointer outlive a test object, and the
        // push and pop test counts screen_depth from zero.
        memory_backend_attach({}, false);
        platform_start();
        reset_shell_state();
    }
    void TearDown() override { memory_backend_detach(); }
    // A cell packs the character in its low byte and the attribute above it, hence the mask here
    // and the shift in attr. Both helpers take absolute screen coordinates, whatever window is
    // set.
    static int ch(int column, int row) { return console_cell(column, row) & 0xFF; }
    static int attr(int column, int row) { return console_cell(column, row) >> 8; }
};

TEST_F(screen, window_rules) {
    // Setting a window also homes the cursor to its top-left cell, which the two absolute position
    // checks rely on.
    console_window(10, 5, 20, 8);
    int l, t, r, b;
    console_get_window(l, t, r, b);
    EXPECT_EQ(console_cursor_absolute_column(), 10);
    EXPECT_EQ(console_cursor_absolute_row(), 5);
    // Invalid windows are ignored and the previous one stays.
    for (auto bad : {std::vector<int>{0, 1, 10, 10}, {1, 1, 81, 25}, {1, 1, 80, 26}, {20, 1, 10, 5}, {1, 9, 10, 8}}) {
        // The rejected cases are, in order, a left edge of 0, a right edge past 80, a bottom edge
        // past 25, left beyond right, and top beyond bottom.
        console_window(bad[0], bad[1], bad[2], bad[3]);
        int l2, t2, r2, b2;
        console_get_window(l2, t2, r2, b2);
        EXPECT_EQ(std::vector<int>({l2, t2, r2, b2}), std::vector<int>({10, 5, 20, 8}));
    }
    // A cursor position outside the window is ignored.
    console_goto(3, 2);
    // Positions are relative to the window, which is 11 columns by 4 rows here, so column 12 and
    // row 5 are each just one step too far. The cursor stays at 3,2.
    console_goto(12, 1);
    console_goto(1, 5);
    EXPECT_EQ(console_cursor_column(), 3);
    EXPECT_EQ(console_cursor_row(), 2);
}

TEST_F(screen, attribute_rules) {
    console_attribute(yellow_on_blue);
    // Background and foreground change independently: yellow survives this call, and the grey
    // background survives the later switch to red text.
    console_background(colour_light_grey);
    EXPECT_EQ(console_get_attribute(), attribute_of(colour_light_grey, colour_yellow));
    console_text_colour(colour_red);
    EXPECT_EQ(console_get_attribute(), red_on_light_grey);
    console_background(colour_light_green);  // above 7: low three bits
    EXPECT_EQ(console_get_attribute(), red_on_green);
}

TEST_F(screen, control_bytes) {
    console_window(5, 5, 15, 10);
    // Backspace moves left without erasing, so X overwrites the b in column 6. The letter after a
    // hex escape must not be a hex digit, or the compiler would read it as part of the escape.
    console_write("ab\x08X");
    EXPECT_EQ(ch(6, 5), 'X');
    console_write("\r\x08Y");  // Backspace at the left edge stays
    EXPECT_EQ(ch(5, 5), 'Y');
    // Line feed moves down but keeps the column: Y left the cursor in column 6, so Z lands at 6,6.
    console_write("\nZ");
    EXPECT_EQ(ch(6, 6), 'Z');
    console_put(7);
    EXPECT_EQ(console_bell_count(), 1);
    // The bell byte did not move the cursor, so the zero lands right after Z. Zero is stored as an
    // ordinary character.
    console_put(0);
    EXPECT_EQ(ch(7, 6), 0);
}

TEST_F(screen, wrapping_and_scrolling) {
    console_window(1, 1, 10, 3);
    console_attribute(attribute_of(colour_blue, colour_light_grey));
    console_set_line_wrap(0);
    // The window is 10 wide, so the digits fill the row, A and B overwrite 0 and 1, and the
    // closing zero byte replaces the 2 in column 3. Both colours equal the current foreground,
    // which keeps the attribute unchanged for the later check on the scrolled-in row.
    put_highlighted(colour_light_grey, colour_light_grey, 1, 1,
                    "0123456789AB");  // runs past the edge: same row from the left
    EXPECT_EQ(ch(1, 1), 'A');
    EXPECT_EQ(ch(2, 1), 'B');
    EXPECT_EQ(ch(3, 1), 0);
    EXPECT_EQ(ch(1, 2), ' ');
    put_highlighted(colour_light_grey, colour_light_grey, 1, 2,
                    "abcdefghij");  // ends at the edge: blank lands in column 1
    EXPECT_EQ(ch(1, 2), 0);
    EXPECT_EQ(ch(2, 2), 'b');
    console_set_line_wrap(1);
    // The letters k to t fill row 3 and the eleventh character needs a new row, so everything
    // moves up one: k goes to row 2, the old row 2 to row 1, and the old row 1 is lost.
    put_highlighted(colour_light_grey, colour_light_grey, 1, 3, "klmnopqrst!");  // wraps past the bottom row: scrolls
    EXPECT_EQ(ch(1, 3), '!');
    EXPECT_EQ(ch(1, 2), 'k');
    EXPECT_EQ(ch(2, 1), 'b');
    EXPECT_EQ(ch(3, 3), ' ');
    // The new row is blank in the current attribute.
    EXPECT_EQ(attr(3, 3), attribute_of(colour_blue, colour_light_grey));
    EXPECT_EQ(ch(11, 1), ' ');  // nothing outside the window moved
}

struct label_case {
    const char* text;
    std::vector<std::pair<int, int>> cells;  // character and foreground, from column 1
};

TEST_F(screen, put_highlighted_cases) {
    // A tilde is not drawn; it gives the next byte the highlight colour, after which the normal
    // colour returns. That next byte may be a second tilde, drawn literally, or the closing zero,
    // as in "ab~", where the zero in column 3 is red.
    const label_case cases[] = {
        {"", {{0, colour_black}}},
        {"~", {{0, colour_red}}},
        {"a~~b", {{'a', colour_black}, {'~', colour_red}, {'b', colour_black}, {0, colour_black}}},
        {"~Info",
         {{'I', colour_red}, {'n', colour_black}, {'f', colour_black}, {'o', colour_black}, {0, colour_black}}},
        {"ab~", {{'a', colour_black}, {'b', colour_black}, {0, colour_red}, {' ', colour_light_grey}}},
    };
    for (const label_case& c : cases) {
        console_window(1, 1, 80, 25);
        // Clearing in light grey on black marks untouched cells by their foreground. The last cell
        // of the "ab~" case uses this to show that nothing is drawn after the closing zero.
        console_attribute(light_grey_on_black);
        console_clear();
        console_background(colour_light_grey);
        put_highlighted(colour_black, colour_red, 1, 1, c.text);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(ch(static_cast<int>(i) + 1, 1), c.cells[i].first) << c.text << " cell " << i;
            EXPECT_EQ(foreground_of(attr(static_cast<int>(i) + 1, 1)), c.cells[i].second) << c.text << " cell " << i;
        }
        EXPECT_EQ(foreground_of(console_get_attribute()), colour_black) << "foreground left at normal";
    }
    // A carriage return puts the final blank in column 1 of the row.
    console_window(5, 5, 20, 6);
    // Column 13 of a window starting at 5 is screen column 17. The carriage return then takes the
    // cursor to column 5, where the closing zero lands instead of following the text.
    put_highlighted(colour_black, colour_black, 13, 1, "ON \r");
    EXPECT_EQ(ch(17, 5), 'O');
    EXPECT_EQ(ch(18, 5), 'N');
    EXPECT_EQ(ch(5, 5), 0);
}

TEST_F(screen, frames_single_and_double) {
    console_set_line_wrap(0);
    // Light grey gives a single-line frame in black, while blue, further down, gives a double-line
    // one in white. The window left behind is the frame inset by one cell on each side, with the
    // cursor at its top-left.
    open_frame(colour_light_grey, 10, 2, 19, 8, under_frame::not_saved);
    EXPECT_EQ(ch(10, 2), cp437_single_top_left);
    EXPECT_EQ(ch(19, 2), cp437_single_top_right);
    EXPECT_EQ(ch(10, 8), cp437_single_bottom_left);
    EXPECT_EQ(ch(19, 8), cp437_single_bottom_right);
    EXPECT_EQ(ch(15, 2), cp437_single_horizontal);
    EXPECT_EQ(ch(10, 5), cp437_single_vertical);
    EXPECT_EQ(attr(10, 2), black_on_light_grey);
    EXPECT_EQ(background_of(attr(12, 4)), colour_light_grey);
    int l, t, r, b;
    console_get_window(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({11, 3, 18, 7}));
    EXPECT_EQ(console_cursor_absolute_column(), 11);
    EXPECT_EQ(console_cursor_absolute_row(), 3);

    // Frame coordinates are absolute: this frame lies wholly outside the window the first one left
    // active.
    open_frame(colour_blue, 35, 5, 75, 13, under_frame::not_saved);
    EXPECT_EQ(ch(35, 5), cp437_double_top_left);
    EXPECT_EQ(ch(75, 5), cp437_double_top_right);
    EXPECT_EQ(ch(35, 13), cp437_double_bottom_left);
    EXPECT_EQ(ch(75, 13), cp437_double_bottom_right);
    EXPECT_EQ(ch(50, 13), cp437_double_horizontal);
    EXPECT_EQ(ch(75, 9), cp437_double_vertical);
    EXPECT_EQ(attr(35, 5), white_on_blue);
    // A scroll would have lifted the bottom line into row 12, leaving the corner glyph here in
    // place of the vertical one.
    EXPECT_EQ(ch(75, 12), cp437_double_vertical) << "bottom-right corner did not scroll the window";
}

TEST_F(screen, frame_too_small_for_an_interior) {
    console_set_line_wrap(0);
    // A 2 by 2 frame is all corners. Its inset would run from 6,6 to 5,5, an inverted window of
    // the kind window_rules shows being ignored.
    open_frame(colour_light_grey, 5, 5, 6, 6, under_frame::not_saved);
    EXPECT_EQ(ch(5, 5), cp437_single_top_left);
    EXPECT_EQ(ch(6, 6), cp437_single_bottom_right);
    int l, t, r, b;
    console_get_window(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({5, 5, 6, 6})) << "frame's own window stays";
}

TEST_F(screen, push_and_pop_restore_cell_for_cell) {
    console_set_line_wrap(0);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            console_attribute((r * 7 + c) & 0x7F);
            // A one-cell window confines each byte's effect to its own cell. This matters because
            // the pattern runs from 4 to 155 and so includes bell, backspace, line feed and
            // carriage return, which act instead of being drawn.
            console_window(c, r, c, r);
            console_put(static_cast<unsigned char>(r * 3 + c));
        }
    // The reference is read back from the console, not recomputed from the pattern, since control
    // bytes leave something other than their own code in a cell.
    std::vector<int> before;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) before.push_back(console_cell(c, r));
    open_frame(colour_light_grey, 10, 2, 19, 8, under_frame::saved);
    open_frame(colour_blue, 1, 9, 25, 22, under_frame::saved);
    EXPECT_EQ(screen_state.screen_depth, 2);
    // The pop takes no argument: the stack itself remembers which area to put back, so each saved
    // frame needs exactly one matching pop.
    pop_screen_area();
    pop_screen_area();
    EXPECT_EQ(screen_state.screen_depth, 0);
    std::vector<int> after;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) after.push_back(console_cell(c, r));
    EXPECT_EQ(before, after);
}

TEST_F(screen, save_format_is_character_then_attribute) {
    console_attribute(yellow_on_blue);
    console_goto(3, 4);
    console_write("xy");
    std::vector<unsigned char> buffer;
    // Both corners are inclusive, so columns 3 to 4 of one row give two cells and four bytes.
    console_save(3, 4, 4, 4, buffer);
    EXPECT_EQ(buffer, (std::vector<unsigned char>{'x', yellow_on_blue, 'y', yellow_on_blue}));
}

TEST_F(screen, pointer_hit_tests) {
    // The hit tests take only pointer coordinates and judge them against the current console
    // window, so it has to be set first.
    console_window(11, 3, 18, 7);
    struct {
        int column, row, in_columns;
        window_hit in_window;
    } cases[] = {
        {11, 3, 1, window_hit::inside},    // the window's top-left cell
        {18, 7, 1, window_hit::inside},    // its bottom-right cell
        {19, 3, 0, window_hit::outside},   // column 19: the frame line
        {11, 1, 1, window_hit::on_bar},    // menu bar
        {38, 25, 0, window_hit::on_bar},   // key bar
        {38, 12, 0, window_hit::outside},  // desktop row 12
        {11, 8, 1, window_hit::outside},   // below the window
    };
    for (const auto& c : cases) {
        // The column test ignores the row, so 11,1 and 11,8 both pass it. The window test reports
        // rows 1 and 25 as bars whatever the column.
        EXPECT_EQ(pointer_in_columns(column_x(c.column)), c.in_columns) << c.column << "," << c.row;
        EXPECT_EQ(pointer_in_window(column_x(c.column), row_y(c.row)), c.in_window) << c.column << "," << c.row;
    }
}

TEST_F(screen, key_bar_click_ranges) {
    struct {
        int column, row, letter, item;
        file_action action;
    } cases[] = {
        {3, 1, 'I', 0, file_action::none},     {8, 1, 'I', 0, file_action::none},
        {9, 1, no_letter, 0, file_action::none},     {10, 1, 'F', 0, file_action::none},
        {15, 1, 'F', 0, file_action::none},    {16, 1, no_letter, 0, file_action::none},
        {17, 1, 'P', 0, file_action::none},    {23, 1, 'P', 0, file_action::none},
        {24, 1, no_letter, 0, file_action::none},    {25, 1, 'E', 0, file_action::none},
        {30, 1, 'E', 0, file_action::none},    {32, 1, 'T', 0, file_action::none},
        {37, 1, 'T', 0, file_action::none},    {38, 1, no_letter, 0, file_action::none},
        {2, 1, no_letter, 0, file_action::none},     {1, 25, 'F', 'S', file_action::save},
        {9, 25, 'F', 'S', file_action::save},  {10, 25, no_letter, 0, file_action::none},
        {11, 25, no_letter, 0, file_action::none},   {12, 25, 'F', 'O', file_action::open},
        {20, 25, 'F', 'O', file_action::open}, {21, 25, no_letter, 0, file_action::none},
        {23, 25, 'F', 'X', file_action::exit}, {34, 25, 'F', 'X', file_action::exit},
        {35, 25, no_letter, 0, file_action::none},
    };
    for (const auto& c : cases) {
        // The pointer state is set afresh for each case because key_bar_click takes its input from
        // there and clears the buttons, even when the click falls in a gap between items.
        pointer.buttons = button_left;
        pointer.x = column_x(c.column);
        pointer.y = row_y(c.row);
        bar_choice choice = key_bar_click();
        EXPECT_EQ(choice.letter, c.letter) << c.column << "," << c.row;
        // The expected item letter is derived from the action; file_action::none maps to 0, as for
        // every menu bar case.
        EXPECT_EQ(file_item_letter(choice.action), c.item) << c.column << "," << c.row;
        EXPECT_EQ(choice.action, c.action) << c.column << "," << c.row;
        EXPECT_EQ(pointer.buttons, 0);
    }
}

TEST_F(screen, show_hint_with_an_unknown_number_blanks_the_row) {
    console_set_line_wrap(0);
    // The key bar is drawn first so that the row has text to erase; on a fresh screen the blank
    // check would pass even if the second call did nothing.
    show_hint(hint_line::key_bar);
    show_hint(static_cast<hint_line>(6));
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(ch(c, 25), ' ') << c;
    EXPECT_EQ(background_of(attr(1, 25)), colour_light_grey);
}

}  // namespace
