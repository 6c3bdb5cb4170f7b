// SPDX-License-Identifier: MIT
// The main loop with its key and click table, the dispatch of command letters, and the commands'
// state they run on.
#include "app/main_loop.h"

#include "app/shell.h"
#include "app/sphere_editor.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/input_wait.h"

// A file shortcut presets the File menu's item letter and its pending action; none sets nothing.
static void choose_file_shortcut(file_action action) {
    if (action == file_action::none) return;
    shell.menu_item_letter = file_item_letter(action);
    shell.pending_file_action = action;
}

// Leaves the letter for a later pass of main_loop instead of running the command here, so a menu
// or dialog can finish closing first.
void take_command(const bar_choice& choice) {
    shell.command_letter = choice.letter;
    choose_file_shortcut(choice.action);
}

// Unlike take_command, hands the letter back: menu_click_letter stores it in shell.command_letter
// and then closes its menu with key_esc.
int bar_click_letter() {
    bar_choice choice = key_bar_click();
    choose_file_shortcut(choice.action);
    return choice.letter;
}

int top_level_key(int scan_code) {
    switch (scan_code) {
    case scan_alt_e: return 'E';
    case scan_alt_t: return 'T';
    case scan_alt_i: return 'I';
    case scan_alt_p: return 'P';
    case scan_alt_f: return 'F';
    // Exit goes through the File menu: 'F' opens it, with the item letter and pending action
    // already set.
    case scan_alt_x: choose_file_shortcut(file_action::exit); return 'F';
    case scan_f2:
    case scan_f3: choose_file_shortcut(file_shortcut_key(scan_code).action); return 'F';
    default: return no_letter;
    }
}

void run_command(int letter) {
    switch (letter) {
    case 'I': info_box(); break;
    case 'T': type_menu(); break;
    // edit_command returns its follow-up choice, while the pull-down menus leave theirs in
    // shell.command_letter themselves.
    case 'E': take_command(edit_command()); break;
    case 'F': file_menu(); break;
    case 'P': print_menu(); break;
    default: break;
    }
}

void main_loop() {
    while (!shell.quit_requested) {
        input_event event = input_wait(click_kind::left_button, shell.pending_file_action != file_action::none);
        wait_for_release();
        if (event == input_event::key) {
            // An extended key takes two reads, key_extended and then its scan code; a plain key
            // gives no_letter, so F alone opens nothing but Alt-F does.
            int first = read_key();
            if (first == key_ctrl_c)
                shell.command_letter = top_level_key(scan_alt_x);  // ends the program as Alt-X does
            else shell.command_letter = first != key_extended ? no_letter : top_level_key(read_key());
        } else if (event == input_event::click) {
            // The key bar counts only at screen depth 0; a click elsewhere keeps the current
            // letter, which opening a menu resets to no_letter.
            if (pointer.y == menu_bar_y || (pointer.y == key_bar_y && screen_state.screen_depth == 0))
                shell.command_letter = bar_click_letter();
        }
        shell.command_letter = upper_letter(shell.command_letter);
        run_command(shell.command_letter);
    }
}
