// The database check: reads the spell database exactly as the index reads it and finds every line
// that the index treats otherwise than its author most likely meant; and the spells one class
// gets under each level heading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Kinds of problem, in the order in which the problems of one line are reported.
constexpr int problem_long_line = 1;           // longer than one read: read as several lines
constexpr int problem_end_of_data = 2;         // a Ctrl-Z with more text behind it
constexpr int problem_lone_cr = 3;             // a CR without a line feed
constexpr int problem_high_byte = 4;           // a byte above 127
constexpr int problem_before_first_level = 5;  // an entry line above the first Level line
constexpr int problem_level_in_entry = 6;      // an entry line that holds "Level"
constexpr int problem_level_number = 7;        // a heading whose number is not its position
constexpr int problem_heading_case = 8;        // a heading without "Level" in this letter case
constexpr int problem_tab = 9;                 // a tab among the fixed columns of an entry line
constexpr int problem_column_35 = 10;          // column 35 neither blank nor "_"
constexpr int problem_sphere_letters = 11;     // sphere field letters other than A, E, F, W, C
constexpr int problem_no_sphere_letter = 12;   // a spell line that no class ever gets
constexpr int problem_name_spaces = 13;        // the first pair of spaces does not end the name
constexpr int problem_long_underline = 14;     // an underline line that two columns cut
constexpr int problem_shifted_letters = 15;    // sphere letters of a listed line before columns 37-47

struct database_problem {
    int line = 0;  // physical line of the file, counted by line feeds, from 1
    int kind = 0;  // one of the problem_ constants
    std::string message;
};

struct database_check {
    int error = 0;                           // 0, or the errno value that says why the file cannot be read
    std::vector<database_problem> problems;  // by line, then by kind
};

database_check check_database(const std::string& path);
// The same for a database in memory (tests and fuzzing), read by the same code.
database_check check_database_bytes(std::string_view bytes);

// The report: "NAME:LINE: message" for each problem, then "NAME: no problems found", "NAME: 1
// problem found" or "NAME: N problems found"; every line ends with a line feed.
std::string format_check_report(const std::string& file_name, const std::vector<database_problem>& problems);

// The spells of one class under one Level line, as the index selects them.
struct listed_level {
    int position = 0;                   // 1 for the first Level line; 0 for spell lines above the first
    std::string heading;                // the Level line without control characters and outer blanks
    std::vector<std::string> listed;    // names of the spells the index lists, in file order
    std::vector<std::string> left_out;  // spells of the class's spheres left out by the minor access cap
};

struct class_listing {
    int error = 0;                     // 0, or the errno value that says why the file cannot be read
    std::vector<listed_level> levels;  // every Level line; position 0 only where it lists a spell
};

// The index's selection for the sphere code (underline lines are not spells and are left out).
class_listing list_class_spells(const std::string& path, const std::string& sphere_code);
class_listing list_class_spells_bytes(std::string_view bytes, const std::string& sphere_code);

// The listing as plain text: a title line, a line per level heading, one line per spell below it,
// and a count line.
std::string format_class_listing(const std::string& class_name, const std::string& sphere_code,
                                 const class_listing& listing);
