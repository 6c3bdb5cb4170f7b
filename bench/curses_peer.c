// SPDX-License-Identifier: MIT
/* The terminal benchmark's peer (bench/terminal_bench.sh): a trivial full-screen curses program.
 * It fills an 80x25 screen with text inside a border, shows it and waits for a key; the marker
 * that the benchmark waits for is on the bottom row, as kvpriest's key bar is. */
#include <curses.h>

enum { screen_columns = 80, screen_rows = 25, marker_column = 2 };
static const char fill_text[] = "The quick brown fox jumps over the lazy dog. ";
static const char ready_marker[] = " Peer ready ";

int main(void) {
    initscr();
    raw();
    noecho();
    curs_set(0);
    box(stdscr, 0, 0);
    int length = (int)sizeof fill_text - 1;
    for (int row = 1; row < screen_rows - 1; ++row)
        for (int column = 1; column < screen_columns - 1; ++column)
            mvaddch(row, column, (chtype)fill_text[(row * 7 + column) % length]);
    mvaddstr(screen_rows - 1, marker_column, ready_marker);
    refresh();
    getch();
    endwin();
    return 0;
}
