// The one-line text entry field of the name dialogs.
#pragma once

#include <string>

// The text line_input leaves in input_result for a cancelled entry.
extern const char* const cancel_marker;

// The field's characters: letters, digits, space, apostrophe, hyphen, parentheses, underscore.
bool name_character_accepted(int key);
// The text with every character the field would not accept left out.
std::string accepted_name_characters(const std::string& text);
// Whether a name can stand in a path: not empty, and the field's characters alone.
bool name_accepted(const std::string& name);

// Edits a name at (column, row) of the text window, starting from initial, in a field of
// limit + 2 cells: typed characters are added up to limit + 1 characters. The initial text is
// kept whole, whatever its length and characters; a longer one shows its end in the field and
// can only be shortened. A first letter typed in the field is made upper case on Enter. Leaves the
// accepted text, or the cancel marker, in input_result.
void line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit);
