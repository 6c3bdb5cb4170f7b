// show_error: the one way the program reports a failure after start-up.
#include "screen/error_line.h"

#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

void show_error(int blanks, const std::string& message) {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_goto(1, 25);
    console_background(7);
    console_text_color(4);
    console_write(std::string(static_cast<size_t>(blanks), ' ') + "\r");
    console_write("ERROR: ");
    console_text_color(0);
    console_write(message);
    show_pointer();
    pause_ms(400);
    flush_keyboard();
    wait_key_or_click();
    hide_pointer();
    show_hint(0);
    show_pointer();
}
