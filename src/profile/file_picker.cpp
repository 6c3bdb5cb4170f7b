// The Open dialog, show_current_directory and file_picker: a six-row list box with a scroll bar,
// moved by keys and by the mouse, over the profile directory's files and subdirectories.
#include "profile/file_picker.h"

#include "screen/input_wait.h"
#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/profile_file.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/frame.h"
#include "screen/highlight.h"

#include <algorithm>

// Runs a dialog in which the user picks a profile or a folder, then loads the choice. open_dialog
// paints the frame and sets the console window that the list is drawn in, then hands a search
// pattern to file_picker, whose loop turns keys and scroll bar clicks into the same list
// movements. The chosen entry is first_shown plus cursor_row, which must stay below the number of
// entries, since drawing and choosing index name_table without a check. The choice is left in
// picked_name before load_profile runs.
static const int list_rows = 6;
static const int list_width = 12;  // cells of a list row; longer names show their first 12

static std::vector<std::string> name_table;  // the listed entries, sorted, while the list runs
static int first_shown;                      // entry on the first list row
static int cursor_row;                       // list row of the highlighted entry, 0 to 5

void show_current_directory() {
    put_highlighted(14, 14, 1, 1, "Current directory:");
    console_background(3);
    std::string shown = profile_dir;
    // The bar is 22 cells wide: a path of 30 characters shows as three dots and its last 19, 22 in
    // all.
    if (shown.size() > 20) shown = "..." + shown.substr(shown.size() - 19);
    put_highlighted(3, 3, 1, 2, std::string(22, ' '));
    put_highlighted(0, 0, 1, 2, shown);
    console_background(1);
}

std::string display_name(const std::string& name, int attribute) {
    size_t dot = name.find('.');
    // A dot at position 0 does not start an extension, so the parent folder stays whole and shows
    // as <..>.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return attribute == 16 ? "<" + stem + ">" : stem;
}

