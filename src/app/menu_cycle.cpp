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

void open_menu_cycle(hint_line hint, int title_column, const char* title) {
    hide_pointer();
    shell.command_letter = no_letter;
    show_hint(hint);
    console_background(colour_light_green);
    put_highlighted(colour_black, colour_red, title_column, 1, title);
}

void start_menu_loop() {
    show_pointer();
    flush_keyboard();
}

void close_menu_cycle(int title_column, const char* title) {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(colour_light_grey);
    put_highlighted(colour_black, colour_red, title_column, 1, title);
    console_text_colour(colour_blue);
    pop_screen_area();
    show_hint(hint_line::key_bar);
    show_pointer();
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

void close_name_dialog() {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_text_colour(colour_blue);
    pop_screen_area();
    show_pointer();
}
