// input_wait, wait_key_or_click and flush_keyboard over the keyboard and the mouse services.
#include "screen/input_wait.h"

#include "platform/platform.h"
#include "pointer/mouse_services.h"

int last_key;

void flush_keyboard() { drop_waiting_keys(); }

int input_wait(int file_action_pending, int any_button) {
    for (;;) {
        if (file_action_pending) {
            pointer_buttons = 0;
            return event_pending;
        }
        if (key_waiting()) {
            pointer_buttons = 0;
            return event_key;
        }
        if (paste_waiting()) {
            pointer_buttons = 0;
            return event_paste;
        }
        if (mouse_present == 1) {
            int buttons = read_pointer(pointer_x, pointer_y);
            if (any_button ? buttons != 0 : buttons == 1) {
                pointer_buttons = buttons;
                return event_click;
            }
        }
    }
}

void wait_key_or_click() {
    int event = input_wait(0, 0);
    if (event == event_key) {
        last_key = read_key();
        if (last_key == 0) read_key();
    }
}
