// SPDX-License-Identifier: MIT
// Errors after start-up: a message on row 25, then a wait for one key or one left click.
#pragma once

#include <string>

// The spaces each message writes at the start of row 25 before it: each message has its own count.
constexpr int printer_error_blanks = 53;     // the printer is not ready
constexpr int input_file_error_blanks = 56;  // "Cannot open input file !"
constexpr int write_error_blanks = 57;       // "Cannot write file %s !"
constexpr int open_error_blanks = 59;        // "Cannot open output file !", "Cannot open file KVSPELLS.TXT !"
// The message of a printer that is not ready, before a run or after a run that failed.
constexpr const char* printer_not_ready_message = "Printer not ready !";

// Blanks the start of row 25 with the given number of spaces, writes "ERROR: " in red and the
// message in black, and waits (after 400 ms, with the keyboard flushed) for a key or a left click.
// The message never runs past column 80: a longer one is cut.
void show_error(int blanks, const std::string& message);
// A text of at most width characters: a longer one is shortened from the left, "..." and its end
// (a long path keeps the part that tells most).
std::string shortened_from_left(const std::string& text, size_t width);
// The widest path that "Cannot write file %s !" holds on row 25 behind "ERROR: ".
constexpr size_t error_path_width = 53;
