// SPDX-License-Identifier: MIT
// The database check: reads the spell database exactly as the index reads it and finds every line
// that the index treats otherwise than its author most likely meant; and the spells one class
// gets under each level heading.
#pragma once

#include <functional>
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

// What the check hands on as it goes: a false return stops it (a report that can be written no
// further).
using problem_handler = std::function<bool(const database_problem&)>;
using text_handler = std::function<bool(std::string_view text)>;

struct check_result {
    int error = 0;         // 0, or the errno value that says why the file cannot be read (to its end)
    long problems = 0;     // the problems handed on
    bool stopped = false;  // the handler stopped the check
};

// Checks the database and hands each problem to found as soon as it is known, in the report's
// order (by line, then by kind), in memory that does not grow with the database. A file that
// cannot be opened gives no problem; one whose read fails part way ends the check there, with the
// problems found before.
check_result check_database_as_found(const std::string& path, const problem_handler& found);

struct database_check {
    int error = 0;                           // 0, or the errno value that says why the file cannot be read
    std::vector<database_problem> problems;  // by line, then by kind; none after an error
};

// Every problem at once (a small database: the tests, the fuzz target).
database_check check_database(const std::string& path);
// The same for a database in memory (tests and fuzzing), read by the same code.
database_check check_database_bytes(std::string_view bytes);

// The report: "NAME:LINE: message" for each problem, then "NAME: no problems found", "NAME: 1
// problem found" or "NAME: N problems found"; every line ends with a line feed.
std::string format_problem(const std::string& file_name, const database_problem& problem);
std::string format_check_end(const std::string& file_name, long problems);
std::string format_check_report(const std::string& file_name, const std::vector<database_problem>& problems);

struct listing_result {
    int error = 0;  // 0, or the errno value that says why the file cannot be read (to its end)
    bool stopped = false;
};

// The spells of one class, as the index selects them (underline lines are not spells), written
// as plain text as it is read: a title line; a line per Level line ("level 2: Level 2"), and one
// for the spells above the first where there is one of them; under each, the spells listed, then
// those of the class's spheres that the minor access cap leaves out; a count line. In memory that
// does not grow with the database (the file is read twice, a level apart).
listing_result write_class_listing(const std::string& path, const std::string& class_name,
                                   const std::string& sphere_code, const text_handler& write);
// The same for a database in memory (tests and fuzzing), read by the same code.
listing_result write_class_listing_bytes(std::string_view bytes, const std::string& class_name,
                                         const std::string& sphere_code, const text_handler& write);
