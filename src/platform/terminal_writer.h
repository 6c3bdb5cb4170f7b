// The terminal writer: what a terminal must be sent to show the console's cells, given what it
// shows already. Pure text in and out, apart from reading the cell model.
#pragma once

#include "platform/platform.h"

#include <string>

// What the terminal shows: cells (character low byte, attribute high byte; -1 unknown) and the
// cursor's shape and place.
struct terminal_front {
    int cells[screen_rows][screen_columns];
    int cursor_shape;  // -1 unknown
    int cursor_column;
    int cursor_row;
};

// Marks everything unknown, so that the next render sends the whole screen.
void terminal_front_forget(terminal_front& front);
// Appends the escape sequences and UTF-8 glyphs for every cell that differs from front, and for
// the cursor, then updates front. colours is the terminal's colour count: with fewer than 16,
// bright foregrounds are sent as bold.
void terminal_render_changes(terminal_front& front, int colours, std::string& out);
