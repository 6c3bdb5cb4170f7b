// SPDX-License-Identifier: MIT
// The program's start and end, its standard output and the text its end leaves on standard error,
// over whichever backend is linked.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <csignal>

static std::string farewell;  // for standard error once the terminal is restored

// Set with every signal held back, so that a signal handler that writes the text finds it whole.
void platform_set_farewell(const std::string& text) {
    std::string replaced = text;
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    farewell.swap(replaced);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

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
    platform_set_farewell("");
    backend_start();
}

void platform_exit(int code) { backend_exit(code); }

void platform_attend_signals() { backend_attend_signals(); }
