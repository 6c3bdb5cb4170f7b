// SPDX-License-Identifier: MIT
// The fixed parts of the screen (menu bar, desktop, hint line and key bar) and the geometry of
// mouse clicks on them and on the current text window.
#pragma once

// What the screen's loops and windows share.
struct screen_shared_state {
    int last_key = 0;      // the key code last read by a dialog loop or by a wait for a key or click
    int screen_depth = 0;  // the number of saved screen areas on the stack (frame.h)
};
extern screen_shared_state screen_state;

// A command letter ("I", "F", "P", "E", "T") or an item letter when nothing is chosen.
constexpr int no_letter = 255;

// What a file shortcut (F2, F3, Alt-X or a key bar label) asks the File menu to do.
enum class file_action { none, open, exit, save };

// A command chosen by a click on the menu bar or the key bar, or by a file shortcut key.
struct bar_choice {
    int letter = no_letter;                  // the menu's letter, "F" for a file shortcut, or no_letter
    file_action action = file_action::none;  // a file shortcut's action, else none
};

// The file shortcut of an extended key's scan code: "F" with Save for F2, with Open for F3; none
// (no_letter) for any other key.
bar_choice file_shortcut_key(int scan_code);
// The File menu item letter a file action chooses ("O", "X", "S"), or 0 for none.
int file_item_letter(file_action action);

// Paints the whole screen once at start-up: menu bar, shaded desktop, key bar.
void draw_desktop();
// What row 25 shows: the key bar, or the hint of a menu.
enum class hint_line { key_bar, info, file, print, edit, type };
// Rewrites row 25 with the key bar or a menu's hint; any other value leaves it blank.
void show_hint(hint_line line);
// The command of a click on the menu bar or the key bar (letter no_letter where the click chose
// none); a key bar label is "F" with its file action. Always clears pointer.buttons.
bar_choice key_bar_click();
// Whether the pointer column lies within the text window's columns.
bool pointer_in_columns(int x);
// Where a pointer position lies for the text window.
enum class window_hit {
    outside,  // neither in the window nor on the bars
    inside,   // inside the text window
    on_bar,   // outside the window, on the menu bar or the key bar row
};
window_hit pointer_in_window(int x, int y);
