// SPDX-License-Identifier: MIT
// draw_desktop, show_hint and key_bar_click: the menu bar, the shaded desktop and row 25.
#include "screen/desktop.h"

#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/highlight.h"

// Paints the menu bar, the shaded rows and row 25, and turns pointer positions into commands or
// window hits. draw_desktop ends with show_hint, which key_bar_click also uses to take a
// highlighted label back to normal. Bar clicks are compared in pointer coordinates that column_x
// makes from text columns, while the window tests turn the pointer back into columns and rows and
// depend on the text window set last. Drawing leaves the full-screen window set, so a caller
// working in a smaller one must set it again.
screen_shared_state screen_state;

static const char menu_bar[] = "   ~Info   ~File   ~Print   ~Edit   ~Type";
static const int desktop_top = 2, desktop_bottom = 24;  // the shaded rows
static const int bottom_row = 25;                       // the key bar and the hints
static const char key_bar[] = " ~F~2 Save    ~F~3 Open    ~A~l~t~-~X Quit";

// The hints of the menus, in the order of hint_line.
static const char* const hints[] = {
    nullptr,
    " Info about program.\r",
    " File management commands.\r",
    " Spell index creation to file or printer.\r",
    " Spell editing by sphere.\r",
    " Miscellaneous file impagination options.\r",
};

void draw_desktop() {
    hide_pointer();
    console_text_mode();
    console_cursor_shape(cursor_off);
    console_background(colour_light_grey);
    console_window(1, 1, screen_columns, screen_rows);
    console_clear();
    console_text_colour(colour_blue);
    console_goto(1, desktop_top);
    const std::string shade(screen_columns, static_cast<char>(cp437_light_shade));
    // Each string fills a whole row, so the text cursor wraps to the next one and a single goto
    // serves all 23 rows.
    for (int row = desktop_top; row <= desktop_bottom; ++row) console_write(shade);
    put_highlighted(colour_black, colour_red, 1, 1, menu_bar);
    show_hint(hint_line::key_bar);
    show_pointer();
}

void show_hint(hint_line line) {
    // The number indexes hints, whose entry 0 is null because the key bar has its own branch; the
    // range test below keeps other values from reading past the array.
    int number = static_cast<int>(line);
    hide_pointer();
    // The whole row is blanked first, so that nothing of a longer message stays behind.
    console_background(colour_light_grey);
    // The window is narrowed to one row so that the clear spares the rest of the screen, then
    // widened again because positions count from the window's corner.
    console_window(1, bottom_row, screen_columns, bottom_row);
    console_clear();
    console_window(1, 1, screen_columns, screen_rows);
    if (line == hint_line::key_bar) {
        put_highlighted(colour_black, colour_red, 1, bottom_row, key_bar);
    } else if (number >= 1 && number <= 5) {
        console_goto(1, bottom_row);
        console_text_colour(colour_black);
        console_write(hints[number]);
    }
    show_pointer();
}

bar_choice file_shortcut_key(int scan_code) {
    bar_choice shortcut;
    if (scan_code != scan_f2 && scan_code != scan_f3) return shortcut;
    shortcut.letter = 'F';
    shortcut.action = scan_code == scan_f2 ? file_action::save : file_action::open;
    return shortcut;
}

int file_item_letter(file_action action) {
    switch (action) {
    case file_action::open: return 'O';
    case file_action::exit: return 'X';
    case file_action::save: return 'S';
    case file_action::none: break;
    }
    return 0;
}

// A key bar label: where it starts, its text, and the file shortcut it stands for.
struct key_bar_label {
    int first_x, last_x;
    int column;
    const char* text;
    file_action action;
};

// Each text must fill exactly its columns and match key_bar at that place without the "~" marks: "
// F3 Open " has 9 characters for columns 12 to 20.
static const key_bar_label labels[] = {
    {column_x(1), column_x(9), 1, " F2 Save ", file_action::save},
    {column_x(12), column_x(20), 12, " F3 Open ", file_action::open},
    {column_x(23), column_x(34), 23, " Alt-X Quit ", file_action::exit},
};

// The menu title ranges of the menu bar, in pixels.
struct title_range {
    int first_x, last_x;
    int letter;
};

// Each range takes in one column on either side of its title: "Info" stands in columns 4 to 7 and
// answers from 3 to 8. Column 9 belongs to no title.
static const title_range titles[] = {
    {column_x(3), column_x(8), 'I'},   {column_x(10), column_x(15), 'F'}, {column_x(17), column_x(23), 'P'},
    {column_x(25), column_x(30), 'E'}, {column_x(32), column_x(37), 'T'},
};

bar_choice key_bar_click() {
    bar_choice result;
    if (pointer.y == menu_bar_y) {
        for (const title_range& title : titles)
            if (pointer.x >= title.first_x && pointer.x <= title.last_x) result.letter = title.letter;
    } else if (pointer.y == key_bar_y) {
        for (const key_bar_label& label : labels) {
            if (pointer.x < label.first_x || pointer.x > label.last_x) continue;
            // The label stays white on blue until the button is released; show_hint then repaints
            // the whole row.
            hide_pointer();
            console_window(1, 1, screen_columns, screen_rows);
            console_background(colour_blue);
            console_text_colour(colour_white);
            console_goto(label.column, bottom_row);
            console_write(label.text);
            show_pointer();
            wait_for_release();
            show_hint(hint_line::key_bar);
            result.letter = 'F';
            result.action = label.action;
        }
    }
    // Cleared on every path, so the caller does not take the same click for a new one.
    pointer.buttons = 0;
    return result;
}

bool pointer_in_columns(int x) {
    int left, top, right, bottom;
    console_get_window(left, top, right, bottom);
    int column = pointer_column(x);
    return column >= left && column <= right;
}

window_hit pointer_in_window(int x, int y) {
    int left, top, right, bottom;
    console_get_window(left, top, right, bottom);
    int column = pointer_column(x);
    int row = pointer_row(y);
    // The window is tested before the bars: one that covers row 1 or 25 counts as inside there.
    if (column >= left && column <= right && row >= top && row <= bottom) return window_hit::inside;
    return row == 1 || row == bottom_row ? window_hit::on_bar : window_hit::outside;
}
