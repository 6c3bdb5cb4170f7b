// The program's start and end, its standard output, the text its end leaves on standard error, and
// the file a PDF printer writes, over whichever backend is linked.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

static std::string farewell;  // for standard error once the terminal is restored

void platform_set_farewell(const std::string& text) { farewell = text; }

const std::string& platform_farewell() { return farewell; }

void stdout_write(const std::string& text) { backend_stdout(text); }

void stderr_write(const std::string& text) { backend_stderr(text); }

void stdout_clear_screen() { backend_clear_stdout(); }

void platform_start() {
    // A reader that goes away (a printer FIFO, a pipe) is a failed write, never the program's end.
    signal(SIGPIPE, SIG_IGN);
    console_reset();
    input_reset();
    farewell.clear();
    backend_start();
}

void platform_exit(int code) { backend_exit(code); }

void platform_attend_signals() { backend_attend_signals(); }

std::string printer_pdf_file_named() {
    static const char prefix[] = "pdf:";  // as KVPRIEST_PRINTER names a PDF file
    const char* setting = getenv("KVPRIEST_PRINTER");
    if (!setting || strncmp(setting, prefix, sizeof prefix - 1) != 0) return "";
    std::string named = setting + sizeof prefix - 1;
    if (named.empty()) return "";
    std::string real = dos_real_path(named);
    return real.empty() ? named : real;
}
