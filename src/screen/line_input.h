// The one-line text entry field of the name dialogs.
#pragma once

#include <string>

// The text line_input leaves in input_result for a cancelled entry.
extern const char* const cancel_marker;

// Edits a name at (column, row) of the text window, starting from initial; the text can reach
// limit + 1 characters. Leaves the accepted text, or the cancel marker, in input_result.
void line_input(int background, int text_colour, int column, int row, const std::string& initial, int limit);
