// SPDX-License-Identifier: MIT
// line_input: appending and Backspace only, Enter accepts, Esc cancels; F2, F3 and a click on the
// menu bar leave the field for another command.
#include "screen/line_input.h"

#include "domain/name_characters.h"
#include "platform/ascii.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

bool field_chose_command(const field_result& result) {
    return result.exit == field_exit::menu_bar || result.exit == field_exit::save_key ||
           result.exit == field_exit::open_key;
}

static void write_text_at(int column, int row, const std::string& text) {
    hide_pointer();
    console_goto(column, row);
    console_write(text);
    show_pointer();
}

// The field's text as the screen shows it, one code page 437 glyph per character.
static std::string field_glyphs(const std::string& text) { return cp437_from_utf8(text); }

// Shows the text in the field's limit + 2 cells: as much of its end as fits in front of the
// cursor's cell, the rest blank. Returns the column of the cursor's cell.
static int show_field(int column, int row, const std::string& text, int limit) {
    std::string glyphs = field_glyphs(text);
    size_t room = static_cast<size_t>(limit) + 1;
    if (glyphs.size() > room) glyphs.erase(0, glyphs.size() - room);
    int cursor_column = column + static_cast<int>(glyphs.size());
    glyphs.resize(room + 1, ' ');
    hide_pointer();
    console_goto(column, row);
    console_write_glyphs(glyphs);
    show_pointer();
    return cursor_column;
}

// Where the last character of the text begins (a name from the disk may hold UTF-8; one that is
// no UTF-8 is code page 437, a byte a character).
static size_t last_character_start(const std::string& text) {
    if (!utf8_is_valid(text)) return text.size() - 1;
    size_t start = 0;
    for (size_t at = 0; at < text.size(); at += utf8_character_length(text, at)) start = at;
    return start;
}

field_result line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit) {
    // The initial text is kept whole, whatever its length and characters: the field's rule is for
    // what is typed. A text longer than the field shows its end, and can only be shortened.
    std::string text = initial;
    console_background(background);
    console_text_colour(text_colour);
    int cursor_column = show_field(column, row, text, limit);
    console_cursor_shape(cursor_underline);
    auto has_room = [&text, limit] { return static_cast<int>(field_glyphs(text).size()) <= limit; };

    field_result result;
    bool accepted = false;
    paste_accept(true);
    // What was typed before the field opened (while the program was busy with something else) is
    // dropped. Keys that arrive together once it is open were typed before the first of them was
    // handled (a burst over ssh, an input method's word) and are all kept.
    flush_keyboard();
    for (;;) {
        console_goto(cursor_column, row);
        pointer.buttons = 0;
        input_event event = input_wait(click_kind::any_button);
        if (event == input_event::paste) {
            // Pasted text is typed in character by character, under the field's rules; nothing
            // in it ends the entry.
            for (char ch : paste_take()) {
                if (!name_character_accepted(static_cast<unsigned char>(ch))) continue;
                if (!has_room()) break;
                text += ch;
            }
            cursor_column = show_field(column, row, text, limit);
            continue;
        }
        if (event == input_event::click) {
            if (pointer.y != menu_bar_y) continue;
            screen_state.last_key = key_esc;
            result.exit = field_exit::menu_bar;
            result.command = key_bar_click();
            accepted = true;
            break;
        }
        int key = read_key();
        screen_state.last_key = key;
        if (key == key_extended) {
            int scan = read_key();
            bar_choice shortcut = file_shortcut_key(scan);
            if (shortcut.letter != no_letter) {
                bool save = shortcut.action == file_action::save;
                result.exit = save ? field_exit::save_key : field_exit::open_key;
                result.command = shortcut;
                screen_state.last_key = key_esc;
                accepted = save;
                break;
            }
            continue;
        }
        if (key == key_backspace) {
            if (text.empty()) continue;
            text.erase(last_character_start(text));
            cursor_column = show_field(column, row, text, limit);
        } else if (key == key_enter) {
            result.exit = field_exit::enter;
            accepted = true;
            break;
        } else if (key == key_esc) {
            result.exit = field_exit::esc;
            break;
        } else if (name_character_accepted(key)) {
            if (!has_room()) continue;
            text += static_cast<char>(key);
            write_text_at(cursor_column, row, std::string(1, static_cast<char>(key)));
            ++cursor_column;
        }
    }

    paste_accept(false);
    console_cursor_shape(cursor_off);
    if (!accepted) return result;
    // An accepted text begins with an upper-case letter, typed or given.
    if (!text.empty()) text[0] = ascii_upper(text[0]);
    show_field(column, row, text, limit);
    result.text = text;
    return result;
}
