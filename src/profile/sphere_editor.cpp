// The Edit command and the sphere editor: a cursor over the five boxes, marks "+", "-" and blank
// by key or by mouse button, and the class name entry through the line input field.
#include "profile/sphere_editor.h"

#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/highlight.h"
#include "screen/line_input.h"

// Lets the user set the five access levels and the class name in the sphere window. edit_command
// prepares the screen and the text window, runs the loop in sphere_editor, then rebuilds the
// sphere code from the levels the loop changed. Each round takes one key or click: sort_click
// either marks a box itself or turns the click into a key code in last_key, so that act_on_key
// handles both sources alike. A way out sets editor_done, and one that chooses another command
// also leaves its letter in command_letter.
static const char edit_title[] = " ~Edit";
static const int key_tab = 9, key_enter = 13, key_esc = 27, no_key = 255;
static const int scan_home = 71, scan_up = 72, scan_left = 75, scan_right = 77, scan_end = 79, scan_down = 80;

static int cursor_sphere;  // the box the editor cursor stands on, by sphere index

static void place_cursor() {
    int column, row;
    sphere_box_cell(cursor_sphere, column, row);
    console_goto(column, row);
}

// Writes a box mark at the cursor's box and gives the sphere its level.
static void mark_box(int sphere, int level) {
    cursor_sphere = sphere;
    hide_pointer();
    place_cursor();
    console_put(level == 2 ? '+' : level == 1 ? '-' : ' ');
    console_put(8);
    show_pointer();
    sphere_flags[sphere] = level;
}

// The editor cursor after a cursor key.
static int moved_cursor(int sphere, int scan) {
    // Boxes 0 to 3 form a column and box 4 stands to its right, as the coordinates in sort_click
    // show: Right goes to 4 from anywhere, Left from 4 goes to 0, and Down from 3 also reaches 4.
    switch (scan) {
    case scan_home: return 0;
    case scan_end: return 4;
    case scan_up: return sphere > 0 ? sphere - 1 : 0;
    case scan_down: return sphere < 4 ? sphere + 1 : 4;
    case scan_left: return sphere == 4 ? 0 : sphere;
    case scan_right: return 4;
    default: return sphere;
    }
}

static void class_name_entry() {
    line_input(7, 0, 18, 7, class_name, 18);
    // Cancelling does not bring the old name back: it is cleared, and 20 cells from the field's
    // start are blanked.
    if (input_result == cancel_marker) {
        hide_pointer();
        class_name.clear();
        class_unnamed = 1;
        console_background(7);
        console_goto(18, 7);
        console_write(std::string(20, ' '));
        show_pointer();
    } else {
        class_name = input_result;
        class_unnamed = class_name.empty() ? 1 : 0;
    }
    // Puts back the colours edit_command chose and the cursor shape sphere_editor set, which the
    // next box marks rely on.
    console_background(1);
    console_text_color(14);
    console_cursor_shape(1);
    place_cursor();
}

// Sorts a click: a click on a mark cell is carried out at once (true); every other click leaves
// its meaning in last_key.
static bool sort_click() {
    if (pointer_y == 0) {
        last_key = key_esc;
        command_letter = key_bar_click();
        return false;
    }
    if (pointer_in_window(pointer_x, pointer_y) == 0 && pointer_y != 40) {
        last_key = key_esc;
        return false;
    }
    if (pointer_y == 88 && pointer_x >= 376 && pointer_x <= 528) {
        last_key = key_tab;
        return false;
    }
    int sphere = -1;
    // y 40, 48, 56 and 64 divide to 5, 6, 7 and 8, so they give spheres 0 to 3; box 4 lies on the
    // first of these rows, further right.
    if (pointer_x == 288 && pointer_y >= 40 && pointer_y <= 64) sphere = pointer_y / 8 - 5;
    else if (pointer_x == 472 && pointer_y == 40) sphere = 4;
    if (sphere < 0) {
        last_key = no_key;
        return false;
    }
    switch (pointer_buttons) {
    case 1: mark_box(sphere, 2); break;
    case 2: mark_box(sphere, 1); break;
    case 4: mark_box(sphere, 0); break;
    default: cursor_sphere = sphere; break;  // two buttons at once: the cursor moves only
    }
    return true;
}

static void act_on_key() {
    switch (last_key) {
    case '+': mark_box(cursor_sphere, 2); return;
    case '-': mark_box(cursor_sphere, 1); return;
    case ' ': mark_box(cursor_sphere, 0); return;
    case key_tab: class_name_entry(); return;
    case key_enter:
    case key_esc: editor_done = 1; return;
    default: break;
    }
    // A first code of 0 announces an extended key, whose scan code is the next read. sort_click
    // never leaves 0 in last_key, so a click cannot start this second read.
    if (last_key != 0) return;
    int scan = read_key();
    if (scan == 60 || scan == 61) {
        editor_done = 1;
        command_letter = 'F';
        menu_item_letter = scan == 60 ? 'S' : 'O';
        pending_file_action = scan == 60 ? 3 : 1;
        return;
    }
    cursor_sphere = moved_cursor(cursor_sphere, scan);
}

void sphere_editor() {
    editor_done = 0;
    console_cursor_shape(1);
    cursor_sphere = 0;
    while (!editor_done) {
        place_cursor();
        pointer_buttons = 0;
        bool click = false;
        for (;;) {
            if (key_waiting()) break;
            if (menu_click_pending) {
                click = true;
                break;
            }
            if (mouse_present == 1) {
                int buttons = read_pointer(pointer_x, pointer_y);
                if (buttons != 0) {
                    pointer_buttons = buttons;
                    click = true;
                    break;
                }
            }
        }
        // A click that came in beside a waiting key goes first; the key stays unread for the next
        // round.
        if (menu_click_pending) click = true;
        bool carried_out = false;
        if (click) carried_out = sort_click();
        else last_key = read_key();
        menu_click_pending = 0;
        if (!carried_out) act_on_key();
    }
    console_cursor_shape(0);
}

void edit_command() {
    hide_pointer();
    command_letter = 255;
    show_hint(4);
    console_background(10);
    put_highlighted(0, 4, 25, 1, edit_title);
    if (sphere_window_pending == 1) {
        sphere_window_pending = 0;
        draw_sphere_window();
    }
    console_window(36, 6, 74, 22);
    console_background(1);
    console_text_color(14);
    show_pointer();
    // A button still held from choosing Edit would otherwise count as the editor's first click.
    wait_for_release();
    sphere_editor();
    sphere_code_from_flags();
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(7);
    put_highlighted(0, 4, 25, 1, edit_title);
    show_hint(0);
    show_pointer();
}
