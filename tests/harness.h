// SPDX-License-Identifier: MIT
// Test helpers: scripts of keys and clicks for the memory backend, a throw-away installation
// folder, and whole-program runs.
#pragma once

#include "platform/colours.h"
#include "platform/memory/memory_backend.h"

#include <functional>
#include <string>
#include <vector>

// The attributes the screen is mostly drawn in, by their colours.
constexpr int black_on_light_grey = attribute_of(colour_light_grey, colour_black);
constexpr int red_on_light_grey = attribute_of(colour_light_grey, colour_red);
constexpr int blue_on_light_grey = attribute_of(colour_light_grey, colour_blue);
constexpr int dark_grey_on_light_grey = attribute_of(colour_light_grey, colour_dark_grey);
constexpr int yellow_on_blue = attribute_of(colour_blue, colour_yellow);
constexpr int white_on_blue = attribute_of(colour_blue, colour_white);
constexpr int red_on_green = attribute_of(colour_green, colour_red);
constexpr int white_on_green = attribute_of(colour_green, colour_white);
constexpr int black_on_cyan = attribute_of(colour_cyan, colour_black);
constexpr int light_grey_on_black = attribute_of(colour_black, colour_light_grey);

// An extended key in a script and in the decoder's output: this plus its scan code.
constexpr int extended_key_base = 256;

// Keys the program has no name for, as tests type them.
constexpr int key_ctrl_a = 1;
constexpr int scan_alt_enter = 28;  // Alt+Enter
constexpr int scan_alt_m = 50;
constexpr int scan_f4 = 62;
constexpr int scan_f5 = 63;
constexpr int scan_f6 = 64;

// The background and the foreground colour of an attribute byte, as attribute_of composes it.
constexpr int background_of(int attribute) { return attribute >> 4; }
constexpr int foreground_of(int attribute) { return attribute & 15; }

// A byte as a text of its own: a key below 256 that a script types ("dune" + byte_text(key_enter)), a
// glyph that a row shows.
std::string byte_text(int byte);

// Script builders; times in virtual milliseconds.
memory_event key_at(long at, int key);
memory_event ext_at(long at, int scan_code);
memory_event mouse_at(long at, int buttons, int column, int row);
memory_event snap_at(long at, const std::string& label);
// A bracketed paste of the text.
memory_event paste_at(long at, const std::string& text);
// Something the test does at that moment, once the program waits with all earlier input taken.
memory_event action_at(long at, std::function<void()> action);
// A press of the left (or given) buttons and its release at one moment, as one read brings them.
void add_click(std::vector<memory_event>& script, long at, int column, int row, int buttons = 1);
// Typed text, one key every 10 ms from at.
void add_text(std::vector<memory_event>& script, long at, const std::string& text);

// A fresh installation folder (DATA with the template database, SPECIALT, KORVALEN) under a
// temporary directory; removed with the object.
struct temp_installation {
    std::string root;
    explicit temp_installation(bool data = true, bool database = true, bool specialt = true, bool korvalen = true);
    ~temp_installation();
    // Replaces the spell database with these bytes, or with a fixture file's.
    void set_database(const std::string& bytes) const;
    void use_fixture_database(const std::string& fixture) const;
    std::string specialt() const { return root + "/SPECIALT"; }
};

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);
// The bytes of a fixture file under tests/fixtures.
std::string fixture_bytes(const std::string& name);
// A spell line in the database's columns: prefix, name from column 4, the marker in column 35,
// the sphere field from 37, the tail from 48; with its line feed.
std::string database_entry(const std::string& name, const std::string& spheres, const std::string& tail = "   ",
                           char marker = ' ');

// Runs the whole program from a directory and comes back to the test's own directory.
memory_run run_in(const std::string& dir, const std::vector<memory_event>& script, bool mouse = true);

// Runs the whole program with files limited to max_bytes, so that any longer write fails.
memory_run run_with_file_size_limit(const std::string& dir, const std::vector<memory_event>& script, long max_bytes);

// ---- Probes of a snapshot: which window is on screen ----
// Each window by its frame's top-left and bottom-right corners: open when both are there,
// closed when neither is.
bool info_box_open(const screen_snapshot& s);
bool info_box_closed(const screen_snapshot& s);
bool file_menu_open(const screen_snapshot& s);
bool file_menu_closed(const screen_snapshot& s);
bool print_menu_open(const screen_snapshot& s);
bool print_menu_closed(const screen_snapshot& s);
bool type_menu_open(const screen_snapshot& s);
bool type_menu_closed(const screen_snapshot& s);
bool open_dialog_open(const screen_snapshot& s);
bool open_dialog_closed(const screen_snapshot& s);
bool save_dialog_open(const screen_snapshot& s);
bool save_dialog_closed(const screen_snapshot& s);
bool file_name_dialog_open(const screen_snapshot& s);  // the Print menu's To File dialog
bool file_name_dialog_closed(const screen_snapshot& s);
bool sphere_window_open(const screen_snapshot& s);
// The desktop's shade in a cell: nothing is drawn there.
bool desktop_shows_at(const screen_snapshot& s, int column, int row);

// ---- Scripts of whole commands ----
// Edits a class from at: Alt+E, then marks by key ('v' stands for Down, any other character is
// typed as it is), Tab, the name and Enter, Esc. Returns the time after it.
long add_class(std::vector<memory_event>& script, long at, const std::string& marks, const std::string& name);
// The same as a script of its own.
std::vector<memory_event> class_script(long at, const std::string& marks, const std::string& name);
// The class profile's access per sphere, in sphere order: 0 none, 1 minor, 2 major.
std::vector<int> sphere_levels();
// The Sand Caller class of the example database, major Earth and minor Fire, named as given
// ("" leaves it unnamed). Returns the time after it.
long add_sand_caller(std::vector<memory_event>& script, long at, const std::string& name = "Sand Caller");
// Opens the Type menu and chooses the item of this letter. Returns the time after it.
long add_type_option(std::vector<memory_event>& script, long at, int letter);
// Opens the Print menu and chooses the item of this letter. Returns the time after it.
long add_print(std::vector<memory_event>& script, long at, int letter);

// Runs a check as an unprivileged user (root can write anything, so read-only files only show
// their effect to another user): in a child process that takes the uid and gid of "nobody" when
// the test runs as root, after giving that user the folder given; the check starts in that folder
// (the caller's own may be closed to the user). Returns 0 when the check held, 1 when it did not,
// and unprivileged_skip where no such user can be had.
constexpr int unprivileged_skip = 77;
int as_unprivileged_user(const std::string& folder, const std::function<bool()>& check);

// The snapshot of a run with this label. A label written in the call takes the first form, with
// no temporary string, which newer compilers would warn of as a possibly dangling reference.
const screen_snapshot& shot(const memory_run& run, const char* label);
const screen_snapshot& shot(const memory_run& run, const std::string& label);
// The cell of a snapshot as text for messages: character and attribute.
std::string describe_cell(const screen_snapshot& s, int column, int row);
