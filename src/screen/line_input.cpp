// line_input: appending and Backspace only, Enter accepts, Esc cancels; F2, F3 and a click on the
// menu bar leave the field for another command.
#include "screen/line_input.h"

#include "screen/input_wait.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"

const char* const cancel_marker = "***";

static const size_t work_buffer_length = 29;  // characters the field's work buffer holds

// Letters, digits, space, apostrophe, hyphen, parentheses and underscore.
static bool accepted_character(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) return true;
    return key == ' ' || key == '\'' || key == '-' || key == '(' || key == ')' || key == '_';
}

static void write_text_at(int column, int row, const std::string& text) {
    hide_pointer();
    console_goto(column, row);
    console_write(text);
    show_pointer();
}

void line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit) {
    std::string text = initial.substr(0, work_buffer_length);
    console_background(background);
    console_text_color(text_colour);
    write_text_at(column, row, text);
    console_cursor_shape(1);

    bool accepted = false;
    for (;;) {
        int cursor_column = column + static_cast<int>(text.size());
        console_goto(cursor_column, row);
        pointer_buttons = 0;
        flush_keyboard();
        if (input_wait(0, 1) == event_click) {
            if (pointer_y != 0) continue;
            last_key = 27;
            menu_click_pending = 1;
            command_letter = key_bar_click();
            accepted = true;
            break;
        }
        int key = read_key();
        last_key = key;
        if (key == 0) {
            int scan = read_key();
            if (scan == 61 || scan == 60) {
                command_letter = 'F';
                menu_item_letter = scan == 61 ? 'O' : 'S';
                pending_file_action = scan == 61 ? 1 : 3;
                editor_done = 1;
                last_key = 27;
                accepted = scan == 60;
                break;
            }
            continue;
        }
        if (key == 8) {
            if (text.empty()) continue;
            text.pop_back();
            write_text_at(cursor_column - 1, row, " ");
        } else if (key == 13) {
            accepted = true;
            break;
        } else if (key == 27) {
            break;
        } else if (accepted_character(key)) {
            if (static_cast<int>(text.size()) > limit) continue;
            text += static_cast<char>(key);
            write_text_at(cursor_column, row, std::string(1, static_cast<char>(key)));
        }
    }

    console_cursor_shape(0);
    if (!accepted) {
        input_result = cancel_marker;
        return;
    }
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    write_text_at(column, row, text);
    input_result = text;
    if (text.empty()) class_unnamed = 1;
}
