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

static const char type_title[] = " ~Type";
static const int type_title_column = 32;
static const int type_left = 31, type_top = 2, type_right = 49, type_bottom = 10;     // the frame
static const int items_left = 32, items_top = 3, items_right = 47, items_bottom = 9;  // the items' window
static const int first_separator_row = 4, second_separator_row = 7;                   // in the frame's window
// Item rows in the items' window.
static const int ascii_row = 1, document_row = 2, one_column_row = 4, two_columns_row = 5, underline_row = 7;
static const int underline_state_column = 13;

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
    console_goto(1, row);
    console_put(marked ? cp437_check_mark : ' ');
}

// Moves a pair's check mark to the row chosen.
static void move_mark(int from_row, int to_row) {
    write_mark(from_row, false);
    write_mark(to_row, true);
}

void type_menu() {
    open_menu_cycle(hint_line::type, type_title_column, type_title);
    open_frame(colour_light_grey, type_left, type_top, type_right, type_bottom, under_frame::saved);
    console_window(type_left, type_top, type_right, type_bottom);
    console_set_line_wrap(true);
    std::string separator = menu_separator(type_right - type_left - 1);
    put_highlighted(colour_black, colour_black, 1, first_separator_row, separator);
    put_highlighted(colour_black, colour_black, 1, second_separator_row, separator);
    console_set_line_wrap(false);

    console_window(items_left, items_top, items_right, items_bottom);
    put_highlighted(colour_black, colour_red, 1, underline_row, "  ~Underline");
    write_underline_state();
    put_highlighted(colour_black, colour_red, 1, two_columns_row, "  ~2 Columns");
    put_highlighted(colour_black, colour_red, 1, one_column_row, "  ~1 Column");
    put_highlighted(colour_black, colour_red, 1, document_row, "  ~Document");
    put_highlighted(colour_black, colour_red, 1, ascii_row, "  ASCII ~Text");
    const std::string check_mark(1, static_cast<char>(cp437_check_mark));
    put_highlighted(colour_black, colour_black, 1, layout_options.two_columns ? two_columns_row : one_column_row,
                    check_mark);
    put_highlighted(colour_black, colour_black, 1, layout_options.document ? document_row : ascii_row, check_mark);
    start_menu_loop();

    bool done = false;
    while (!done) {
        input_event event = input_wait(click_kind::left_button);
        shell.menu_item_letter = event == input_event::key ? read_key() : menu_click_letter(type_clicks);

        hide_pointer();
        console_text_colour(colour_black);
        switch (upper_letter(shell.menu_item_letter)) {
        case key_extended: read_key(); break;
        case key_esc: done = true; break;
        case 'U':
            layout_options.underline = !layout_options.underline;
            write_underline_state();
            done = true;
            break;
        case 'D':
            if (!layout_options.document) {
                layout_options.document = true;
                move_mark(ascii_row, document_row);
            }
            done = true;
            break;
        case 'T':
            if (layout_options.document) {
                layout_options.document = false;
                move_mark(document_row, ascii_row);
            }
            done = true;
            break;
        case '1':
            if (layout_options.two_columns) {
                layout_options.two_columns = false;
                move_mark(two_columns_row, one_column_row);
            }
            done = true;
            break;
        case '2':
            if (!layout_options.two_columns) {
                layout_options.two_columns = true;
                move_mark(one_column_row, two_columns_row);
            }
            done = true;
            break;
        default: break;
        }
        show_pointer();
    }

    close_menu_cycle(type_title_column, type_title);
}
