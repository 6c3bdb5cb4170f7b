// The main loop with its key and click table, and the dispatch of command letters.
#include "app/main_loop.h"

#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "profile/sphere_editor.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

int top_level_key(int scan_code) {
    switch (scan_code) {
    case scan_alt_e: return 'E';
    case scan_alt_t: return 'T';
    case scan_alt_i: return 'I';
    case scan_alt_p: return 'P';
    case scan_alt_f: return 'F';
    case scan_alt_x:
        menu_item_letter = 'X';
        pending_file_action = file_action_exit;
        return 'F';
    case scan_f2:
        menu_item_letter = 'S';
        pending_file_action = file_action_save;
        return 'F';
    case scan_f3:
        menu_item_letter = 'O';
        pending_file_action = file_action_open;
        return 'F';
    default: return no_letter;
    }
}

void run_command(int letter) {
    switch (letter) {
    case 'I': info_box(); break;
    case 'T': type_menu(); break;
    case 'E': edit_command(); break;
    case 'F': file_menu(); break;
    case 'P': print_menu(); break;
    default: break;
    }
}

void main_loop() {
    while (!quit_requested) {
        int event = input_wait(1, 0);
        wait_for_release();
        if (event == event_key) {
            int first = read_key();
            if (first == key_ctrl_c) command_letter = top_level_key(scan_alt_x);  // ends the program as Alt-X does
            else command_letter = first != key_extended ? no_letter : top_level_key(read_key());
        } else if (event == event_click) {
            if (pointer_y == menu_bar_y || (pointer_y == key_bar_y && screen_depth == 0))
                command_letter = key_bar_click();
        }
        command_letter = upper_letter(command_letter);
        run_command(command_letter);
    }
}
