// The menu cycle that the Info box and the pull-down menus open and close with, and the closing
// of the name dialogs they open.
#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

void open_menu_cycle(int hint, int title_column, const char* title) {
    hide_pointer();
    command_letter = 255;
    show_hint(hint);
    console_background(10);
    put_highlighted(0, 4, title_column, 1, title);
}

void start_menu_loop() {
    show_pointer();
    flush_keyboard();
}

void close_menu_cycle(int title_column, const char* title) {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(7);
    put_highlighted(0, 4, title_column, 1, title);
    console_text_color(1);
    pop_screen_area();
    show_hint(0);
    show_pointer();
}

int upper_letter(int letter) { return letter >= 'a' && letter <= 'z' ? letter - ('a' - 'A') : letter; }

void close_name_dialog() {
    menu_click_pending = 0;
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_text_color(1);
    pop_screen_area();
    show_pointer();
}
