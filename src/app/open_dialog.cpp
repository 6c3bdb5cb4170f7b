// SPDX-License-Identifier: MIT
// The Open dialog, show_current_directory and file_picker: a six-row list box with a scroll bar,
// moved by keys and by the mouse, over the profile directory's files and subdirectories.
#include "app/open_dialog.h"

#include "app/profile_dialogs.h"
#include "app/sphere_window.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"

#include <algorithm>

static const int list_rows = 6;
static const int list_width = 12;  // cells of a list row; longer names show their first 12
// The dialog on screen: its frame, and the list's text window (columns 2 to 21, rows 13 to 21).
static const int dialog_left = 1, dialog_top = 9, dialog_right = 25, dialog_bottom = 22;
static const int window_left = 2, window_top = 13, window_right = 21, window_bottom = 21;
// The list box: screen columns 4 to 15, rows 15 to 20; in the list's window from column 3, row 3.
static const int box_left = 4, box_top = 15, box_right = 15, box_bottom = 20;
static const int box_window_column = 3, box_window_row = 3;
// The scroll bar: screen column 20, its arrows on rows 15 and 20 (window column 19, rows 6 to 11).
static const int bar_column = 20, bar_window_column = 19, bar_window_top = 6, bar_window_bottom = 11;
// Clicks on a list row choose within screen columns 2 to 18.
static const int row_click_first_column = 2, row_click_last_column = 18;
static const int scroll_repeat_ms = 100;  // a held scroll bar cell repeats its step this often
static const int list_attribute = attribute_of(colour_light_grey, colour_black);
static const int highlight_attribute = attribute_of(colour_green, colour_white);

static std::vector<std::string> name_table;  // the listed entries, sorted, while the list runs
static int first_shown;                      // entry on the first list row
static int cursor_row;                       // list row of the highlighted entry, 0 to 5

// The directory bar: a path of up to 20 characters shows whole, a longer one as "..." and its
// last 19; the bar is 23 cells wide.
static const size_t directory_shown_whole = 20, directory_tail = 19;
static const int directory_bar_width = 23;

void show_current_directory() {
    put_highlighted(colour_yellow, colour_yellow, 1, 1, "Current directory:");
    console_background(colour_cyan);
    std::string shown = cp437_from_utf8(profile_folder.profile_dir);
    if (shown.size() > directory_shown_whole) shown = "..." + shown.substr(shown.size() - directory_tail);
    put_highlighted(colour_cyan, colour_cyan, 1, 2, std::string(directory_bar_width - 1, ' '));
    console_text_colour(colour_black);
    console_goto(1, 2);
    console_write_glyphs(shown + '\0');
    console_background(colour_blue);
}

