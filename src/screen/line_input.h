// SPDX-License-Identifier: MIT
// The one-line text entry field of the name dialogs.
#pragma once

#include "platform/platform.h"
#include "screen/desktop.h"

#include <optional>
#include <string>

// How the name field was left.
enum class field_exit {
    enter,     // Enter: the text accepted
    esc,       // Esc: cancelled
    menu_bar,  // a click on the menu bar: the text accepted, the click's command chosen
    save_key,  // F2: the text accepted, the File menu's Save chosen
    open_key,  // F3: cancelled, the File menu's Open chosen
};

// What the name field gives back.
struct field_result {
    field_exit exit = field_exit::esc;
    std::optional<std::string> text;  // the accepted text (possibly empty); none when cancelled
    bar_choice command;               // the command chosen on leaving the field, if any
};

// Whether the field was left for another command: a click on the menu bar, F2 or F3.
bool field_chose_command(const field_result& result);

// The limit that lets a field take up to this many characters (typed characters are added up to
// limit + 1), and the cells a field of a limit takes on screen (the cursor's cell after them).
constexpr int field_limit_for(int longest) { return longest - 1; }
constexpr int field_cells(int limit) { return limit + 2; }
// The limit of a field for a file name: a DOS file name's stem.
constexpr int file_name_limit = field_limit_for(dos_stem_length);

// Edits a name at (column, row) of the text window, starting from initial, in a field of
// limit + 2 cells: typed characters (the name characters, domain/name_characters.h) are added up
// to limit + 1 characters. The initial text is
// kept whole, whatever its length and characters; a longer one shows its end in the field and
// can only be shortened. An accepted text's first letter (a to z) is made upper case. Gives back
// the accepted text or none, and the command chosen where the field was left for one.
field_result line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit);
