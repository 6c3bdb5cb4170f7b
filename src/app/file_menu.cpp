// The File menu: Open, New, Save and Exit, by letter, by click, and from the file shortcuts.
#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/file_picker.h"
#include "profile/profile_file.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

static const char file_title[] = " ~File";
static const char file_separator[] = "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4\xB3";

static void new_class() {
    class_unnamed = 1;
    class_name.clear();
    sphere_code.clear();
    draw_sphere_window();
    for (int& flag : sphere_flags) flag = 0;
}

// The Save dialog around save_profile.
static void save_dialog() {
    hide_pointer();
    open_frame(1, 1, 9, 32, 14, 1);
    show_current_directory();
    put_highlighted(14, 14, 1, 4, "Savename: ");
    console_background(7);
    console_goto(11, 4);
    console_write(std::string(9, ' '));
    show_pointer();
    save_profile();
    close_name_dialog();
}

void file_menu() {
    open_menu_cycle(2, 10, file_title);
    open_frame(7, 10, 2, 19, 8, 1);
    console_window(10, 2, 19, 8);
    console_set_line_wrap(1);
    put_highlighted(0, 0, 1, 5, file_separator);
    console_set_line_wrap(0);
    console_window(11, 3, 18, 7);
    bool save_possible = class_unnamed != 1 && !sphere_code.empty();
    put_highlighted(0, 4, 1, 1, "~Open");
    put_highlighted(0, 4, 1, 2, "~New");
    if (save_possible) put_highlighted(0, 4, 1, 3, "~Save");
    else put_highlighted(8, 8, 1, 3, "~Save");
    put_highlighted(0, 4, 1, 5, "E~xit");
    start_menu_loop();

    static const struct {
        int y;
        int letter;
    } item_rows[] = {{16, 'O'}, {24, 'N'}, {32, 'S'}, {48, 'X'}};

    bool done = false;
    while (!done) {
        int event = input_wait(1, 0);
        if (event == event_key) {
            menu_item_letter = read_key();
        } else if (event == event_click) {
            int letter = 255;
            bool on_item = false;
            if (pointer_in_columns(pointer_x) == 1)
                for (const auto& item : item_rows)
                    if (pointer_y == item.y) {
                        letter = item.letter;
                        on_item = true;
                    }
            if (!on_item) {
                if (pointer_y == 0 && (pointer_x <= 56 || pointer_x >= 128)) {
                    letter = 27;
                    command_letter = key_bar_click();
                } else {
                    letter = pointer_in_window(pointer_x, pointer_y) == 0 ? 27 : 255;
                }
            }
            menu_item_letter = letter;
        }

        int letter = upper_letter(menu_item_letter);
        switch (letter) {
        case 0:
            read_key();
            break;
        case 27:
            done = true;
            break;
        case 'O':
            open_dialog();
            done = pending_file_action == 0;
            // The dialog drew over the menu's text window: the menu's own window is current again.
            console_window(11, 3, 18, 7);
            break;
        case 'N':
            new_class();
            done = true;
            break;
        case 'S':
            pending_file_action = 0;
            if (save_possible) {
                save_dialog();
                done = true;
            }
            break;
        case 'X':
            quit_requested = 1;
            done = true;
            break;
        default:
            break;
        }
    }

    close_menu_cycle(10, file_title);
}
