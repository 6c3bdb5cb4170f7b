// SPDX-License-Identifier: MIT
// The memory backend for tests: a scripted stream of keys and mouse reports stamped on a virtual
// clock, snapshots of the screen, captured standard output, and a program end that comes back to
// the caller with its exit code instead of ending the process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One scripted input.
struct memory_event {
    long at;      // virtual milliseconds
    int kind;     // memory_key, memory_mouse or memory_snapshot
    int key;      // memory_key: 0 to 255, or 256 + scan code
    int buttons;  // memory_mouse: buttons held after the report
    int column;   // memory_mouse: 1-based cell
    int row;
    std::string label;             // memory_snapshot: its name
    std::function<void()> action;  // memory_action: what the test does at that moment
};

constexpr int memory_key = 1;
constexpr int memory_mouse = 2;
constexpr int memory_snapshot = 3;
constexpr int memory_action = 4;  // the test changes the world (files, say) while the program waits
constexpr int memory_paste = 5;   // a bracketed paste of the text in label

// The screen at one moment: 2,000 cells (character low byte, attribute high byte) and the cursor.
struct screen_snapshot {
    std::string label;
    long at = 0;
    std::vector<int> cells;  // row-major, 80 per row
    int cursor_column = 0;   // absolute, 1-based
    int cursor_row = 0;
    int cursor_shape = 0;
    int char_at(int column, int row) const { return cells[(row - 1) * 80 + column - 1] & 0xFF; }
    int attr_at(int column, int row) const { return cells[(row - 1) * 80 + column - 1] >> 8; }
    // The characters of one row from column first to last, as a byte string.
    std::string text(int row, int first = 1, int last = 80) const;
};

// How a run went.
struct memory_run {
    bool exited = false;                     // the program ended through its exit service
    int exit_code = -1;                      // its code when it did
    std::vector<screen_snapshot> snapshots;  // scripted ones, then the final screen
    std::string standard_output;
    std::string standard_error;
    long clock = 0;  // virtual time at the end
    int bells = 0;
    std::string printer_bytes;  // everything sent to the printer
    int printer_runs = 0;       // print streams opened
};

// The printer of the next run: its status byte and whether its stream fails. Back to a ready
// printer (0x90) that works after every run.
void memory_printer_setup(int status, bool stream_fails);
// The next run prints through the platform's printer code (KVPRIEST_PRINTER) instead.
void memory_printer_use_real(bool real);
// From now on every read of a text file fails with this error (a positive errno) once the file has
// given after_bytes bytes, as on a disk that fails; error 0 ends it, and so does the end of a run.
void memory_fail_file_reads(size_t after_bytes, int error);

// Runs a program entry on the memory backend with this script; with mouse false no driver
// answers. The run ends when the program exits or when it waits with the script exhausted.
memory_run memory_run_program(void (*program)(), const std::vector<memory_event>& script, bool mouse = true);

// The screen as it is now (for tests that drive the screen code directly).
screen_snapshot memory_take_snapshot(const std::string& label);
// Attaches a script without running a program (for such tests); without one, waits only let
// virtual time pass.
void memory_backend_attach(const std::vector<memory_event>& script, bool mouse = true);
void memory_backend_detach();
