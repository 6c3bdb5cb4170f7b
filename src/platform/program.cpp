// The program's start and end and its standard output, over whichever backend is linked.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <csignal>

void stdout_write(const std::string& text) { backend_stdout(text); }

void stderr_write(const std::string& text) { backend_stderr(text); }

void stdout_clear_screen() { backend_clear_stdout(); }

void platform_start() {
    // A reader that goes away (a printer FIFO, a pipe) is a failed write, never the program's end.
    signal(SIGPIPE, SIG_IGN);
    console_reset();
    input_reset();
    backend_start();
}

void platform_exit(int code) { backend_exit(code); }
