// SPDX-License-Identifier: MIT
// input_wait, wait_key_or_click and flush_keyboard over the keyboard and the mouse services, and
// the last key a wait or a dialog loop read.
#include "screen/input_wait.h"

#include "platform/platform.h"
#include "pointer/mouse_services.h"

void flush_keyboard() { drop_waiting_keys(); }

input_event input_wait(click_kind clicks, bool file_action_pending) {
    for (;;) {
        if (file_action_pending) {
            pointer.buttons = 0;
            return input_event::file_action;
        }
        if (key_waiting()) {
            pointer.buttons = 0;
            return input_event::key;
        }
        if (paste_waiting()) {
            pointer.buttons = 0;
            return input_event::paste;
        }
        if (pointer.mouse_present) {
            int buttons = read_pointer(pointer.x, pointer.y);
            if (clicks == click_kind::any_button ? buttons != 0 : buttons == button_left) {
                pointer.buttons = buttons;
                return input_event::click;
            }
        }
    }
}

void wait_key_or_click() {
    if (input_wait(click_kind::left_button) == input_event::key) {
        screen_state.last_key = read_key();
        if (screen_state.last_key == 0) read_key();
    }
}
