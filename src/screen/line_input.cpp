// line_input: appending and Backspace only, Enter accepts, Esc cancels; F2, F3 and a click on the
// menu bar leave the field for another command.
#include "screen/line_input.h"

#include "app/shell_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

const char* const cancel_marker = "***";

bool name_character_accepted(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) return true;
    return key == ' ' || key == '\'' || key == '-' || key == '(' || key == ')' || key == '_';
}

std::string accepted_name_characters(const std::string& text) {
    std::string kept;
    for (char ch : text)
        if (name_character_accepted(static_cast<unsigned char>(ch))) kept += ch;
    return kept;
}

bool name_accepted(const std::string& name) {
    if (name.empty()) return false;
    for (char ch : name)
        if (!name_character_accepted(static_cast<unsigned char>(ch))) return false;
    return true;
}

static void write_text_at(int column, int row, const std::string& text) {
    hide_pointer();
    console_goto(column, row);
    console_write(text);
    show_pointer();
}

void line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit) {
    // The initial text (a class name from a hand-made profile, a name proposed from it) goes
    // through the same rule as typed keys, and is cut to what the field can hold.
    std::string text = accepted_name_characters(initial).substr(0, static_cast<size_t>(limit) + 1);
    console_background(background);
    console_text_colour(text_colour);
    write_text_at(column, row, text);
    console_cursor_shape(cursor_underline);

    bool accepted = false;
    paste_accept(true);
    for (;;) {
        int cursor_column = column + static_cast<int>(text.size());
        console_goto(cursor_column, row);
        pointer_buttons = 0;
        flush_keyboard();
        int event = input_wait(0, 1);
        if (event == event_paste) {
            // Pasted text is typed in character by character, under the field's rules; nothing
            // in it ends the entry.
            for (char ch : paste_take()) {
                if (!name_character_accepted(static_cast<unsigned char>(ch))) continue;
                if (static_cast<int>(text.size()) > limit) break;
                write_text_at(column + static_cast<int>(text.size()), row, std::string(1, ch));
                text += ch;
            }
            continue;
        }
        if (event == event_click) {
            if (pointer_y != menu_bar_y) continue;
            last_key = key_esc;
            menu_click_pending = 1;
            command_letter = key_bar_click();
            accepted = true;
            break;
        }
        int key = read_key();
        last_key = key;
        if (key == key_extended) {
            int scan = read_key();
            if (scan == scan_f3 || scan == scan_f2) {
                command_letter = 'F';
                menu_item_letter = scan == scan_f3 ? 'O' : 'S';
                pending_file_action = scan == scan_f3 ? file_action_open : file_action_save;
                editor_done = 1;
                last_key = key_esc;
                accepted = scan == scan_f2;
                break;
            }
            continue;
        }
        if (key == key_backspace) {
            if (text.empty()) continue;
            text.pop_back();
            write_text_at(cursor_column - 1, row, " ");
        } else if (key == key_enter) {
            accepted = true;
            break;
        } else if (key == key_esc) {
            break;
        } else if (name_character_accepted(key)) {
            if (static_cast<int>(text.size()) > limit) continue;
            text += static_cast<char>(key);
            write_text_at(cursor_column, row, std::string(1, static_cast<char>(key)));
        }
    }

    paste_accept(false);
    console_cursor_shape(cursor_off);
    if (!accepted) {
        input_result = cancel_marker;
        return;
    }
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    write_text_at(column, row, text);
    input_result = text;
    if (text.empty()) class_unnamed = 1;
}
