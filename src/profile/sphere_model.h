// The class's sphere access in its two forms, five levels and the sphere code, the sphere window
// that shows them, and the file stem made from the class name.
#pragma once

#include <string>

// Sphere letters by sphere index (Air, Earth, Fire, Water, Cosmos).
extern const char* const minor_letters;  // "aefwc"
extern const char* const major_letters;  // "AEFWC"

// The class name as a file stem of at most 8 characters: spaces become underscores, and an
// underscore in 8th place is dropped.
std::string file_stem(const std::string& name);
// The file name Save and To File propose: the class name's file stem in upper case.
std::string proposed_file_name();
// Rebuilds sphere_code from sphere_flags: one letter per sphere with access, minor lower case.
void sphere_code_from_flags();
// Draws the sphere window, sets sphere_flags from sphere_code and shows them as box marks.
void flags_from_sphere_code();
// Draws the sphere window with empty boxes and the class name in its field.
void draw_sphere_window();
// The mark cell of a sphere's box, in sphere-window coordinates.
void sphere_box_cell(int sphere, int& column, int& row);
