// SPDX-License-Identifier: MIT
// The files the program wrote in this run (index files, profiles, PDF printouts), which it names
// on standard error when it ends, once the terminal is restored.
#pragma once

#include <string>

// Notes a file written whole, by its full path; a file written again is named once.
void note_file_written(const std::string& path);
// Forgets every file noted (the start of a run).
void forget_files_written();
