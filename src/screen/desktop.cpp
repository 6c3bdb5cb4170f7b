// draw_desktop, show_hint and key_bar_click: the menu bar, the shaded desktop and row 25.
#include "screen/desktop.h"

#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/highlight.h"

static const char menu_bar[] = "   ~Info   ~File   ~Print   ~Edit   ~Type";
static const char key_bar[] = " ~F~2 Save    ~F~3 Open    ~A~l~t~-~X Quit";

// The hints of the menus, by hint number.
static const char* const hints[] = {
    nullptr,
    " Info about program.\r",
    " File management commands.\r",
    " Spell index creation to file or printer.\r",
    " Spell editing by sphere.\r",
    " Miscellaneous file impagination options.\r",
};

void draw_desktop() {
    hide_pointer();
    console_text_mode();
    console_cursor_shape(0);
    console_background(7);
    console_window(1, 1, screen_columns, screen_rows);
    console_clear();
    console_text_color(1);
    console_goto(1, 2);
    const std::string shade(80, static_cast<char>(0xB0));
    for (int row = 0; row < 23; ++row) console_write(shade);
    put_highlighted(0, 4, 1, 1, menu_bar);
    show_hint(0);
    show_pointer();
}

void show_hint(int number) {
    hide_pointer();
    console_background(7);
    console_goto(1, 25);
    console_write(std::string(63, ' '));
    if (number == 0) {
        put_highlighted(0, 4, 1, 25, key_bar);
    } else if (number >= 1 && number <= 5) {
        console_goto(1, 25);
        console_text_color(0);
        console_write(hints[number]);
    }
    show_pointer();
}

// A key bar label: where it starts, its text, and the file shortcut it stands for.
struct key_bar_label {
    int first_x, last_x;
    int column;
    const char* text;
    int item_letter;
    int file_action;
};

static const key_bar_label labels[] = {
    {0, 64, 1, " F2 Save ", 'S', 3},
    {88, 152, 12, " F3 Open ", 'O', 1},
    {176, 264, 23, " Alt-X Quit ", 'X', 2},
};

// The menu title ranges of the menu bar, in pixels.
struct title_range {
    int first_x, last_x;
    int letter;
};

static const title_range titles[] = {
    {16, 56, 'I'}, {72, 112, 'F'}, {128, 176, 'P'}, {192, 232, 'E'}, {248, 288, 'T'},
};

int key_bar_click() {
    int result = 255;
    if (pointer_y == 0) {
        for (const title_range& title : titles)
            if (pointer_x >= title.first_x && pointer_x <= title.last_x) result = title.letter;
    } else if (pointer_y == 192) {
        for (const key_bar_label& label : labels) {
            if (pointer_x < label.first_x || pointer_x > label.last_x) continue;
            hide_pointer();
            console_window(1, 1, screen_columns, screen_rows);
            console_background(1);
            console_text_color(15);
            console_goto(label.column, 25);
            console_write(label.text);
            show_pointer();
            wait_for_release();
            show_hint(0);
            menu_item_letter = label.item_letter;
            pending_file_action = label.file_action;
            result = 'F';
        }
    }
    pointer_buttons = 0;
    return result;
}

int pointer_in_columns(int x) {
    int left, top, right, bottom;
    console_get_window(left, top, right, bottom);
    int column = x / 8 + 1;
    return column >= left && column <= right ? 1 : 0;
}

int pointer_in_window(int x, int y) {
    int left, top, right, bottom;
    console_get_window(left, top, right, bottom);
    int column = x / 8 + 1;
    int row = y / 8 + 1;
    if (column >= left && column <= right && row >= top && row <= bottom) return 1;
    return y / 8 == 0 || y / 8 == 24 ? -1 : 0;
}
