// SPDX-License-Identifier: MIT
// The Info box: the program's name, version and authors, dismissed by key or click.
#include "app/shell.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"
#include "version.h"

#include <string>

static const char info_title[] = " ~Info";
static const int info_title_column = 3;
static const int info_left = 3, info_top = 2, info_right = 30, info_bottom = 10;  // the frame
static const int ok_button_row = 7;                                               // screen row

// The name-and-version line fills the box's 26 columns; it begins with a blank because the
// label's closing blank wraps round onto its first cell.
static const char version_text[] = " kvpriest version " KVPRIEST_VERSION;
static const int version_line_width = 26;
static_assert(sizeof version_text - 1 <= version_line_width, "the version line fits the Info box");

// A click on the OK button's row closes the box; the menu bar left of the File title is its own.
static const menu_item_row info_rows[] = {{row_y(ok_button_row), key_esc}};
static const menu_clicks info_clicks = {info_rows, 1, column_x(1), column_x(9)};

// The box's text and its OK button.
static void draw_info() {
    std::string version_line = version_text;
    version_line.resize(version_line_width, ' ');
    put_highlighted(colour_black, colour_red, 1, 1, version_line);
    put_highlighted(colour_black, colour_red, 4, 2, "the kvpriest authors");
    put_highlighted(colour_black, colour_red, 1, 3, "        ~Priest");
    put_highlighted(colour_black, colour_red, 1, 4, "          ~Spells");
    put_highlighted(colour_black, colour_red, 1, 5, "            ~Editor");
    console_background(colour_light_green);
    put_highlighted(colour_black, colour_red, 3, 5, "  ~OK ");
    console_background(colour_light_grey);
}

void info_box() {
    pull_down_menu menu{hint_line::info, info_title_column, info_title, info_left, info_top, info_right, info_bottom};
    menu.draw = draw_info;
    menu.clicks = info_clicks;
    // Enter and OK close the box as Esc does.
    menu.choose = [](int letter) { return letter == key_enter || letter == 'O'; };
    run_pull_down_menu(menu);
}
