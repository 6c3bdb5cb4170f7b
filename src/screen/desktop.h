// The fixed parts of the screen (menu bar, desktop, hint line and key bar) and the geometry of
// mouse clicks on them and on the current text window.
#pragma once

// A command letter ("I", "F", "P", "E", "T") or an item letter when nothing is chosen.
constexpr int no_letter = 255;

// What a file shortcut (F2, F3, Alt-X or a key bar label) asks the File menu to do.
enum class file_action { none, open, exit, save };

// A command chosen by a click on the menu bar or the key bar, or by a file shortcut key.
struct bar_choice {
    int letter = no_letter;                  // the menu's letter, "F" for a file shortcut, or no_letter
    file_action action = file_action::none;  // a file shortcut's action, else none
};

// The File menu item letter a file action chooses ("O", "X", "S"), or 0 for none.
int file_item_letter(file_action action);

// Paints the whole screen once at start-up: menu bar, shaded desktop, key bar.
void draw_desktop();
// Rewrites row 25: 0 the key bar, 1 to 5 the hint of a menu, any other number a blank row.
void show_hint(int number);
// The command of a click on the menu bar or the key bar (letter no_letter where the click chose
// none); a key bar label is "F" with its file action. Always clears pointer_buttons.
bar_choice key_bar_click();
// 1 when the pointer column lies within the text window's columns, else 0.
int pointer_in_columns(int x);
// 1 inside the text window; otherwise -1 on the menu bar or key bar row, 0 elsewhere.
int pointer_in_window(int x, int y);
