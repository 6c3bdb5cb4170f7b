// The Type menu: Document or ASCII Text, one or two columns, Underline on or off.
#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

static const char type_title[] = " ~Type";
static const char check_mark[] = "\xFB";

// The separator across the frame: tee, seventeen lines, tee, and the left line of the next row.
static std::string type_separator() {
    return std::string("\xC3") + std::string(17, '\xC4') + "\xB4\xB3";
}

static void write_underline_state() {
    put_highlighted(0, 0, 13, 7, layout_underline == 1 ? "ON \r" : "OFF\r");
}

// Writes one mark of a pair as a single character at the cursor.
static void write_mark(int row, bool marked) {
    console_goto(1, row);
    console_put(marked ? 0xFB : ' ');
}

void type_menu() {
    open_menu_cycle(5, 32, type_title);
    open_frame(7, 31, 2, 49, 10, 1);
    console_window(31, 2, 49, 10);
    console_set_line_wrap(1);
    put_highlighted(0, 0, 1, 4, type_separator());
    put_highlighted(0, 0, 1, 7, type_separator());
    console_set_line_wrap(0);

    console_window(32, 3, 47, 9);
    put_highlighted(0, 4, 1, 7, "  ~Underline");
    write_underline_state();
    put_highlighted(0, 4, 1, 5, "  ~2 Columns");
    put_highlighted(0, 4, 1, 4, "  ~1 Column");
    put_highlighted(0, 4, 1, 2, "  ~Document");
    put_highlighted(0, 4, 1, 1, "  ASCII ~Text");
    put_highlighted(0, 0, 1, layout_two_columns == 1 ? 5 : 4, check_mark);
    put_highlighted(0, 0, 1, layout_document == 1 ? 2 : 1, check_mark);
    start_menu_loop();

    static const struct {
        int y;
        int letter;
    } item_rows[] = {{16, 'T'}, {24, 'D'}, {40, '1'}, {48, '2'}, {64, 'U'}};

    bool done = false;
    while (!done) {
        int event = input_wait(0, 0);
        if (event == event_key) {
            menu_item_letter = read_key();
        } else {
            menu_item_letter = 0x100;  // a click on nothing that counts
            if (pointer_in_columns(pointer_x) == 1)
                for (const auto& item : item_rows)
                    if (pointer_y == item.y) menu_item_letter = item.letter;
            if (menu_item_letter == 0x100) {
                if (pointer_y == 0 && pointer_x <= 232) {
                    menu_item_letter = 27;
                    command_letter = key_bar_click();
                } else {
                    menu_item_letter = pointer_in_window(pointer_x, pointer_y) == 0 ? 27 : 255;
                }
            }
        }

        int letter = upper_letter(menu_item_letter);
        hide_pointer();
        console_text_color(0);
        switch (letter) {
        case 0:
            read_key();
            break;
        case 27:
            done = true;
            break;
        case 'U':
            layout_underline = layout_underline == 1 ? 0 : 1;
            write_underline_state();
            done = true;
            break;
        case 'D':
            if (layout_document == 0) {
                layout_document = 1;
                write_mark(1, false);
                write_mark(2, true);
            }
            done = true;
            break;
        case 'T':
            if (layout_document == 1) {
                layout_document = 0;
                write_mark(1, true);
                write_mark(2, false);
            }
            done = true;
            break;
        case '1':
            if (layout_two_columns == 1) {
                layout_two_columns = 0;
                write_mark(5, false);
                write_mark(4, true);
            }
            done = true;
            break;
        case '2':
            if (layout_two_columns == 0) {
                layout_two_columns = 1;
                write_mark(4, false);
                write_mark(5, true);
            }
            done = true;
            break;
        default:
            break;
        }
        show_pointer();
    }

    close_menu_cycle(32, type_title);
}
