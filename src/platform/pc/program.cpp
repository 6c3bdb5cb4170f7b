// SPDX-License-Identifier: MIT
// The program's start and end, its standard output and the text its end leaves on standard error,
// over whichever backend is linked.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <csignal>

static std::string farewell;  // for standard error once the terminal is restored

void platform_set_farewell(const std::string& text) { farewell = text; }

const std::string& platform_farewell() { return farewell; }

void stdout_write(const std::string& text) { backend_stdout(text); }

void stderr_write(const std::string& text) { backend_stderr(text); }

void stdout_clear_screen() { backend_clear_stdout(); }

void platform_start() {
    // A reader that goes away (a printer FIFO, a pipe) is a failed write, never the program's end.
    signal(SIGPIPE, SIG_IGN);
    program_start_folder_note();
    console_reset();
    input_reset();
    farewell.clear();
    backend_start();
}

void platform_exit(int code) { backend_exit(code); }

void platform_attend_signals() { backend_attend_signals(); }
