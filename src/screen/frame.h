// SPDX-License-Identifier: MIT
// Framed windows over a stack of saved screen areas.
#pragma once

#include "screen/desktop.h"

#include <string>

// Empties the stack of saved screen areas.
void reset_screen_stack();

// What becomes of the screen area a frame covers.
enum class under_frame {
    saved,      // pushed on the stack first, for the window to be closed again
    not_saved,  // painted over for good
};

// Clears the rectangle (absolute cells, frame included) in the background colour, draws a
// single-line frame on light grey or a double-line one on any other background, and makes the
// interior the text window.
void open_frame(int background, int left, int top, int right, int bottom, under_frame under);
// Saves a rectangle as the new top entry of the stack.
void push_screen_area(int left, int top, int right, int bottom);
// Writes the top entry back where it was taken and drops it.
void pop_screen_area();
// A separator across a single-line frame whose inside is this many columns wide: a tee, the
// lines, a tee, and the frame's left line once more, which a text window of the whole frame
// with line_wrap on carries onto the next row.
std::string menu_separator(int inside_width);
