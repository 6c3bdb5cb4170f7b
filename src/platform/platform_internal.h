// SPDX-License-Identifier: MIT
// What the platform's own files share: the key and mouse queues that both backends fill, and the
// console's change flag. Not for use outside src/platform/.
#pragma once

#include "platform/glyphs.h"

#include <cstddef>
#include <string>

// A decoded key: 0 to 255 for an ordinary key, 256 + scan code for an extended key.
constexpr int extended_key = 256;

// Queues a decoded key as its DOS bytes.
void input_push_key(int key);
// Keeps a bracketed paste for a name field that accepts pastes; drops it whole otherwise.
void input_push_paste(const std::string& text);
// Queues a mouse report: the buttons held after it and the cell (1-based) it happened on.
void input_push_mouse(int buttons, int column, int row);
// Empties both queues and resets the driver's state (start of a run).
void input_reset();
// Drops the queued keys alone.
void input_drop_keys();
bool input_keys_queued();
bool input_mouse_queued();

// Whether any cell or the cursor changed since the last call (console.cpp): a display with
// nothing new to show does no work.
bool console_take_changes();

// Temporary files that replace a file once complete (replacing_file.h): each is noted while it is
// written, so that the signal path of a program that is ending can remove it (async-signal-safe).
void temporary_file_note(const std::string& path);
void temporary_file_forget(const std::string& path);
void temporary_files_remove();

// Kills every child process still running (child_processes.h), for the signal path of a program
// that is ending (async-signal-safe). The kernel would end them once the program is gone; this
// ends them before it removes the files they may be writing.
void child_processes_end();

// Notes the current folder as the one the program was started in, and forgets it again at the end
// of a run on the memory backend (program_files.cpp).
void program_start_folder_note();
void program_start_folder_forget();

// The text the program's end writes to standard error once the terminal is restored (program.cpp).
const std::string& platform_farewell();

// The folder part of a path ("." for a bare name, "/" for a name at the root) and its last part
// ("" after a final slash) (dos.cpp).
std::string path_folder_of(const std::string& path);
std::string path_name_of(const std::string& path);

// For tests (the memory backend): from now on a read of a text file fails with this error once
// the file has given after_bytes bytes; error 0 ends it (text_files.cpp).
void text_files_fail_reads(size_t after_bytes, int error);
