// What the platform's own files share: the key and mouse queues that both backends fill, and the
// backend hooks that the common code calls. Not for use outside src/platform/.
#pragma once

#include "platform/glyphs.h"

#include <string>

// A decoded key: 0 to 255 for an ordinary key, 256 + scan code for an extended key.
constexpr int extended_key = 256;

// Queues a decoded key as its DOS bytes.
void input_push_key(int key);
// Queues a mouse report: the buttons held after it and the cell (1-based) it happened on.
void input_push_mouse(int buttons, int column, int row);
// Empties both queues and resets the driver's state (start of a run).
void input_reset();
// Drops the queued keys alone.
void input_drop_keys();
bool input_keys_queued();
bool input_mouse_queued();

// The backend hooks, dispatched to the terminal or the memory backend.
// Collects input; waits up to wait_ms when nothing arrives at once.
void backend_pump(int wait_ms);
// Milliseconds on the backend's clock.
long backend_now_ms();
// Writes what changed on screen to the display.
void backend_present();
// Enters full-screen text mode.
void backend_enter_text_mode();
// Whether a mouse driver answers.
bool backend_mouse_attached();
void backend_bell();
// Drops a half-received key sequence.
void backend_drop_partial_keys();
void backend_stdout(const std::string& text);
void backend_stderr(const std::string& text);
bool backend_stdout_is_terminal();
[[noreturn]] void backend_exit(int code);

// Terminal backend entry points (terminal.cpp).
void terminal_start();
void terminal_pump(int wait_ms);
long terminal_now_ms();
void terminal_present();
void terminal_enter_text_mode();
bool terminal_mouse_attached();
void terminal_bell();
void terminal_drop_partial_keys();
[[noreturn]] void terminal_exit(int code);

// Memory backend entry points (memory_backend.cpp).
bool memory_active();
void memory_pump(int wait_ms);
long memory_now_ms();
void memory_bell();
bool memory_mouse_attached();
void memory_stdout(const std::string& text);
void memory_stderr(const std::string& text);
[[noreturn]] void memory_exit(int code);

// The BIOS status byte from a parallel port's status lines, and from a USB printer's class
// status (printer.cpp).
int bios_status_from_parallel(int raw);
int bios_status_from_usb(int raw);

// The memory backend's printer (memory_backend.cpp); captured unless a test asks for the real one.
bool memory_printer_captured();
int memory_printer_status();
int memory_printer_open();
int memory_printer_write(const char* bytes, size_t count);
int memory_printer_close();

// Whether any cell or the cursor changed since the last call (console.cpp): a display with
// nothing new to show does no work.
bool console_take_changes();

