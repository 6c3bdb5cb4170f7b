// The Print menu: the spell index To File or To Printer, and the printer's readiness test.
#include "screen/error_line.h"
#include "app/shell.h"
#include "app/shell_state.h"
#include "index/index_writer.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

static const char print_title[] = " ~Print";

int printer_ready() { return printer_status() == 0x90 ? 1 : 0; }

// The file name dialog around write_spell_index.
static void to_file_dialog() {
    hide_pointer();
    open_frame(1, 1, 12, 32, 14, 1);
    put_highlighted(14, 14, 1, 1, "Filename: ");
    console_background(7);
    console_goto(11, 1);
    console_write(std::string(9, ' '));
    show_pointer();
    write_spell_index(destination_file, proposed_file_name());
    close_name_dialog();
}

void print_menu() {
    open_menu_cycle(3, 17, print_title);
    open_frame(7, 16, 2, 30, 5, 1);
    bool file_possible = class_unnamed != 1 && !sphere_code.empty();
    bool printer_possible = !sphere_code.empty();
    if (printer_possible) put_highlighted(0, 4, 1, 2, "To ~Printer");
    else put_highlighted(8, 8, 1, 2, "To ~Printer");
    if (file_possible) put_highlighted(0, 4, 1, 1, "To ~File");
    else put_highlighted(8, 8, 1, 1, "To ~File");
    start_menu_loop();

    bool done = false;
    while (!done) {
        int event = input_wait(0, 0);
        if (event == event_key) {
            menu_item_letter = read_key();
        } else if ((pointer_y == 16 || pointer_y == 24) && pointer_in_columns(pointer_x) == 1) {
            menu_item_letter = pointer_y == 16 ? 'F' : 'P';
        } else if (pointer_y == 0 && (pointer_x <= 112 || pointer_x >= 192)) {
            menu_item_letter = 27;
            command_letter = key_bar_click();
        } else {
            menu_item_letter = pointer_in_window(pointer_x, pointer_y) == 0 ? 27 : 255;
        }

        int letter = upper_letter(menu_item_letter);
        switch (letter) {
        case 0:
            read_key();
            break;
        case 27:
            done = true;
            break;
        case 'F':
            if (file_possible) {
                to_file_dialog();
                done = true;
            }
            break;
        case 'P':
            if (!printer_possible) break;
            if (printer_ready() == 1) write_spell_index(destination_printer, "");
            else show_error(53, "Printer not ready !");
            done = true;
            break;
        default:
            break;
        }
    }

    close_menu_cycle(17, print_title);
}
