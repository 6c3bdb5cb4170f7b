// SPDX-License-Identifier: MIT
// The PC services the program is written against: an 80x25 colour text console, a keyboard that
// yields DOS key codes, an interrupt-33h style mouse driver, DOS file and directory calls, pauses
// and program exit. Two backends stand behind these functions: the real terminal and an in-memory
// one for tests (memory_backend.h). Nothing here knows about menus, spells or profiles.
//
// How a call reports a failure: a function that can fail returns 0 (or what it opened: a handle,
// a count, never negative) when it worked, and the negative errno value of the call that failed
// when it did not (-ENOENT, -EACCES, -EIO ...), so that the reason travels with the result up to
// the message that shows it; errno is left at the same value. Where no system call failed, the
// errno value that says it best stands in (-EISDIR for a folder given as a file). The few
// functions that answer a question (bool), give a text ("" for none) or a status byte (the
// printer's) say so where they are declared.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---- Console: the cell model ----------------------------------------------------------------

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// Clears all console state to that of a fresh start: blank screen, whole-screen window,
// light grey on black, cursor off, line_wrap on.
void console_reset();
// Sets the text window (absolute, 1-based, edges included); an invalid rectangle is ignored.
void console_window(int left, int top, int right, int bottom);
// The current text window's edges.
void console_get_window(int& left, int& top, int& right, int& bottom);
// Moves the cursor to a window-relative position; a position outside the window is ignored.
void console_goto(int column, int row);
// The cursor's window-relative position.
int console_cursor_column();
int console_cursor_row();
void console_text_colour(int foreground);
// Sets the background; a value above 7 counts by its low three bits.
void console_background(int background);
// Sets the whole attribute byte (background x 16 + foreground).
void console_attribute(int attribute);
int console_get_attribute();
// Writes one byte at the cursor under the console rules (7, 8, 10, 13, wrap, scroll).
void console_put(unsigned char byte);
void console_write(const std::string& text);
// Writes every byte as its glyph, control bytes too (names from the disk are shown, never acted on).
void console_write_glyphs(const std::string& text);
// Fills the window with blanks in the current attribute and puts the cursor at (1, 1).
void console_clear();
// With line wrap on, writing past the window's right edge moves the cursor down a row; off, it
// stays on the row (back at the window's left edge).
void console_set_line_wrap(bool on);
// Copies a rectangle (absolute cells) as character and attribute bytes, row by row.
void console_save(int left, int top, int right, int bottom, std::vector<unsigned char>& buffer);
void console_restore(int left, int top, int right, int bottom, const std::vector<unsigned char>& buffer);
// Cursor shapes.
constexpr int cursor_off = 0;
constexpr int cursor_underline = 1;  // the normal cursor
void console_cursor_shape(int shape);
// Shows the screen at once, for work that runs a while without testing for keys.
void console_present();
// Switches the display into 80x25 colour text mode (the full-screen mode on a terminal).
void console_text_mode();
// One cell of the screen (absolute, 1-based): character in the low byte, attribute in the high.
int console_cell(int column, int row);
// Number of bells sounded since the last reset.
int console_bell_count();
// The cursor's shape and its absolute screen position (for the display and for tests).
int console_get_cursor_shape();
int console_cursor_absolute_column();
int console_cursor_absolute_row();

// ---- Keyboard ------------------------------------------------------------------------------

// Key waiting? Answers at once when a key is decoded, else waits briefly for input.
bool key_waiting();
// Reads one key byte, waiting for it; an extended key is 0 followed by its scan code.
int read_key();
// Drops waiting keys and pending key bytes; mouse reports are kept.
void drop_waiting_keys();

// Bracketed paste. While accepted (a name field is open), pasted text is kept for the field;
// a paste at any other time is dropped whole, never taken for keys.
void paste_accept(bool accept);
// Whether pasted text is waiting to be taken.
bool paste_waiting();
// Takes the pasted text that is waiting (empty when none).
std::string paste_take();

// ---- Time ----------------------------------------------------------------------------------

// Waits this many milliseconds while input goes on being collected.
void pause_ms(int milliseconds);
// Milliseconds on the platform's clock (the virtual one on the memory backend).
long platform_clock_ms();
// The real monotonic clock in milliseconds, whatever the backend: the time of stall limits and
// deadlines. Async-signal-safe.
long monotonic_clock_ms();

// ---- Mouse driver --------------------------------------------------------------------------

// The driver's grid in text mode: 640 x 200 pixels, 8 to a character cell each way.
constexpr int mouse_grid_width = 640;
constexpr int mouse_grid_height = 200;
constexpr int mouse_cell_pixels = 8;

