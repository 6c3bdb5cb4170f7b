// Chooses between the terminal and the memory backend for every hook, and holds the program's
// start, exit and standard output services.
#include "platform/platform.h"
#include "platform/platform_internal.h"

// Routes each service to the memory or the terminal side by asking memory_active() anew on every
// call, so nothing is remembered here between calls. Services that concern only a real display or
// its keys, such as presenting, entering text mode and dropping partial keys, do nothing while
// memory is active.
void backend_pump(int wait_ms) {
    if (memory_active()) memory_pump(wait_ms);
    else terminal_pump(wait_ms);
}

long backend_now_ms() { return memory_active() ? memory_now_ms() : terminal_now_ms(); }

void backend_present() {
    if (!memory_active()) terminal_present();
}

void backend_enter_text_mode() {
    if (!memory_active()) terminal_enter_text_mode();
}

bool backend_mouse_attached() { return memory_active() ? memory_mouse_attached() : terminal_mouse_attached(); }

void backend_bell() {
    if (memory_active()) memory_bell();
    else terminal_bell();
}

void backend_drop_partial_keys() {
    if (!memory_active()) terminal_drop_partial_keys();
}

void stdout_write(const std::string& text) {
    if (memory_active()) memory_stdout(text);
    else backend_stdout(text);
}

void stderr_write(const std::string& text) {
    if (memory_active()) memory_stderr(text);
    else backend_stderr(text);
}

// The cursor-home and erase sequences go out only to a terminal, so redirected output does not
// receive them.
void stdout_clear_screen() {
    if (memory_active()) return;
    if (backend_stdout_is_terminal()) backend_stdout("\x1b[H\x1b[2J");
}

// The console and input state are reset first, so terminal_start begins from cleared state.
void platform_start() {
    console_reset();
    input_reset();
    if (!memory_active()) terminal_start();
}

void platform_exit(int code) {
    if (memory_active()) memory_exit(code);
    terminal_exit(code);
}
