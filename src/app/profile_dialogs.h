// SPDX-License-Identifier: MIT
// The profile folder of the Open and Save dialogs, and what the Open dialog's chosen entry does.
#pragma once

#include <string>

// The profile folder: where the Open dialog lists and Save writes. Start-up sets it to KORVALEN;
// the Open dialog's folder entries move it, never out of KORVALEN.
struct profile_folder_state {
    std::string profile_dir;    // full path of the current profile folder, trailing separator
    std::string profile_root;   // full path of KORVALEN as start-up found it, trailing separator
    int profile_dir_depth = 0;  // folders entered below KORVALEN in the Open dialog
};
extern profile_folder_state profile_folder;
// Forgets the profile folder (before start-up finds it).
void reset_profile_folder();

// What the Open dialog's chosen entry led to.
enum class load_result {
    profile_read,    // a profile was read into the class profile
    folder_entered,  // a folder entry moved the profile folder (or left it where it was)
    unreadable,      // the file could not be opened (the message has been shown)
};
// Acts on the Open dialog's chosen entry.
load_result load_profile(const std::string& picked);
// Where a profile file (its real path) lies in KORVALEN or a folder below it that can be listed,
// makes its folder the profile folder, where Open lists and Save writes; else leaves it as it is.
void start_in_folder_of(const std::string& real_file);
