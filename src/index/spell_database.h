// The spell database as the index reads it: the kinds of line, and the rule that picks the
// spells of the current class.
#pragma once

#include <string>
#include <string_view>

// What a line of the database is.
constexpr int line_level = 1;    // contains "Level": heads the next level's spells
constexpr int line_ignored = 2;  // any other line of at most two characters
constexpr int line_entry = 3;    // every other line: a spell line or an underline line

// The characters one read of the database takes at most, its line feed included.
constexpr int database_line_limit = 254;

// The kind of a line as read (its line feed included).
int classify_line(std::string_view line);
// An entry line whose 35th character is an underscore.
bool is_underline_line(std::string_view line);
// An entry line that carries the reversible mark "(R)".
bool is_reversible(std::string_view line);
// The selection rule: whether the class with this sphere code takes the entry line, read while
// level_count Level lines had been read, with the Underline option as given.
bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, int underline);
