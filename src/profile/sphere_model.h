// The class's sphere access in its two forms, five levels and the sphere code, and the file stem
// made from the class name.
#pragma once

#include <string>

// The spheres by index, in the order of sphere_flags and of the sphere window's boxes.
constexpr int sphere_count = 5;
constexpr int sphere_air = 0, sphere_earth = 1, sphere_fire = 2, sphere_water = 3, sphere_cosmos = 4;
// A sphere's access level, as sphere_flags holds it.
constexpr int access_none = 0, access_minor = 1, access_major = 2;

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