std::vector<std::string> picker_entries(const std::string& pattern) {
    std::vector<std::string> entries;
    dos_found_entry entry;
    for (int found = dos_find_first(pattern, 16, entry); found == 0; found = dos_find_next(entry)) {
        if (entry.name == ".") continue;
        // At the top profile folder the parent is left out, so that the list offers no way above
        // it.
        if (entry.name == ".." && profile_dir_depth == 0) continue;
        entries.push_back(display_name(entry.name, entry.attribute));
    }
    // Byte order of the displayed text: a folder's < puts it after names that start with a digit
    // and before those that start with a letter.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Redraws the six list rows and the highlight.
static void draw_list() {
    hide_pointer();
    for (int k = 0; k < list_rows; ++k) {
        console_attribute(0x70);
        console_goto(3, 3 + k);
        console_write(std::string(list_width, ' '));
        size_t entry = static_cast<size_t>(first_shown + k);
        if (entry < name_table.size()) {
            console_goto(3, 3 + k);
            console_write(name_table[entry].substr(0, list_width));
        }
    }
    console_attribute(0x2F);
    console_goto(3, 3 + cursor_row);
    console_write(std::string(list_width, ' '));
    console_goto(3, 3 + cursor_row);
    console_write(name_table[static_cast<size_t>(first_shown + cursor_row)].substr(0, list_width));
    show_pointer();
}

// The list movements, by their key's scan code; true when the list is to be redrawn.
static bool move_list(int scan) {
    int count = static_cast<int>(name_table.size());
    switch (scan) {
    case 72:  // Up
        if (first_shown == 0 && cursor_row == 0) return false;
        // The highlight moves within the six rows first; the list scrolls only once it stands on
        // the edge row.
        if (cursor_row > 0) --cursor_row;
        else --first_shown;
        return true;
    case 80:  // Down
        if (first_shown + cursor_row == count - 1) return false;
        if (cursor_row < list_rows - 1) ++cursor_row;
        else ++first_shown;
        return true;
    case 73:  // PgUp
        if (first_shown >= list_rows) {
            first_shown -= list_rows;
        } else {
            first_shown = 0;
            cursor_row = 0;
        }
        return true;
    case 81:  // PgDn
        // The top moves a whole page only if six entries remain from the new top on. With 20
        // entries it goes 0, 6, 12, then 14, since 20 - 12 = 8 is under 12; the highlight keeps
        // its row. A list shorter than six cannot scroll, so the highlight goes to its last entry
        // instead.
        if (count < list_rows) cursor_row = count - 1;
        else if (count - first_shown >= 2 * list_rows) first_shown += list_rows;
        else first_shown = count - list_rows;
        return true;
    case 71:  // Home
        first_shown = 0;
        cursor_row = 0;
        return true;
    case 79:  // End
        if (count > list_rows - 1) {
            cursor_row = list_rows - 1;
            first_shown = count - list_rows;
        } else {
            cursor_row = count - 1;
        }
        return true;
    default:
        return false;
    }
}

// What a click in the list's dialog does.
enum picker_click { click_nothing, click_choose, click_cancel };

static picker_click handle_click() {
    int column = pointer_x / 8 + 1;
    int row = pointer_y / 8 + 1;
    if (column == 20) {
        static const struct {
            int row, scan;
        } bar[] = {{15, 72}, {16, 73}, {19, 81}, {20, 80}};
        if (pointer_buttons != 1) return click_nothing;
        for (const auto& cell : bar) {
            if (cell.row != row) continue;
            pause_ms(100);
            if (move_list(cell.scan)) draw_list();
        }
        return click_nothing;
    }
    int inside = pointer_in_window(pointer_x, pointer_y);
    if (inside == 0) return click_cancel;
    if (inside == -1) return click_nothing;
    if (row >= 15 && row <= 20 && column >= 2 && column <= 18 && pointer_buttons == 1) {
        int k = row - 15;
        // A click on the highlighted row chooses it; on another filled row it only moves the
        // highlight there.
        if (k == cursor_row) return click_choose;
        if (first_shown + k < static_cast<int>(name_table.size())) {
            cursor_row = k;
            draw_list();
            // Without this wait, the press that moved the highlight could be read again on the
            // same row and taken as the choice.
            wait_for_release();
        }
    }
    return click_nothing;
}

int file_picker(const std::string& pattern) {
    name_table = picker_entries(pattern);
    if (name_table.empty()) {  // a directory that cannot be read: nothing to choose from
        picked_name.clear();
        return -1;
    }
    first_shown = 0;
    cursor_row = 0;
    draw_list();
    int result = 0;
    for (;;) {
        if (input_wait(0, 1) == event_key) {
            int key = read_key();
            if (key == 13 || key == ' ') break;
            if (key == 27) {
                result = -1;
                break;
            }
            // After a 0 the second read gives the scan code. It is taken even where move_list
            // ignores it, or it would pass for the next key.
            if (key == 0 && move_list(read_key())) draw_list();
            continue;
        }
        picker_click click = handle_click();
        if (click == click_choose) break;
        if (click == click_cancel) {
            result = -1;
            break;
        }
    }
    console_attribute(0x70);
    // Copied before the table is cleared, and set after a cancel too, so only the result tells
    // whether an entry was chosen.
    picked_name = name_table[static_cast<size_t>(first_shown + cursor_row)];
    name_table.clear();
    name_table.shrink_to_fit();
    // A folder keeps its brackets, whose leading < marks it as one; other names get the profile
    // extension, since display_name cut theirs off.
    if (picked_name.empty() || picked_name[0] != '<') picked_name += ".KVP";
    return result;
}

void open_dialog() {
    wait_for_release();
    hide_pointer();
    open_frame(1, 1, 9, 25, 22, 1);
    pending_file_action = 0;
    show_current_directory();
    put_highlighted(14, 14, 1, 4, "File to open:");
    console_background(3);
    console_text_color(1);
    for (int row = 6; row <= 11; ++row) {
        console_goto(19, row);
        console_put(0xB1);
    }
    console_goto(19, 6);
    console_put(0x1E);
    console_goto(19, 11);
    console_put(0x1F);
    console_background(7);
    console_window(4, 15, 15, 20);
    console_clear();
    // draw_list counts from this window: its column 3, row 3 is screen column 4, row 15, the first
    // cell of the area just cleared.
    console_window(2, 13, 21, 21);

    std::string pattern = profile_dir + "*.*";
    int count = 0;
    dos_found_entry entry;
    for (int found = dos_find_first(pattern, 16, entry); found == 0; found = dos_find_next(entry))
        if (entry.name != "." && entry.name != "..") ++count;
    show_pointer();

    // In a subfolder without files the picker still opens, since the parent entry remains as the
    // way back.
    if (count == 0 && profile_dir_depth == 0) {
        put_highlighted(0, 0, 3, 3, "No file.");
        wait_key_or_click();
    } else if (file_picker(pattern) == 0) {
        int loaded = load_profile();
        if (loaded == 0) flags_from_sphere_code();
        else if (loaded == 1) pending_file_action = 1;
    }

    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_text_color(1);
    console_background(7);
    pop_screen_area();
    show_pointer();
}