std::string display_name(const std::string& name, int attribute) {
    size_t dot = name.find('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return attribute == dos_attribute_directory ? "<" + stem + ">" : stem;
}

std::vector<std::string> picker_entries(const std::string& pattern) {
    std::vector<dos_found_entry> found;
    std::vector<std::string> entries;
    if (dos_find_all(pattern, dos_attribute_directory, found) != 0) return entries;
    entries.reserve(found.size());
    for (const dos_found_entry& entry : found) {
        if (entry.name == ".") continue;
        if (entry.name == ".." && profile_folder.profile_dir_depth == 0) continue;
        entries.push_back(display_name(entry.name, entry.attribute));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Redraws the six list rows and the highlight.
static void draw_list() {
    hide_pointer();
    for (int k = 0; k < list_rows; ++k) {
        console_attribute(list_attribute);
        console_goto(box_window_column, box_window_row + k);
        console_write(std::string(list_width, ' '));
        size_t entry = static_cast<size_t>(first_shown + k);
        if (entry < name_table.size()) {
            console_goto(box_window_column, box_window_row + k);
            console_write_glyphs(cp437_from_utf8(name_table[entry]).substr(0, list_width));
        }
    }
    console_attribute(highlight_attribute);
    console_goto(box_window_column, box_window_row + cursor_row);
    console_write(std::string(list_width, ' '));
    console_goto(box_window_column, box_window_row + cursor_row);
    console_write_glyphs(
        cp437_from_utf8(name_table[static_cast<size_t>(first_shown + cursor_row)]).substr(0, list_width));
    show_pointer();
}

// The list movements, by their key's scan code; true when the list is to be redrawn.
static bool move_list(int scan) {
    int count = static_cast<int>(name_table.size());
    switch (scan) {
    case scan_up:
        if (first_shown == 0 && cursor_row == 0) return false;
        if (cursor_row > 0) --cursor_row;
        else --first_shown;
        return true;
    case scan_down:
        if (first_shown + cursor_row == count - 1) return false;
        if (cursor_row < list_rows - 1) ++cursor_row;
        else ++first_shown;
        return true;
    case scan_page_up:
        if (first_shown >= list_rows) {
            first_shown -= list_rows;
        } else {
            first_shown = 0;
            cursor_row = 0;
        }
        return true;
    case scan_page_down:
        if (count < list_rows) cursor_row = count - 1;
        else if (count - first_shown >= 2 * list_rows) first_shown += list_rows;
        else first_shown = count - list_rows;
        return true;
    case scan_home:
        first_shown = 0;
        cursor_row = 0;
        return true;
    case scan_end:
        if (count > list_rows - 1) {
            cursor_row = list_rows - 1;
            first_shown = count - list_rows;
        } else {
            cursor_row = count - 1;
        }
        return true;
    default: return false;
    }
}

// What a click in the list's dialog does.
enum class picker_click { nothing, choose, cancel };

static picker_click handle_click() {
    int column = pointer_column(pointer.x);
    int row = pointer_row(pointer.y);
    if (column == bar_column) {
        // The arrows and the track's end cells step like Up, PgUp, PgDn and Down.
        static const struct {
            int row, scan;
        } bar[] = {
            {box_top, scan_up}, {box_top + 1, scan_page_up}, {box_bottom - 1, scan_page_down}, {box_bottom, scan_down}};
        if (pointer.buttons != button_left) return picker_click::nothing;
        for (const auto& cell : bar) {
            if (cell.row != row) continue;
            pause_ms(scroll_repeat_ms);
            if (move_list(cell.scan)) draw_list();
        }
        return picker_click::nothing;
    }
    window_hit hit = pointer_in_window(pointer.x, pointer.y);
    if (hit == window_hit::outside) return picker_click::cancel;
    if (hit == window_hit::on_bar) return picker_click::nothing;
    if (row >= box_top && row <= box_bottom && column >= row_click_first_column && column <= row_click_last_column &&
        pointer.buttons == button_left) {
        int k = row - box_top;
        if (k == cursor_row) return picker_click::choose;
        if (first_shown + k < static_cast<int>(name_table.size())) {
            cursor_row = k;
            draw_list();
            wait_for_release();
        }
    }
    return picker_click::nothing;
}

std::optional<std::string> file_picker(std::vector<std::string>& entries) {
    name_table.swap(entries);
    if (name_table.empty()) return std::nullopt;  // a directory that cannot be read: nothing to choose from
    first_shown = 0;
    cursor_row = 0;
    draw_list();
    bool chosen = true;
    for (;;) {
        if (input_wait(click_kind::any_button) == input_event::key) {
            int key = read_key();
            if (key == key_enter || key == key_space) break;
            if (key == key_esc) {
                chosen = false;
                break;
            }
            if (key == key_extended && move_list(read_key())) draw_list();
            continue;
        }
        picker_click click = handle_click();
        if (click == picker_click::choose) break;
        if (click == picker_click::cancel) {
            chosen = false;
            break;
        }
    }
    console_attribute(list_attribute);
    std::string picked = name_table[static_cast<size_t>(first_shown + cursor_row)];
    name_table.clear();
    name_table.shrink_to_fit();
    if (!chosen) return std::nullopt;
    if (picked.empty() || picked[0] != '<') picked += ".KVP";
    return picked;
}

// A profile folder below KORVALEN that went away (deleted, or made unlistable from elsewhere)
// is left for the nearest folder above it that can still be listed, KORVALEN at the latest.
static void leave_a_folder_that_went_away() {
    bool moved = false;
    while (profile_folder.profile_dir_depth > 0 && !dos_folder_listable(profile_folder.profile_dir)) {
        size_t cut = profile_folder.profile_dir.find_last_of('/', profile_folder.profile_dir.size() - 2);
        if (cut == std::string::npos) break;
        profile_folder.profile_dir.erase(cut + 1);
        --profile_folder.profile_dir_depth;
        moved = true;
    }
    if (moved) dos_change_directory(profile_folder.profile_dir);
}

bool open_dialog() {
    wait_for_release();
    leave_a_folder_that_went_away();
    hide_pointer();
    open_frame(colour_blue, dialog_left, dialog_top, dialog_right, dialog_bottom, under_frame::saved);
    show_current_directory();
    put_highlighted(colour_yellow, colour_yellow, 1, 4, "File to open:");
    console_background(colour_cyan);
    console_text_colour(colour_blue);
    for (int row = bar_window_top; row <= bar_window_bottom; ++row) {
        console_goto(bar_window_column, row);
        console_put(cp437_medium_shade);
    }
    console_goto(bar_window_column, bar_window_top);
    console_put(cp437_arrow_up);
    console_goto(bar_window_column, bar_window_bottom);
    console_put(cp437_arrow_down);
    console_background(colour_light_grey);
    console_window(box_left, box_top, box_right, box_bottom);
    console_clear();
    console_window(window_left, window_top, window_right, window_bottom);

    // Below KORVALEN the list holds ".." at least; at the top an empty list has no file to show.
    std::vector<std::string> entries = picker_entries(profile_folder.profile_dir + "*.*");
    show_pointer();

    bool folder_entered = false;
    if (entries.empty() && profile_folder.profile_dir_depth == 0) {
        put_highlighted(colour_black, colour_black, 3, 3, "No file.");
        wait_key_or_click();
    } else if (std::optional<std::string> picked = file_picker(entries)) {
        load_result loaded = load_profile(*picked);
        if (loaded == load_result::profile_read) show_sphere_access();
        else if (loaded == load_result::folder_entered) folder_entered = true;
    }

    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_text_colour(colour_blue);
    console_background(colour_light_grey);
    pop_screen_area();
    show_pointer();
    return folder_entered;
}
