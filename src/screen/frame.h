// Framed windows over a stack of saved screen areas.
#pragma once

// Clears the rectangle (absolute cells, frame included) in the background colour, draws a
// single-line frame on light grey or a double-line one on any other background, and makes the
// interior the text window; with save 1 the covered area is pushed first.
void open_frame(int background, int left, int top, int right, int bottom, int save);
// Saves a rectangle as the new top entry of the stack.
void push_screen_area(int left, int top, int right, int bottom);
// Writes the top entry back where it was taken and drops it.
void pop_screen_area();
