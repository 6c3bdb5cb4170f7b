// The one definition of every global of the program, and their start-up values.
#include "app/shell_state.h"

// Defines the program's shared variables and gives them their start-up values in one function.
// Flags are plain ints holding 0 or 1. A variable added here needs its own line in
// reset_shell_state too, or a reset leaves its old value standing.
int mouse_present;
int pointer_buttons;
int command_letter;
int menu_item_letter;
int pending_file_action;
int last_key;
int quit_requested;
int pointer_x;
int pointer_y;
std::string class_name;
std::string sphere_code;
int sphere_flags[5];
int class_unnamed;
int sphere_window_pending;
int menu_click_pending;
int editor_done;
int layout_document;
int layout_two_columns;
int layout_underline;
int screen_depth;
std::string drive_prefix;
std::string start_dir;
std::string database_path;
std::string index_dir;
std::string profile_dir;
std::string profile_root;
int profile_dir_depth;
int start_dir_recorded;
std::string input_result;
std::string picked_name;

void reset_shell_state() {
    mouse_present = 0;
    pointer_buttons = 0;
    // 0 is no command's letter, so it runs nothing, just as no_letter does.
    command_letter = 0;
    menu_item_letter = 0;
    pending_file_action = 0;
    last_key = 0;
    quit_requested = 0;
    pointer_x = 0;
    pointer_y = 0;
    class_name.clear();
    sphere_code.clear();
    for (int& flag : sphere_flags) flag = 0;
    // Must agree with the class name emptied above.
    class_unnamed = 1;
    sphere_window_pending = 1;
    menu_click_pending = 0;
    editor_done = 0;
    // The starting layout is ASCII Text in one column with underlining on.
    layout_document = 0;
    layout_two_columns = 0;
    layout_underline = 1;
    screen_depth = 0;
    drive_prefix.clear();
    start_dir.clear();
    database_path.clear();
    index_dir.clear();
    profile_dir.clear();
    profile_root.clear();
    profile_dir_depth = 0;
    // Cleared along with start_dir, since a set flag promises a usable path there.
    start_dir_recorded = 0;
    input_result.clear();
    picked_name.clear();
}
