// The main loop with its key and click table, and the dispatch of command letters.
#include "app/main_loop.h"

#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "profile/sphere_editor.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

int top_level_key(int scan_code) {
    switch (scan_code) {
    case 0x12: return 'E';
    case 0x14: return 'T';
    case 0x17: return 'I';
    case 0x19: return 'P';
    case 0x21: return 'F';
    case 0x2D:
        menu_item_letter = 'X';
        pending_file_action = 2;
        return 'F';
    case 0x3C:
        menu_item_letter = 'S';
        pending_file_action = 3;
        return 'F';
    case 0x3D:
        menu_item_letter = 'O';
        pending_file_action = 1;
        return 'F';
    default:
        return 255;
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
            command_letter = first != 0 ? 255 : top_level_key(read_key());
        } else if (event == event_click) {
            if (pointer_y == 0 || (pointer_y == 192 && screen_depth == 0)) command_letter = key_bar_click();
        }
        command_letter = upper_letter(command_letter);
        run_command(command_letter);
    }
}
