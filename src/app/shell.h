// SPDX-License-Identifier: MIT
// The application shell: program entry, the menu cycle, the commands of the menu bar and the
// program's end.
#pragma once

#include "screen/desktop.h"

#include <functional>
#include <string>
#include <vector>

// The shell's state: what the main loop runs next, what the File menu is asked to do, and the
// installation's folders, found at start-up.
struct shell_state {
    int command_letter = 0;    // top-level command "I", "F", "P", "E", "T", or no_letter for none
    int menu_item_letter = 0;  // item letter chosen in an open menu, or preset by a shortcut
    file_action pending_file_action = file_action::none;  // a shortcut's File command still to carry out
    bool quit_requested = false;                          // set by the File menu's Exit: the main loop ends
    bool menu_click_pending = false;  // a name field of the editor was left by a click on the menu bar,
                                      // which the editor answers next
    std::string drive_prefix;         // the start-up drive's prefix of every full path
    std::string start_dir;            // full path of the directory the program was started in
    std::string database_path;        // full path of the spell database file
    std::string index_dir;            // full path of SPECIALT, with a trailing separator
    bool start_dir_recorded = false;  // once start_dir holds the start-up directory
};
extern shell_state shell;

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
// An item of a pull-down menu: its row in the items' window, its text with "~" before the red
// letter, and whether it can be chosen now (else it is all dark grey).
struct menu_item {
    int row;
    const char* text;
    bool enabled = true;
};
// A pull-down menu (or the Info box) as the menu runner opens, runs and closes it.
struct pull_down_menu {
    hint_line hint;    // what row 25 shows while it is open
    int title_column;  // its title on the menu bar
    const char* title;
    int left, top, right, bottom;          // its frame
    std::vector<int> separator_rows = {};  // rows of the frame's window that separators cross
    int items_left = 0, items_top = 0;     // the items' window (none: the frame's inside)
    int items_right = 0, items_bottom = 0;
    std::vector<menu_item> items = {};           // drawn in the items' window
    std::function<void()> draw = {};             // draws what the items do not say (check marks, the Info text)
    menu_clicks clicks = {};                     // the item rows and the menu's own span of the menu bar
    bool takes_file_actions = false;             // a pending file action ends its wait (the File menu)
    bool pointer_hidden_while_choosing = false;  // the choice acts with the pointer hidden, in black
    // Acts on an item letter (upper case) chosen by key or click; true when the menu closes.
    // Esc closes every menu; the second byte of an extended key is read and ignored.
    std::function<bool(int letter)> choose = {};
};
// Opens the menu (title on light green, hint on row 25, frame, separators, items), takes its
// choices until one closes it, and restores the title, the screen under it and the key bar.
void run_pull_down_menu(const pull_down_menu& menu);
// The menu_item_letter of a click: an item row within the text window's columns gives its
// letter; a click on the menu bar outside the menu's own span gives Esc and leaves the title
// clicked in command_letter; any other click gives Esc outside the window (not on the bars), else
// no_letter.
int menu_click_letter(const menu_clicks& clicks);
// A menu item letter as the menus compare it: "a" to "z" made upper case.
int upper_letter(int letter);
// Closes a name dialog opened from a menu (Save, To File): the screen under it comes back.
void close_name_dialog();

// The commands of the menu bar.
void info_box();
void type_menu();
void file_menu();
void print_menu();
// Whether the printer reports itself ready (printer_status_ready).
bool printer_ready();
