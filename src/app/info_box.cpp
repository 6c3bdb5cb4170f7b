// The Info box: the program's name, version and authors, dismissed by key or click.
#include "app/shell.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

static const char info_title[] = " ~Info";

// The name-and-version line fills the box's 26 columns; it begins with a blank because the
// label's closing blank wraps round onto its first cell.
static const char version_line[] = " kvpriest version 1.0     ";
static_assert(sizeof version_line - 1 == 26, "the version line fills the Info box");

void info_box() {
    open_menu_cycle(1, 3, info_title);
    open_frame(7, 3, 2, 30, 10, 1);
    put_highlighted(0, 4, 1, 1, version_line);
    put_highlighted(0, 4, 4, 2, "the kvpriest authors");
    put_highlighted(0, 4, 1, 3, "        ~Priest");
    put_highlighted(0, 4, 1, 4, "          ~Spells");
    put_highlighted(0, 4, 1, 5, "            ~Editor");
    console_background(10);
    put_highlighted(0, 4, 3, 5, "  ~OK ");
    console_background(7);
    start_menu_loop();

    for (;;) {
        int event = input_wait(0, 0);
        if (event == event_key) {
            menu_item_letter = read_key();
            if (menu_item_letter == 0) {
                read_key();
                menu_item_letter = 255;
            }
        } else if (pointer_y == 48 && pointer_in_columns(pointer_x) == 1) {
            menu_item_letter = 27;
        } else if (pointer_y == 0 && pointer_x >= 72) {
            menu_item_letter = 27;
            command_letter = key_bar_click();
        } else {
            menu_item_letter = pointer_in_window(pointer_x, pointer_y) == 0 ? 27 : 255;
        }
        if (menu_item_letter == 13 || menu_item_letter == 27 || menu_item_letter == 'O' || menu_item_letter == 'o')
            break;
    }

    close_menu_cycle(3, info_title);
}
