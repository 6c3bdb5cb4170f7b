// SPDX-License-Identifier: MIT
// The Type menu: Document or ASCII Text, one or two columns, Underline on or off.
#include "app/index_output_command.h"
#include "app/shell.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

// Shows the layout options of the spell index and changes one of them per visit. The menu is drawn
// from the layout flags, then keys and clicks are both reduced to an item letter, so a single
// switch serves them. A recognised item updates its flag and its mark on screen and ends the loop,
// as Esc does; other input leaves the menu open.
static const char type_title[] = " ~Type";
static const int type_title_column = 32;
static const int type_left = 31, type_top = 2, type_right = 49, type_bottom = 10;     // the frame
static const int items_left = 32, items_top = 3, items_right = 47, items_bottom = 9;  // the items' window
// These count from the frame's top at screen row 2, so 4 and 7 are screen rows 5 and 8, the gaps
// the item rows leave free.
static const int first_separator_row = 4, second_separator_row = 7;                   // in the frame's window
// Item rows in the items' window.
static const int ascii_row = 1, document_row = 2, one_column_row = 4, two_columns_row = 5, underline_row = 7;
static const int underline_state_column = 13;

// Clicks are compared by screen row, which is the item row plus 2: underline_row 7 is row_y(9). An
// item that moves needs both places changed.
static const menu_item_row type_rows[] = {
    {row_y(3), 'T'}, {row_y(4), 'D'}, {row_y(6), '1'}, {row_y(7), '2'}, {row_y(9), 'U'},
};
// The menu bar from column 31 on, around the Type title, is the menu's own.
static const menu_clicks type_clicks = {type_rows, 5, column_x(31), column_x(screen_columns)};

static void write_underline_state() {
    put_highlighted(colour_black, colour_black, underline_state_column, underline_row,
                    layout_options.underline ? "ON \r" : "OFF\r");
}

// Writes one mark of a pair as a single character at the cursor.
static void write_mark(int row, bool marked) {
    // Column 1 of the items' window is kept for marks; the labels start with two blanks for that
    // reason.
    console_goto(1, row);
    console_put(marked ? cp437_check_mark : ' ');
}

// Moves a pair's check mark to the row chosen.
static void move_mark(int from_row, int to_row) {
    write_mark(from_row, false);
    write_mark(to_row, true);
}

// The menu's state beside its items: the Underline option's word and a check mark at each pair's
// choice.
static void draw_choices() {
    write_underline_state();
    const std::string check_mark(1, static_cast<char>(cp437_check_mark));
    put_highlighted(colour_black, colour_black, 1, layout_options.two_columns ? two_columns_row : one_column_row,
                    check_mark);
    put_highlighted(colour_black, colour_black, 1, layout_options.document ? document_row : ascii_row, check_mark);
}

// Sets a pair's option to the choice, moving its check mark when it changes.
static void choose_of_pair(bool& option, bool chosen, int row_when_off, int row_when_on) {
    if (option == chosen) return;
    option = chosen;
    if (chosen) move_mark(row_when_off, row_when_on);
    else move_mark(row_when_on, row_when_off);
}

void type_menu() {
    pull_down_menu menu{hint_line::type, type_title_column, type_title, type_left, type_top, type_right, type_bottom};
    menu.separator_rows = {first_separator_row, second_separator_row};
    menu.items_left = items_left, menu.items_top = items_top;
    menu.items_right = items_right, menu.items_bottom = items_bottom;
    menu.items = {{underline_row, "  ~Underline"},
                  {two_columns_row, "  ~2 Columns"},
                  {one_column_row, "  ~1 Column"},
                  {document_row, "  ~Document"},
                  {ascii_row, "  ASCII ~Text"}};
    menu.draw = draw_choices;
    menu.clicks = type_clicks;
    menu.pointer_hidden_while_choosing = true;
    menu.choose = [](int letter) {
        switch (letter) {
        case 'U':
            layout_options.underline = !layout_options.underline;
            write_underline_state();
            return true;
        case 'D': choose_of_pair(layout_options.document, true, ascii_row, document_row); return true;
        case 'T': choose_of_pair(layout_options.document, false, ascii_row, document_row); return true;
        case '1': choose_of_pair(layout_options.two_columns, false, one_column_row, two_columns_row); return true;
        case '2': choose_of_pair(layout_options.two_columns, true, one_column_row, two_columns_row); return true;
        default: return false;
        }
    };
    run_pull_down_menu(menu);
}
