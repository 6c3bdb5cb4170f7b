// SPDX-License-Identifier: MIT
// The menu cycle that the Info box and the pull-down menus open and close with, the sorting of
// their clicks, and the closing of the name dialogs they open.
#include "app/shell.h"
#include "platform/ascii.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

// The menu cycle: title on light green, hint on row 25; the caller opens its frame.
static void open_menu_cycle(hint_line hint, int title_column, const char* title) {
    hide_pointer();
    shell.command_letter = no_letter;
    show_hint(hint);
    console_background(colour_light_green);
    put_highlighted(colour_black, colour_red, title_column, 1, title);
}

// Shows the pointer and empties the keyboard buffer before a menu's loop.
static void start_menu_loop() {
    show_pointer();
    flush_keyboard();
}

// Restores the title, the screen under the menu and the key bar.
static void close_menu_cycle(int title_column, const char* title) {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(colour_light_grey);
    put_highlighted(colour_black, colour_red, title_column, 1, title);
    console_text_colour(colour_blue);
    pop_screen_area();
    show_hint(hint_line::key_bar);
    show_pointer();
}

// Writes an item in black with its red letter, or all in dark grey when it cannot be chosen.
static void put_item(const menu_item& item) {
    if (item.enabled) put_highlighted(colour_black, colour_red, 1, item.row, item.text);
    else put_highlighted(colour_dark_grey, colour_dark_grey, 1, item.row, item.text);
}

void run_pull_down_menu(const pull_down_menu& menu) {
    open_menu_cycle(menu.hint, menu.title_column, menu.title);
    open_frame(colour_light_grey, menu.left, menu.top, menu.right, menu.bottom, under_frame::saved);
    if (!menu.separator_rows.empty()) {
        // A separator ends on the frame's left line, which line wrap carries onto the next row.
        console_window(menu.left, menu.top, menu.right, menu.bottom);
        console_set_line_wrap(true);
        std::string separator = menu_separator(menu.right - menu.left - 1);
        for (int row : menu.separator_rows) put_highlighted(colour_black, colour_black, 1, row, separator);
        console_set_line_wrap(false);
    }
    if (menu.items_left != 0) console_window(menu.items_left, menu.items_top, menu.items_right, menu.items_bottom);
    for (const menu_item& item : menu.items) put_item(item);
    if (menu.draw) menu.draw();
    start_menu_loop();

    bool done = false;
    while (!done) {
        input_event event = input_wait(click_kind::left_button,
                                       menu.takes_file_actions && shell.pending_file_action != file_action::none);
        if (event == input_event::key) shell.menu_item_letter = read_key();
        else if (event == input_event::click) shell.menu_item_letter = menu_click_letter(menu.clicks);

        if (menu.pointer_hidden_while_choosing) {
            hide_pointer();
            console_text_colour(colour_black);
        }
        int letter = upper_letter(shell.menu_item_letter);
        if (letter == key_extended) read_key();
        else if (letter == key_esc) done = true;
        else done = menu.choose(letter);
        if (menu.pointer_hidden_while_choosing) show_pointer();
    }

    close_menu_cycle(menu.title_column, menu.title);
}

int menu_click_letter(const menu_clicks& clicks) {
    if (pointer_in_columns(pointer.x))
        for (int i = 0; i < clicks.item_count; ++i)
            if (pointer.y == clicks.items[i].y) return clicks.items[i].letter;
    if (pointer.y == menu_bar_y && (pointer.x < clicks.own_title_first_x || pointer.x > clicks.own_title_last_x)) {
        shell.command_letter = bar_click_letter();
        return key_esc;
    }
    return pointer_in_window(pointer.x, pointer.y) == window_hit::outside ? key_esc : no_letter;
}

int upper_letter(int letter) { return letter >= 0 && letter <= 127 ? ascii_upper(static_cast<char>(letter)) : letter; }

// Leaves title and hint line alone, because the menu beneath is still open and close_menu_cycle
// restores them.
void close_name_dialog() {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_text_colour(colour_blue);
    pop_screen_area();
    show_pointer();
}
