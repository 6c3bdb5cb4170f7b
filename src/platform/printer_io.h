// What the printer destinations share: the stall limit, writes that wait for a slow printer
// without blocking for ever, and the test of a folder in which a file could be created.
#pragma once

#include <cstddef>
#include <string>

// The BIOS status bytes of a printer that is ready (selected, not busy, nothing wrong) and of one
// that cannot be reached (an I/O error).
constexpr int printer_status_ready = 0x90;
constexpr int printer_status_io_error = 0x08;

// The stall limit now (printer_stall_limit_ms unless a test shortened it).
int printer_stall_limit();
// Milliseconds on a clock that only goes forward.
long printer_clock_ms();

// Writes every byte to a descriptor opened without blocking. While it takes nothing the write
// waits for it with poll(); false after an error, or when it takes nothing for the stall limit.
bool printer_write_all(int fd, const char* bytes, size_t count);

// The folder part of a path ("." for a bare name) and its last part ("" after a final slash).
std::string printer_folder_of(const std::string& path);
std::string printer_name_of(const std::string& path);
// Whether this user may create a file in the folder of path (the check creates nothing).
bool printer_folder_lets_create(const std::string& path);
