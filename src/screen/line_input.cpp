// SPDX-License-Identifier: MIT
// line_input: appending and Backspace only, Enter accepts, Esc cancels; F2, F3 and a click on the
// menu bar leave the field for another command.
#include "screen/line_input.h"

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
    // Blanks alone are no name: DOS drops a name's trailing blanks, and of these nothing is left.
    if (name.find_first_not_of(' ') == std::string::npos) return false;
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
        pointer_buttons = 0;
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
            if (pointer_y != menu_bar_y) continue;
            last_key = key_esc;
            result.exit = field_exit::menu_bar;
            result.command = key_bar_click();
            accepted = true;
            break;
        }
        int key = read_key();
        last_key = key;
        if (key == key_extended) {
            int scan = read_key();
            if (scan == scan_f3 || scan == scan_f2) {
                result.exit = scan == scan_f3 ? field_exit::open_key : field_exit::save_key;
                result.command.letter = 'F';
                result.command.action = scan == scan_f3 ? file_action::open : file_action::save;
                last_key = key_esc;
                accepted = scan == scan_f2;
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
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    show_field(column, row, text, limit);
    result.text = text;
    return result;
}