// The driver's services, by their AX number.
constexpr int mouse_service_reset = 0;
constexpr int mouse_service_show = 1;
constexpr int mouse_service_hide = 2;
constexpr int mouse_service_status = 3;  // position and buttons
constexpr int mouse_service_set_position = 4;
constexpr int mouse_service_press_info = 5;
constexpr int mouse_service_release_info = 6;
constexpr int mouse_service_horizontal_limits = 7;
constexpr int mouse_service_vertical_limits = 8;
// One request to the mouse driver, registers in and out as the DOS driver has them.
void mouse_driver(int& ax, int& bx, int& cx, int& dx);
// The driver's pointer visibility counter (the pointer shows only at 0).
int mouse_visibility_counter();

// ---- DOS services --------------------------------------------------------------------------

// The longest stem of a DOS file name (the name before its extension).
constexpr int dos_stem_length = 8;

// The drive prefix that begins every full path.
std::string dos_drive_prefix();
// The current directory without the drive prefix (empty at the root).
std::string dos_current_directory();
// Changes the current directory (letter case ignored where the name is not found as written);
// 0, or a negative errno.
int dos_change_directory(const std::string& path);

// The attribute of a directory in a search, and the one that asks for directories too.
constexpr int dos_attribute_directory = 16;

// The real path of an existing file or folder (links and "." and ".." resolved; letter case
// resolved where the name is not found as written), or "" where there is none.
std::string dos_real_path(const std::string& path);
// Whether a folder can be listed (its entries read), not only entered.
bool dos_folder_listable(const std::string& path);

// A directory entry found by a search.
struct dos_found_entry {
    std::string name;  // the name as stored
    int attribute;     // 16 for a directory, 0 for a file
    long size;         // bytes, 0 for a directory
};
// Starts a search with a DOS pattern ("*.*", "*.KVP"); with the directory attribute (16)
// directories are returned as well. 0 with the first entry, -ENOENT when nothing matches (or the
// negative errno of a folder that cannot be read).
int dos_find_first(const std::string& pattern, int attribute, dos_found_entry& entry);
// Next entry of the running search; 0, or -ENOENT after the last.
int dos_find_next(dos_found_entry& entry);
// The whole search at once, in the same order, for lists that need no sizes: every size is 0 (a
// file's attributes are read only where the folder does not tell its type). 0, or a negative
// errno when the folder cannot be read; the running search is left as it was.
int dos_find_all(const std::string& pattern, int attribute, std::vector<dos_found_entry>& entries);

// Text-mode files: writing turns each line feed into 13 10; reading drops every 13 and ends the
// data at the first 26. Handles are small non-negative integers; a failed open gives a negative
// errno (-EISDIR for a folder, -EINVAL for another file that is no regular file: a FIFO, a
// device; they are refused, so that nothing can hang the program).
int text_open_read(const std::string& path);
// The same, where the file may be a stream that is read once, as it comes: "-" for standard
// input, a pipe or a FIFO (the command line of kvpriest-index); a regular file opens as above,
// a device, a socket or a folder is refused. A FIFO's open waits for its writer.
int text_open_stream(const std::string& path);
// Whether a path names a stream (text_open_stream): "-", or an existing FIFO.
bool text_path_is_stream(const std::string& path);
// Reads all of what text_open_stream would read, as raw bytes, for a reader that needs the data
// more than once: 0, or a negative errno (-EFBIG past limit bytes; bytes is then empty).
int stream_read_all(const std::string& path, std::string& bytes, size_t limit);
// Opens bytes in memory as a text file to read, read by the same code as a file on the disk (for
// tests and fuzzing): the bytes must stay as they are until the handle is closed.
int text_open_bytes(std::string_view bytes);
int text_open_write(const std::string& path);
// Opens a file that replaces path only once it is complete (a replacing_file, replacing_file.h):
// the text goes to a temporary file beside it, which text_close renames over path when every
// write succeeded, and removes otherwise, so that an earlier file of that name survives a failed
// write.
int text_open_replace(const std::string& path);
// What a read gives at the end of the data (a Ctrl-Z or the file's end): no line, and no failure.
constexpr int text_end_of_data = 1;
// Reads a line of at most limit characters, its line feed included; 0, text_end_of_data, or the
// negative errno of a failed read (the data then ends there too).
int text_read_line(int handle, std::string& line, int limit);
// The same, without copying where it can: the line is valid until the next read of the file.
int text_read_line_view(int handle, std::string_view& line, int limit);
// The same, and whether the line holds word (a text without line feeds, 13s or 26s), looked for
// in the same pass over the bytes that finds the line's end.
int text_read_line_view(int handle, std::string_view& line, int limit, std::string_view word, bool& holds_word);
// A line read in place, and whether it holds the word looked for.
struct text_line {
    std::string_view text;
    bool holds_word;
};
// Reads up to `most` (at least 1) lines at once, each as text_read_line_view reads it, into
// lines (all valid until the next read of the file): the number read, 0 at the end of the data,
// or the negative errno of a failed read (which comes only once the lines before it are out).
int text_read_lines(int handle, text_line* lines, int most, int limit, std::string_view word);
// Writes text; 0, or the negative errno of the first write that failed.
int text_write(int handle, std::string_view text);
// Writes bytes as they are, line feeds included (a text that carries its own line ends).
int text_write_raw(int handle, std::string_view bytes);
// Closes the file; 0, or the negative errno of a write that failed at any time or on closing (a
// replacing write then leaves the earlier file untouched).
int text_close(int handle);
// The path with letter case resolved against the disk where the name is not found as written.
std::string dos_resolve_path(const std::string& path);
// How long descriptor_write_all waits for a descriptor that takes nothing.
struct write_limits {
    int stall_ms = -1;      // gives up when no byte was taken for this long (-1: waits as long as it takes)
    long deadline_ms = -1;  // gives up at this time of monotonic_clock_ms() (-1: none)
    int busy_pause_ms = 0;  // a descriptor that was waited for and took nothing is tried again after this pause
};
// Writes every byte to a descriptor (a short write is carried on, an interrupted one retried, one
// left non-blocking by whoever opened it is waited for in poll(), never spun on), within the
// limits; 0, or the negative errno of the write that failed (-ETIMEDOUT when a limit ran out).
// Async-signal-safe.
int descriptor_write_all(int fd, const char* bytes, size_t count, const write_limits& limits = write_limits());

