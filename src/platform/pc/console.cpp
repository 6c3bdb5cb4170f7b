// SPDX-License-Identifier: MIT
// The 80x25 console as a cell array: text window, cursor, attribute, character output with its
// control bytes, wrapping and scrolling, clearing, and saving and restoring rectangles.
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <cstdint>

static uint16_t cells[screen_rows][screen_columns];   // character low byte, attribute high byte
static int win_left, win_top, win_right, win_bottom;  // text window, absolute, 1-based
static int cur_col, cur_row;                          // cursor, absolute, 1-based
static int attribute;                                 // background x 16 + foreground
static bool line_wrap;                                // wrapping moves the cursor down a row
static int cursor_shape;                              // 0 off, 1 normal underline
static int bells;                                     // bells sounded since the reset
static bool changed = true;                           // cells or cursor changed since last asked

void console_reset() {
    changed = true;
    attribute = 0x07;
    for (auto& row : cells)
        for (auto& cell : row) cell = static_cast<uint16_t>(attribute << 8 | ' ');
    win_left = 1;
    win_top = 1;
    win_right = screen_columns;
    win_bottom = screen_rows;
    cur_col = 1;
    cur_row = 1;
    line_wrap = true;
    cursor_shape = 0;
    bells = 0;
}

void console_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows) return;
    if (right < left || bottom < top) return;
    win_left = left;
    win_top = top;
    win_right = right;
    win_bottom = bottom;
    cur_col = left;
    cur_row = top;
    changed = true;
}

void console_get_window(int& left, int& top, int& right, int& bottom) {
    left = win_left;
    top = win_top;
    right = win_right;
    bottom = win_bottom;
}

void console_goto(int column, int row) {
    int col = win_left + column - 1;
    int r = win_top + row - 1;
    if (col < win_left || col > win_right || r < win_top || r > win_bottom) return;
    cur_col = col;
    cur_row = r;
    changed = true;
}

int console_cursor_column() { return cur_col - win_left + 1; }
int console_cursor_row() { return cur_row - win_top + 1; }

void console_text_colour(int foreground) { attribute = (attribute & 0x70) | (foreground & 0x0F); }
void console_background(int background) { attribute = (attribute & 0x0F) | ((background & 7) << 4); }
void console_attribute(int attr) { attribute = attr & 0x7F; }
int console_get_attribute() { return attribute; }

// Moves the window's rows up by one and blanks the new bottom row in the current attribute.
static void scroll_window_up() {
    for (int r = win_top; r < win_bottom; ++r)
        for (int c = win_left; c <= win_right; ++c) cells[r - 1][c - 1] = cells[r][c - 1];
    for (int c = win_left; c <= win_right; ++c)
        cells[win_bottom - 1][c - 1] = static_cast<uint16_t>(attribute << 8 | ' ');
}

// Moves the cursor down by rows, scrolling once it passes the bottom row.
static void move_down(int rows) {
    for (int i = 0; i < rows; ++i) {
        if (cur_row < win_bottom) {
            ++cur_row;
        } else {
            scroll_window_up();
        }
    }
}

// Writes a byte's cell at the cursor and moves on, wrapping at the window's right edge.
static void put_cell(unsigned char byte) {
    cells[cur_row - 1][cur_col - 1] = static_cast<uint16_t>(attribute << 8 | byte);
    ++cur_col;
    if (cur_col > win_right) {
        cur_col = win_left;
        if (line_wrap) move_down(1);
    }
}

void console_put(unsigned char byte) {
    changed = true;
    switch (byte) {
    case 7:
        ++bells;
        backend_bell();
        return;
    case 8:
        if (cur_col > win_left) --cur_col;
        return;
    case 10: move_down(1); return;
    case 13: cur_col = win_left; return;
    default: break;
    }
    put_cell(byte);
}

void console_write_glyphs(const std::string& text) {
    changed = true;
    for (char ch : text) put_cell(static_cast<unsigned char>(ch));
}

void console_write(const std::string& text) {
    for (char ch : text) console_put(static_cast<unsigned char>(ch));
}

void console_clear() {
    for (int r = win_top; r <= win_bottom; ++r)
        for (int c = win_left; c <= win_right; ++c) cells[r - 1][c - 1] = static_cast<uint16_t>(attribute << 8 | ' ');
    cur_col = win_left;
    cur_row = win_top;
    changed = true;
}

void console_set_line_wrap(bool on) { line_wrap = on; }

void console_save(int left, int top, int right, int bottom, std::vector<unsigned char>& buffer) {
    buffer.clear();
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint16_t cell = cells[r - 1][c - 1];
            buffer.push_back(static_cast<unsigned char>(cell & 0xFF));
            buffer.push_back(static_cast<unsigned char>(cell >> 8));
        }
}

void console_restore(int left, int top, int right, int bottom, const std::vector<unsigned char>& buffer) {
    changed = true;
    size_t at = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            if (at + 1 >= buffer.size()) return;
            cells[r - 1][c - 1] = static_cast<uint16_t>(buffer[at + 1] << 8 | buffer[at]);
            at += 2;
        }
}

void console_cursor_shape(int shape) {
    cursor_shape = shape;
    changed = true;
}

bool console_take_changes() {
    bool was = changed;
    changed = false;
    return was;
}
int console_get_cursor_shape() { return cursor_shape; }

void console_text_mode() { backend_enter_text_mode(); }

void console_present() { backend_present(); }

int console_cell(int column, int row) {
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return 0;
    return cells[row - 1][column - 1];
}

int console_bell_count() { return bells; }

int console_cursor_absolute_column() { return cur_col; }
int console_cursor_absolute_row() { return cur_row; }
