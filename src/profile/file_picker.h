// The Open dialog: the profile directory, its sorted and scrolling list, and the choice.
#pragma once

#include <string>
#include <vector>

// The Open dialog of the File menu.
void open_dialog();
// Writes "Current directory:" and the profile directory bar at rows 1 and 2 of the window.
void show_current_directory();
// The list over these entries (taken, sorted as picker_entries gives them): 0 when an entry was
// chosen, -1 when cancelled or when there is none; picked_name holds the highlighted one.
int file_picker(std::vector<std::string>& entries);
// The display name of a directory entry: the name before its first "." (a name that begins with
// "." stays whole), in angle brackets for a subdirectory.
std::string display_name(const std::string& name, int attribute);
// The entries the list shows for a search pattern, sorted.
std::vector<std::string> picker_entries(const std::string& pattern);
