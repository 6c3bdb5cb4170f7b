// SPDX-License-Identifier: MIT
// The File menu: Open, New, Save and Exit, by letter, by click, and from the file shortcuts.
#include "app/files_written.h"
#include "app/open_dialog.h"
#include "app/profile_dialogs.h"
#include "app/shell.h"
#include "app/sphere_window.h"
#include "domain/name_characters.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "profile/profile_file_format.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"
#include "screen/line_input.h"

// Draws the File menu over the screen and loops until a choice closes it. Keys and clicks are both
// turned into a letter in the shared menu_item_letter, and one switch acts on that letter.
// pending_file_action carries a request from one turn of the loop to the next. Save runs its own
// dialog on top of the menu and passes the written path on for the lines shown at the program's
// end.
static const char file_title[] = " ~File";
static const int file_title_column = 10;
static const int file_left = 10, file_top = 2, file_right = 19, file_bottom = 8;      // the frame
static const int items_left = 11, items_top = 3, items_right = 18, items_bottom = 7;  // the items' window
// Row 5 of a window whose top is screen row 2 is screen row 6, between Save on row 5 and Exit on
// row 7.
static const int separator_row = 5;                                                   // in the frame's window
static const int save_left = 1, save_top = 9, save_right = 32, save_bottom = 14;      // the Save dialog

// Screen rows, not window rows; row 6 is left out because the separator stands there.
static const menu_item_row file_rows[] = {{row_y(3), 'O'}, {row_y(4), 'N'}, {row_y(5), 'S'}, {row_y(7), 'X'}};
// The menu bar from column 9 to 16, around the File title, is the menu's own.
static const menu_clicks file_clicks = {file_rows, 4, column_x(9), column_x(16)};

static void new_class() {
    current_class.class_unnamed = true;
    current_class.class_name.clear();
    current_class.sphere_code.clear();
    draw_sphere_window();
    for (sphere_access& flag : current_class.sphere_flags) flag = sphere_access::none;
}

// The Save dialog's name field, in the dialog's window.
static const int save_name_column = 11, save_name_row = 4;

// What Save did.
struct saved_profile {
    std::string path;         // full path of the profile written, or "" when none was
    field_result name_field;  // how the name field was left; a command chosen there is the caller's
};

// Asks for the file name in the Save dialog's field and writes the profile there. An empty name
// accepted marks the class unnamed.
static saved_profile save_profile() {
    saved_profile saved;
    saved.name_field = line_input(colour_light_grey, colour_black, save_name_column, save_name_row,
                                  proposed_file_name(), file_name_limit);
    if (!saved.name_field.text) return saved;
    const std::string& name = *saved.name_field.text;
    if (name.empty()) current_class.class_unnamed = true;
    // An empty name would make a file of the extension alone, which DOS cannot create either; a
    // name of other characters than the field's could lead out of the folder.
    // The profile takes its name only once all of it is on disk: a failed write keeps the old one.
    std::string path = profile_folder.profile_dir + name + ".KVP";
    if (!name_accepted(name) || write_profile_file(path, current_class.class_name, current_class.sphere_code) != 0) {
        show_error(open_error_blanks, "Cannot open output file !");
        return saved;
    }
    saved.path = dos_resolve_path(path);
    return saved;
}

// The Save dialog around save_profile.
static void save_dialog() {
    hide_pointer();
    open_frame(colour_blue, save_left, save_top, save_right, save_bottom, under_frame::saved);
    show_current_directory();
    put_highlighted(colour_yellow, colour_yellow, 1, 4, "Savename: ");
    console_background(colour_light_grey);
    console_goto(save_name_column, save_name_row);
    console_write(std::string(field_cells(file_name_limit), ' '));
    show_pointer();
    saved_profile saved = save_profile();
    if (field_chose_command(saved.name_field)) take_command(saved.name_field.command);
    // An empty path or one already listed changes nothing here.
    note_file_written(saved.path);
    close_name_dialog();
}

void file_menu() {
    bool save_possible = !current_class.class_unnamed && !current_class.sphere_code.empty();
    pull_down_menu menu{hint_line::file, file_title_column, file_title, file_left, file_top, file_right, file_bottom};
    menu.separator_rows = {separator_row};
    menu.items_left = items_left, menu.items_top = items_top;
    menu.items_right = items_right, menu.items_bottom = items_bottom;
    menu.items = {{1, "~Open"}, {2, "~New"}, {3, "~Save", save_possible}, {5, "E~xit"}};
    menu.clicks = file_clicks;
    menu.takes_file_actions = true;
    menu.choose = [&](int letter) {
        switch (letter) {
        case 'O': {
            shell.pending_file_action = file_action::none;
            if (open_dialog()) shell.pending_file_action = file_action::open;  // a folder entered: the dialog again
            // The dialog drew over the menu's text window: the menu's own window is current again.
            console_window(items_left, items_top, items_right, items_bottom);
            return shell.pending_file_action == file_action::none;
        }
        case 'N': new_class(); return true;
        case 'S':
            shell.pending_file_action = file_action::none;
            if (!save_possible) return false;
            save_dialog();
            return true;
        case 'X': shell.quit_requested = true; return true;
        default: return false;
        }
    };
    run_pull_down_menu(menu);
}
