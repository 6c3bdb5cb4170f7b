// SPDX-License-Identifier: MIT
// The Edit command and the sphere editor: a cursor over the five boxes, marks "+", "-" and blank
// by key or by mouse button, and the class name entry through the line input field.
#include "app/sphere_editor.h"

#include "app/shell.h"
#include "app/sphere_window.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"
#include "screen/line_input.h"

static const char edit_title[] = " ~Edit";
static const int edit_title_column = 25;
static const int sphere_window_bottom = 22;  // the editor's text window reaches down to row 22
// Typed characters fill the 20-cell field up to its last cell, where the cursor stands.
static const int class_name_longest = name_field_width - 1;
// Mark cells on screen: the left boxes' column and the Cosmos box's, the first box's row.
static const int left_mark_column = 37, cosmos_mark_column = 60, first_mark_row = 6;
// The name zone: the field on screen row 12, columns 48 to 67.
static const int name_zone_row = 12, name_zone_first_column = 48, name_zone_last_column = 67;

// The editor's own state while it runs.
static int cursor_sphere;          // the box the editor cursor stands on, by sphere index
static bool editor_done;           // the editor is to end
static bar_choice chosen_command;  // the command chosen on the way out

static void place_cursor() {
    int column, row;
    sphere_box_cell(cursor_sphere, column, row);
    console_goto(column, row);
}

// Writes a box mark at the cursor's box and gives the sphere its level.
static void mark_box(int sphere, sphere_access level) {
    cursor_sphere = sphere;
    hide_pointer();
    place_cursor();
    console_put(level == sphere_access::major ? '+' : level == sphere_access::minor ? '-' : ' ');
    console_put(key_backspace);
    show_pointer();
    current_class.sphere_flags[sphere] = level;
}

// The editor cursor after a cursor key.
static int moved_cursor(int sphere, int scan) {
    switch (scan) {
    case scan_home: return sphere_air;
    case scan_end: return sphere_cosmos;
    case scan_up: return sphere > sphere_air ? sphere - 1 : sphere_air;
    case scan_down: return sphere < sphere_cosmos ? sphere + 1 : sphere_cosmos;
    case scan_left: return sphere == sphere_cosmos ? sphere_air : sphere;
    case scan_right: return sphere_cosmos;
    default: return sphere;
    }
}

static void class_name_entry() {
    // The empty field first: the field shows the end of a name longer than it (from a hand-made
    // profile), and nothing of the start the window showed stays behind.
    hide_pointer();
    console_background(colour_light_grey);
    console_goto(name_field_column, name_field_row);
    console_write(std::string(name_field_width, ' '));
    show_pointer();
    field_result entry = line_input(colour_light_grey, colour_black, name_field_column, name_field_row,
                                    current_class.class_name, field_limit_for(class_name_longest));
    if (field_chose_command(entry)) chosen_command = entry.command;
    if (entry.exit == field_exit::menu_bar) shell.menu_click_pending = true;
    if (entry.exit == field_exit::save_key || entry.exit == field_exit::open_key) editor_done = true;
    if (!entry.text) {
        hide_pointer();
        current_class.class_name.clear();
        current_class.class_unnamed = true;
        console_background(colour_light_grey);
        console_goto(name_field_column, name_field_row);
        console_write(std::string(name_field_width, ' '));
        show_pointer();
    } else {
        current_class.class_name = *entry.text;
        current_class.class_unnamed = current_class.class_name.empty();
    }
    console_background(colour_blue);
    console_text_colour(colour_yellow);
    console_cursor_shape(cursor_underline);
    place_cursor();
}

// Sorts a click: a click on a mark cell is carried out at once (true); every other click leaves
// its meaning in screen_state.last_key.
static bool sort_click() {
    if (pointer.y == menu_bar_y) {
        screen_state.last_key = key_esc;
        chosen_command = key_bar_click();
        return false;
    }
    if (pointer_in_window(pointer.x, pointer.y) == window_hit::outside && pointer.y != row_y(first_mark_row)) {
        screen_state.last_key = key_esc;
        return false;
    }
    if (pointer.y == row_y(name_zone_row) && pointer.x >= column_x(name_zone_first_column) &&
        pointer.x <= column_x(name_zone_last_column)) {
        screen_state.last_key = key_tab;
        return false;
    }
    int sphere = -1;
    if (pointer.x == column_x(left_mark_column) && pointer.y >= row_y(first_mark_row) &&
        pointer.y <= row_y(first_mark_row + 3))
        sphere = pointer_row(pointer.y) - first_mark_row;
    else if (pointer.x == column_x(cosmos_mark_column) && pointer.y == row_y(first_mark_row)) sphere = sphere_cosmos;
    if (sphere < 0) {
        screen_state.last_key = no_letter;
        return false;
    }
    switch (pointer.buttons) {
    case button_left: mark_box(sphere, sphere_access::major); break;
    case button_right: mark_box(sphere, sphere_access::minor); break;
    case button_middle: mark_box(sphere, sphere_access::none); break;
    default: cursor_sphere = sphere; break;  // two buttons at once: the cursor moves only
    }
    return true;
}

static void act_on_key() {
    switch (screen_state.last_key) {
    case '+': mark_box(cursor_sphere, sphere_access::major); return;
    case '-': mark_box(cursor_sphere, sphere_access::minor); return;
    case key_space: mark_box(cursor_sphere, sphere_access::none); return;
    case key_tab: class_name_entry(); return;
    case key_enter:
    case key_esc: editor_done = true; return;
    default: break;
    }
    if (screen_state.last_key != key_extended) return;
    int scan = read_key();
    bar_choice shortcut = file_shortcut_key(scan);
    if (shortcut.letter != no_letter) {
        editor_done = true;
        chosen_command = shortcut;
        return;
    }
    cursor_sphere = moved_cursor(cursor_sphere, scan);
}

bar_choice sphere_editor() {
    editor_done = false;
    chosen_command = bar_choice();
    console_cursor_shape(cursor_underline);
    cursor_sphere = sphere_air;
    while (!editor_done) {
        place_cursor();
        pointer.buttons = 0;
        bool click = false;
        for (;;) {
            if (key_waiting()) break;
            if (shell.menu_click_pending) {
                click = true;
                break;
            }
            if (pointer.mouse_present) {
                int buttons = read_pointer(pointer.x, pointer.y);
                if (buttons != 0) {
                    pointer.buttons = buttons;
                    click = true;
                    break;
                }
            }
        }
        if (shell.menu_click_pending) click = true;
        bool carried_out = false;
        if (click) carried_out = sort_click();
        else screen_state.last_key = read_key();
        shell.menu_click_pending = false;
        if (!carried_out) act_on_key();
    }
    console_cursor_shape(cursor_off);
    return chosen_command;
}

bar_choice edit_command() {
    hide_pointer();
    show_hint(hint_line::edit);
    console_background(colour_light_green);
    put_highlighted(colour_black, colour_red, edit_title_column, 1, edit_title);
    if (current_class.sphere_window_pending) {
        current_class.sphere_window_pending = false;
        draw_sphere_window();
    }
    console_window(sphere_window_left, sphere_window_top, sphere_window_right, sphere_window_bottom);
    console_background(colour_blue);
    console_text_colour(colour_yellow);
    show_pointer();
    wait_for_release();
    bar_choice chosen = sphere_editor();
    sphere_code_from_flags();
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_background(colour_light_grey);
    put_highlighted(colour_black, colour_red, edit_title_column, 1, edit_title);
    show_hint(hint_line::key_bar);
    show_pointer();
    return chosen;
}