// Start-up messages: clears the screen (only where standard output is a terminal).
void stdout_clear_screen();
void stdout_write(const std::string& text);
void stderr_write(const std::string& text);

// ---- Printer ------------------------------------------------------------------------------

// The printer's status as the BIOS reports it for the first parallel port: a status byte, of which
// printer_status_ready (selected and not busy with nothing wrong) is the one in which the printer
// is ready.
constexpr int printer_status_ready = 0x90;
int printer_status();
// Opens the printer stream for one print run; 0, or a negative errno.
int printer_open();
// Sends bytes to the printer exactly as given; 0, or a negative errno after a failure.
int printer_write(const char* bytes, size_t count);
// Ends the print run; 0 when every byte reached the printer (or its spooler), else a negative
// errno.
int printer_close();

// ---- Program -------------------------------------------------------------------------------

// Prepares the platform at program start: the backend's input and output, signal handling.
void platform_start();
// Ends the program with an exit code, leaving the terminal as it was found. A display that takes
// nothing (its reader stopped) is given up after half a second, and the program ends all the same.
[[noreturn]] void platform_exit(int code);
// For long work that neither tests for keys nor pauses (an index run): does at once what a
// continue or a change of the window's size asks of the screen. After a continue (or a stop that
// did not happen) the terminal is taken back and the screen drawn again; a window that changed
// size gets the screen or the notice that fits it. The stop itself and the signals that end the
// program act in their handlers, whatever the program is doing. Without such news the call reads
// two flags and returns (no system call, nothing drawn): call it for each database line or each
// chunk written, at least every few milliseconds of work, for a continue to be answered as
// promptly as at the desktop.
void platform_attend_signals();
// The text that goes to standard error when the program ends, after the terminal is restored
// (however it ends, short of a signal); replaces the text set before. Empty: nothing.
void platform_set_farewell(const std::string& text);

// For a program without a terminal (kvpriest-index): every signal that would end it removes the
// temporary files of replacing writes first, then ends the program as that signal does (a shell
// sees 128 plus its number). A signal that was ignored when the program started stays ignored.
void platform_start_without_terminal();

// The folder of the running program's executable (links resolved), or "" where it cannot be
// known; and the first of the paths given relative to it that names an existing file, as a full
// path ("" when none does). The installation's other files are found this way.
std::string program_folder();
std::string program_relative_file(std::initializer_list<const char*> candidates);
// For tests: the program as if its executable lay in this folder ("" gives back the real one).
void program_folder_for_tests(const std::string& folder);
// The folder the program was started in (noted by platform_start and
// platform_start_without_terminal; the current folder before that), whichever folder it has
// changed into since; and a path the user gave, relative to that folder (an absolute path, or "",
// as it is).
std::string program_start_folder();
std::string program_start_relative(const std::string& path);
