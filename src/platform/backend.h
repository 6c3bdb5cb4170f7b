// SPDX-License-Identifier: MIT
// What a backend gives the platform's common code: the display, the input pump, the clock,
// standard output, the printer stream and the program's end. The terminal backend (terminal/) and
// the memory backend for tests (memory/) each define all of these; a program links exactly one.
#pragma once

#include <string>

// Prepares the backend at program start (after the console and the input queues are reset).
void backend_start();
// A wait for backend_pump that ends only when input comes (or a signal, or the backend's own
// deadline such as the Esc delay).
constexpr int backend_wait_forever = -1;
// Collects input into the key and mouse queues; waits up to wait_ms when nothing arrives at once
// (backend_wait_forever: until something arrives).
void backend_pump(int wait_ms);
// Milliseconds on the backend's clock.
long backend_now_ms();
// Writes what changed on screen to the display.
void backend_present();
// Does what the signal handlers noted (a continue, a stop that did not happen, a new window size)
// without waiting for input, and shows the screen then; nothing when they noted nothing.
void backend_attend_signals();
// Enters full-screen text mode.
void backend_enter_text_mode();
// Whether a mouse driver answers.
bool backend_mouse_attached();
void backend_bell();
// Drops a half-received key sequence.
void backend_drop_partial_keys();
void backend_stdout(const std::string& text);
void backend_stderr(const std::string& text);
// Clears the screen before a start-up message, where standard output is one.
void backend_clear_stdout();
// Ends the program with an exit code, leaving the terminal as it was found.
[[noreturn]] void backend_exit(int code);

// The printer services of platform.h (printer_status, printer_open, printer_write,
// printer_close) are defined beside each backend: the real program links the printer
// destinations' (printer/printer_services.cpp), the memory backend captures the bytes.
