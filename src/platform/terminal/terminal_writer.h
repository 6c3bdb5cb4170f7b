// SPDX-License-Identifier: MIT
// The terminal writer: what a terminal must be sent to show the console's cells, given what it
// shows already. Pure text in and out, apart from reading the cell model.
#pragma once

#include "platform/platform.h"
#include "platform/terminal/terminfo.h"

#include <string>

// What the terminal shows: cells (character low byte, attribute high byte; -1 unknown) and the
// cursor's shape and place.
struct terminal_front {
    int cells[screen_rows][screen_columns];
    int cursor_shape;  // -1 unknown
    int cursor_column;
    int cursor_row;
};

// How glyphs reach the terminal: as UTF-8, or, in any other character set, through the
// terminal's line-drawing set and plain ASCII, so that no byte above 127 is sent.
struct terminal_charset {
    bool utf8 = true;
    std::string enter_line_drawing = "\x1b(0";  // into the line-drawing set
    std::string leave_line_drawing = "\x1b(B";  // back out of it
    std::string enable_line_drawing;            // sent once in full-screen mode to make the set available
    char line_drawing[128] = {};                // the terminal's character for each VT100 line-drawing one; 0 none
};

// How the screen's rows stand on the terminal: all 25 from the top, or, in a window of exactly 24
// rows, without screen row 24 (which only ever shows the desktop's shading): rows 1 to 23 in place
// and row 25 on the terminal's row 24.
enum class row_layout { full, without_row_24 };
// The terminal row that shows a screen row, or 0 where the layout leaves the row out.
int terminal_row_of(row_layout layout, int screen_row);
// The screen row a terminal row stands for (mouse reports); a terminal row below the screen gives
// a row below the screen too.
int screen_row_of(row_layout layout, int terminal_row);

// The charset of a terminal: UTF-8, or the line-drawing set its terminfo entry names (the VT100
// one where it names none).
terminal_charset terminal_charset_for(bool utf8, const terminfo_entry& entry);

// Marks everything unknown, so that the next render sends the whole screen.
void terminal_front_forget(terminal_front& front);
// Appends the escape sequences and UTF-8 glyphs for every cell that differs from front, and for
// the cursor, then updates front. colours is the terminal's colour count: with fewer than 16,
// bright foregrounds are sent as bold.
void terminal_render_changes(terminal_front& front, int colours, std::string& out);
// The same for a terminal of the given charset.
void terminal_render_changes(terminal_front& front, int colours, const terminal_charset& charset, std::string& out);
// The same with the screen's rows laid out on the terminal as given. A cursor on a row the layout
// leaves out is not shown.
void terminal_render_changes(terminal_front& front, int colours, const terminal_charset& charset, row_layout layout,
                             std::string& out);
