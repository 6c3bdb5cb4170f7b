// SPDX-License-Identifier: MIT
// The Open dialog: the profile directory, its sorted and scrolling list, and the choice.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The Open dialog of the File menu: true when a folder was chosen, which moved the profile folder
// (the dialog is to open again there).
bool open_dialog();
// Writes "Current directory:" and the profile directory bar at rows 1 and 2 of the window.
void show_current_directory();
// The list over these entries (taken, sorted as picker_entries gives them): the chosen entry, a
// profile's file name with ".KVP" or a folder in angle brackets; none when cancelled or when there
// is none to choose.
std::optional<std::string> file_picker(std::vector<std::string>& entries);
// The display name of a directory entry: the name before its first "." (a name that begins with
// "." stays whole), in angle brackets for a subdirectory.
std::string display_name(const std::string& name, int attribute);
// The entries the list shows for a search pattern, sorted.
std::vector<std::string> picker_entries(const std::string& pattern);
