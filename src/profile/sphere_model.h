// SPDX-License-Identifier: MIT
// The class's sphere access in its two forms, five levels and the sphere code, and the file stem
// made from the class name.
#pragma once

#include "domain/sphere_letters.h"

#include <string>

// The spheres by index, in the order of sphere_flags, of the sphere letters and of the sphere
// window's boxes.
constexpr int sphere_air = 0, sphere_earth = 1, sphere_fire = 2, sphere_water = 3, sphere_cosmos = 4;
// A sphere's access level.
enum class sphere_access { none, minor, major };

// The class profile: the class being defined, as the editor, Open and New leave it. The access
// is held in both forms, each made from the other by one function: sphere_code_from_flags after
// the editor, sphere_flags_from_code after a read (the code itself is kept as read).
struct class_profile {
    std::string class_name;                         // the class name, at most 254 characters
    std::string sphere_code;                        // sphere letters: upper case major, lower case minor access
    sphere_access sphere_flags[sphere_count] = {};  // Air, Earth, Fire, Water, Cosmos
    bool class_unnamed = true;                      // while the class has no name
    bool sphere_window_pending = true;              // until the sphere window has been drawn
};
extern class_profile current_class;
// Gives the class profile its start-up values: no name, no spheres, the window still to draw.
void reset_class_profile();

// The class name as a file stem of at most 8 characters: spaces become underscores, and an
// underscore in 8th place is dropped.
std::string file_stem(const std::string& name);
// The file name Save and To File propose: the class name's file stem in upper case.
std::string proposed_file_name();
// Rebuilds sphere_code from sphere_flags: one letter per sphere with access, minor lower case.
void sphere_code_from_flags();
// Makes a profile read the class profile: its name and code, the class named, the access made
// from the code (the caller draws the sphere window from it).
void take_loaded_profile(const std::string& name, const std::string& code);
// Sets sphere_flags from sphere_code: a sphere's letter gives it minor (lower case) or major
// access, the last of its letters winning; a sphere without one has none, other characters are
// ignored.
void sphere_flags_from_code();
