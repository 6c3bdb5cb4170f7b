// The fixed parts of the screen (menu bar, desktop, hint line and key bar) and the geometry of
// mouse clicks on them and on the current text window.
#pragma once

// Paints the whole screen once at start-up: menu bar, shaded desktop, key bar.
void draw_desktop();
// Rewrites row 25: 0 the key bar, 1 to 5 the hint of a menu, any other number a blank row.
void show_hint(int number);
// The command letter for a click on the menu bar or the key bar, or 255; a key bar label also
// sets the file shortcut. Always clears pointer_buttons.
int key_bar_click();
// 1 when the pointer column lies within the text window's columns, else 0.
int pointer_in_columns(int x);
// 1 inside the text window; otherwise -1 on the menu bar or key bar row, 0 elsewhere.
int pointer_in_window(int x, int y);
