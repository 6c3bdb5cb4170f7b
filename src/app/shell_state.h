// The program's global state, every variable declared once here and grouped by the part of the
// program that owns its meaning. reset_shell_state gives each its start-up value.
#pragma once

#include <string>

// ---- Shell: main loop and commands ----
extern int mouse_present;        // 1 when the mouse driver answered at start-up
extern int pointer_buttons;      // button state after a wait that ended with a click, else 0
extern int command_letter;       // top-level command "I", "F", "P", "E", "T", or 255 for none
extern int menu_item_letter;     // item letter chosen in an open menu, or preset by a shortcut
extern int pending_file_action;  // a file_action_ value: a shortcut's File command to carry out
extern int last_key;             // key code last read by a dialog loop or a wait for a key
extern int quit_requested;       // set by the File menu's Exit: the main loop ends

// ---- Pointer: last position read ----
extern int pointer_x;  // pixels of the 640x200 grid, 8 per cell column
extern int pointer_y;  // pixels of the 640x200 grid, 8 per cell row

// ---- Class profile ----
extern std::string class_name;     // the class name, at most 254 characters
extern std::string sphere_code;    // sphere letters: upper case major, lower case minor access
extern int sphere_flags[5];        // Air, Earth, Fire, Water, Cosmos: 0 none, 1 minor, 2 major
extern int class_unnamed;          // 1 while the class has no name
extern int sphere_window_pending;  // 1 until the sphere window has been drawn
extern int menu_click_pending;     // a name field was left by a click on the menu bar
extern int editor_done;            // the sphere editor is to end

// ---- Layout options (Type menu) ----
extern int layout_document;     // 1 Document, 0 ASCII Text
extern int layout_two_columns;  // 1 two columns, 0 one column
extern int layout_underline;    // 1 underline lines printed, 0 not

// ---- Screen stack ----
extern int screen_depth;  // saved screen areas on the stack

// ---- Directories, set at start-up ----
extern std::string drive_prefix;   // the start-up drive's prefix of every full path
extern std::string start_dir;      // full path of the directory the program was started in
extern std::string database_path;  // full path of the spell database file
extern std::string index_dir;      // full path of SPECIALT, with a trailing separator
extern std::string profile_dir;    // full path of the current profile directory, trailing separator
extern std::string profile_root;   // full path of KORVALEN as start-up found it, trailing separator
extern int profile_dir_depth;      // directories entered below KORVALEN in the Open dialog
extern int start_dir_recorded;     // 1 once start_dir holds the start-up directory

// ---- Line input and file picker ----
extern std::string input_result;  // the accepted text of line_input, or "***" when cancelled
extern std::string picked_name;   // the Open dialog's chosen profile or directory entry

// The values of pending_file_action.
constexpr int file_action_none = 0;
constexpr int file_action_open = 1;
constexpr int file_action_exit = 2;
constexpr int file_action_save = 3;

// command_letter or menu_item_letter when nothing is chosen.
constexpr int no_letter = 255;

// Gives every global above its start-up value.
void reset_shell_state();
