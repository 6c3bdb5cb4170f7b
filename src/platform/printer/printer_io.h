// SPDX-License-Identifier: MIT
// What the printer destinations share: the stall limit, writes that wait for a slow printer
// without blocking for ever, the words for a failed write, and the test of a folder in which a
// file could be created.
#pragma once

#include <cstddef>
#include <string>

// The BIOS status byte of a printer that cannot be reached (an I/O error); the ready one is
// printer_status_ready (platform.h).
constexpr int printer_status_io_error = 0x08;

// The stall limit now (printer_stall_limit_ms unless a test shortened it).
int printer_stall_limit();

// Writes every byte to a descriptor opened without blocking. While it takes nothing the write
// waits for it with poll(); 0, or a negative errno after an error (-ETIMEDOUT when it took
// nothing for the stall limit).
int printer_write_all(int fd, const char* bytes, size_t count);
// The stall limit in words: "10 s" ("200 ms" for a test's shorter one).
std::string printer_stall_words();
// A failed printer write in words: "no progress for 10 s", "the reader went away", or the
// system's text for the error (error: a positive errno).
std::string printer_failure_words(int error);

// Whether this user may create a file in the folder of path (the check creates nothing): 0, or a
// negative errno (-ENOENT for a missing folder, -ENOTDIR, -EACCES; -EISDIR when path names no
// file but a folder).
int printer_folder_lets_create(const std::string& path);
// The words for a folder check that failed: "its folder /x does not exist", "no file can be
// created in /x: Permission denied".
std::string printer_folder_problem(const std::string& path, int error);
