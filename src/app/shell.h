// SPDX-License-Identifier: MIT
// The application shell: program entry, the menu cycle, the commands of the menu bar and the
// program's end.
#pragma once

#include "screen/desktop.h"

#include <string>

// The commands' state: what the main loop runs next and what the File menu is asked to do.
extern int command_letter;               // top-level command "I", "F", "P", "E", "T", or no_letter for none
extern int menu_item_letter;             // item letter chosen in an open menu, or preset by a shortcut
extern file_action pending_file_action;  // a shortcut's File command still to carry out
extern bool quit_requested;              // set by the File menu's Exit: the main loop ends

// The installation's folders, found at start-up.
extern std::string drive_prefix;   // the start-up drive's prefix of every full path
extern std::string start_dir;      // full path of the directory the program was started in
extern std::string database_path;  // full path of the spell database file
extern std::string index_dir;      // full path of SPECIALT, with a trailing separator
extern bool start_dir_recorded;    // once start_dir holds the start-up directory

// The profile named on the command line, read before the screen starts; start-up loads it as
// the Open dialog would. Not reset with the rest of the state: it is the program's input.
struct start_profile {
    bool given = false;
    std::string real_path;  // the file, links resolved
    std::string class_name, sphere_code;
};
extern start_profile starting_profile;

// Gives the state of every layer its start-up value: the pointer, the screen stack, the class
// profile and its folder, the layout options, the commands and the folders.
void reset_shell_state();
// Takes a command chosen inside a dialog or the editor for the main loop: its letter, and for a
// file shortcut the File menu's item letter and pending action.
void take_command(const bar_choice& choice);
// The letter of a click on the menu bar or the key bar (key_bar_click); a key bar label also
// presets its file shortcut.
int bar_click_letter();

// The whole program: start-up checks, the desktop, the main loop, the normal end.
void kvpriest_main();
// Ends the program with an exit code: start-up directory back, screen reset. Never returns.
[[noreturn]] void end_program(int code);
// The menu cycle: title on light green, hint on row 25; the caller opens its frame.
void open_menu_cycle(hint_line hint, int title_column, const char* title);
// Shows the pointer and empties the keyboard buffer before a menu's loop.
void start_menu_loop();
// Restores the title, the screen under the menu and the key bar.
void close_menu_cycle(int title_column, const char* title);
// A row of a menu that a click chooses: its pointer row and the letter it stands for.
struct menu_item_row {
    int y;
    int letter;
};
// How a menu sorts clicks: its item rows, and the span of the menu bar around its own title
// (pointer x, edges included) where a click does nothing.
struct menu_clicks {
    const menu_item_row* items;
    int item_count;
    int own_title_first_x;
    int own_title_last_x;
};
// The menu_item_letter of a click: an item row within the text window's columns gives its
// letter; a click on the menu bar outside the menu's own span gives Esc and leaves the title
// clicked in command_letter; any other click gives Esc outside the window (not on the bars), else
// no_letter.
int menu_click_letter(const menu_clicks& clicks);
// A menu item letter as the menus compare it: "a" to "z" made upper case.
int upper_letter(int letter);
// Closes a name dialog opened from a menu (Save, To File): the screen under it comes back. A
// click on the menu bar that ended its name field is answered by the main loop; the sphere
// editor must not take it for a click of its own later.
void close_name_dialog();

// The commands of the menu bar.
void info_box();
void type_menu();
void file_menu();
void print_menu();
// Whether the printer reports itself ready (printer_status_ready).
bool printer_ready();
