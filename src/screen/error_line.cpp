// SPDX-License-Identifier: MIT
// show_error: the one way the program reports a failure after start-up.
#include "screen/error_line.h"

#include "platform/colours.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

// Shows a failure on the bottom row, holds the program until the user answers, then brings the key
// bar back through show_hint. show_error cuts a long message at its right end, whereas
// shortened_from_left keeps the end of a text.
static const int error_pause_ms = 400;  // the message stays at least this long

static const size_t error_label_width = 7;  // "ERROR: "

std::string shortened_from_left(const std::string& text, size_t width) {
    static const std::string ellipsis = "...";
    if (text.size() <= width) return text;
    // With 3 characters or fewer there is no room for the dots and text. At width 8,
    // "C:\GAMES\A.TXT" becomes "...A.TXT".
    if (width <= ellipsis.size()) return text.substr(text.size() - width);
    return ellipsis + text.substr(text.size() - (width - ellipsis.size()));
}

void show_error(int blanks, const std::string& message) {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_goto(1, screen_rows);
    console_background(colour_light_grey);
    console_text_colour(colour_red);
    console_write(std::string(static_cast<size_t>(blanks), ' ') + "\r");
    console_write("ERROR: ");
    console_text_colour(colour_black);
    console_write(message.substr(0, screen_columns - error_label_width));
    show_pointer();
    pause_ms(error_pause_ms);
    // Keys typed during the pause are dropped, so they cannot dismiss the message unread.
    flush_keyboard();
    wait_key_or_click();
    hide_pointer();
    show_hint(hint_line::key_bar);
    show_pointer();
}
