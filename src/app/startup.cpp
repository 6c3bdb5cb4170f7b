// SPDX-License-Identifier: MIT
// Program start-up: every layer's state reset, the mouse driver, the installation checks with the
// folders they find, the desktop, then the main loop and the end of the program.
#include "app/files_written.h"
#include "app/index_output_command.h"
#include "app/main_loop.h"
#include "app/profile_dialogs.h"
#include "app/shell.h"
#include "app/sphere_editor.h"
#include "platform/colours.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "app/sphere_window.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/input_wait.h"

shell_state shell;
start_profile starting_profile;

void reset_shell_state() {
    reset_pointer_state();
    reset_screen_stack();
    screen_state.last_key = 0;
    reset_class_profile();
    reset_profile_folder();
    reset_layout_options();
    shell = shell_state();
}

static const char reinstall_line[] = "\nPlease re-install from the original file.\n\n";

// Reports a failed installation check on a cleared screen and ends with exit code 1.
[[noreturn]] static void installation_failure(const char* message) {
    stdout_clear_screen();
    stdout_write(message);
    stdout_write(reinstall_line);
    end_program(1);
}

// Enters a folder of the installation, found by its name in the start-up directory (so that it
// may be a link to a folder elsewhere), and gives the full path of where it led.
static bool enter_installation_dir(const char* name, std::string& full_path) {
    std::string path = shell.start_dir;
    if (path.empty() || path.back() != '/') path += '/';
    if (dos_change_directory(path + name) != 0) return false;
    full_path = shell.drive_prefix + dos_current_directory();
    return true;
}

void kvpriest_main() {
    platform_start();
    reset_shell_state();
    forget_files_written();
    console_set_line_wrap(true);

    if (mouse_reset() == 0) {
        pointer.mouse_present = true;
        show_pointer();
    }

    int database = text_open_read("DATA/KVSPELLS.TXT");
    if (database < 0) installation_failure("ERROR: Cannot find spells data file!\n");
    text_close(database);

    shell.drive_prefix = dos_drive_prefix();
    shell.start_dir = shell.drive_prefix + dos_current_directory();
    shell.start_dir_recorded = true;

    std::string path;
    if (!enter_installation_dir("DATA", path)) installation_failure("ERROR: Cannot find DATA directory!\n");
    shell.database_path = path + "/KVSPELLS.TXT";
    if (!enter_installation_dir("SPECIALT", path)) installation_failure("ERROR: Cannot find SPECIALT directory!\n");
    shell.index_dir = path + "/";
    if (!enter_installation_dir("KORVALEN", path)) installation_failure("ERROR: Cannot find KORVALEN directory!\n");
    profile_folder.profile_dir = path + "/";
    profile_folder.profile_root = profile_folder.profile_dir;

    for (sphere_access& flag : current_class.sphere_flags) flag = sphere_access::none;
    current_class.class_name.clear();
    current_class.sphere_code.clear();

    console_set_line_wrap(true);
    draw_desktop();
    console_set_line_wrap(false);
    if (starting_profile.given) {
        take_loaded_profile(starting_profile.class_name, starting_profile.sphere_code);
        show_sphere_access();
        start_in_folder_of(starting_profile.real_path);
    }

    console_window(1, 1, screen_columns, screen_rows);
    flush_keyboard();
    shell.quit_requested = false;
    main_loop();

    end_program(0);
}

void end_program(int code) {
    if (shell.start_dir_recorded) dos_change_directory(shell.start_dir);
    shell.start_dir.clear();
    shell.start_dir_recorded = false;
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(colour_black);
    console_text_colour(colour_light_grey);
    console_cursor_shape(cursor_underline);
    if (code == 0) console_clear();
    platform_exit(code);
}
