// SPDX-License-Identifier: MIT
// The class's sphere access in its two forms, five levels and the sphere code, and the file stem
// made from the class name.
#pragma once

#include "domain/sphere_letters.h"

#include <string>

// The class profile: the class being defined, as the editor, Open and New leave it.
extern std::string class_name;      // the class name, at most 254 characters
extern std::string sphere_code;     // sphere letters: upper case major, lower case minor access
extern int sphere_flags[5];         // Air, Earth, Fire, Water, Cosmos: 0 none, 1 minor, 2 major
extern bool class_unnamed;          // while the class has no name
extern bool sphere_window_pending;  // until the sphere window has been drawn
// Gives the class profile its start-up values: no name, no spheres, the window still to draw.
void reset_class_profile();

// The spheres by index, in the order of sphere_flags, of the sphere letters and of the sphere
// window's boxes.
constexpr int sphere_air = 0, sphere_earth = 1, sphere_fire = 2, sphere_water = 3, sphere_cosmos = 4;
// A sphere's access level, as sphere_flags holds it.
constexpr int access_none = 0, access_minor = 1, access_major = 2;

// The class name as a file stem of at most 8 characters: spaces become underscores, and an
// underscore in 8th place is dropped.
std::string file_stem(const std::string& name);
// The file name Save and To File propose: the class name's file stem in upper case.
std::string proposed_file_name();
// Rebuilds sphere_code from sphere_flags: one letter per sphere with access, minor lower case.
void sphere_code_from_flags();
// Sets sphere_flags from sphere_code: a sphere's letter gives it minor (lower case) or major
// access, the last of its letters winning; a sphere without one has none, other characters are
// ignored.
void sphere_flags_from_code();
