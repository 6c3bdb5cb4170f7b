// SPDX-License-Identifier: MIT
// Class profiles on disk: two text lines, the class name and the sphere code.
#pragma once

#include "screen/line_input.h"

#include <string>

// The profile folder: where the Open dialog lists and Save writes. Start-up sets it to KORVALEN;
// the Open dialog's folder entries move it, never out of KORVALEN.
extern std::string profile_dir;   // full path of the current profile folder, trailing separator
extern std::string profile_root;  // full path of KORVALEN as start-up found it, trailing separator
extern int profile_dir_depth;     // folders entered below KORVALEN in the Open dialog
// Forgets the profile folder (before start-up finds it).
void reset_profile_folder();

// The Save dialog's name field, in the dialog's window.
constexpr int save_name_column = 11, save_name_row = 4;

// What Save did.
struct saved_profile {
    std::string path;         // full path of the profile written, or "" when none was
    field_result name_field;  // how the name field was left; a command chosen there is the caller's
};

// Asks for the file name in the Save dialog's field and writes the profile there. An empty name
// accepted marks the class unnamed.
saved_profile save_profile();
// What the Open dialog's chosen entry led to.
enum class load_result {
    profile_read,    // a profile was read into the class profile
    folder_entered,  // a folder entry moved the profile folder (or left it where it was)
    unreadable,      // the file could not be opened (the message has been shown)
};
// Acts on the Open dialog's chosen entry.
load_result load_profile(const std::string& picked);
// Makes a profile read the class profile, as the Open dialog's load does (the caller draws the
// sphere window from it).
void take_loaded_profile(const std::string& name, const std::string& code);
// Where a profile file (its real path) lies in KORVALEN or a folder below it that can be listed,
// makes its folder the profile folder, where Open lists and Save writes; else leaves it as it is.
void start_in_folder_of(const std::string& real_file);
