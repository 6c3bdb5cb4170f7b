// SPDX-License-Identifier: MIT
// The sphere window: five boxes with their marks and the class name field, at screen columns 35
// to 75 and rows 5 to 13.
#pragma once

// The window's inside, the text window of the sphere editor.
constexpr int sphere_window_left = 36, sphere_window_top = 6, sphere_window_right = 74;
// The class name field, in the window's coordinates.
constexpr int name_field_column = 18, name_field_row = 7, name_field_width = 20;

// Draws the sphere window with empty boxes and the class name in its field.
void draw_sphere_window();
// Draws the sphere window with current_class.sphere_flags as box marks; the window is drawn from then on.
void show_sphere_access();
// The mark cell of a sphere's box, in sphere-window coordinates.
void sphere_box_cell(int sphere, int& column, int& row);
