// terminal_render_changes: cursor moves, SGR colours and glyphs for the cells that changed.
#include "platform/terminal_writer.h"

#include "platform/platform_internal.h"

#include <cstdio>

void terminal_front_forget(terminal_front& front) {
    for (auto& row : front.cells)
        for (int& cell : row) cell = -1;
    front.cursor_shape = -1;
    front.cursor_column = front.cursor_row = -1;
}

// The SGR text for an attribute byte: PC colour numbers become ANSI ones by swapping bits 0 and
// 2; bright foregrounds are 90 to 97, or bold where the terminal has only 8 colours.
static void append_attribute(std::string& out, int attr, int colours) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 7;
    auto ansi = [](int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); };
    char text[32];
    if (fg >= 8 && colours < 16) snprintf(text, sizeof text, "\x1b[0;1;%d;%dm", 30 + ansi(fg & 7), 40 + ansi(bg));
    else if (fg >= 8) snprintf(text, sizeof text, "\x1b[0;%d;%dm", 90 + ansi(fg & 7), 40 + ansi(bg));
    else snprintf(text, sizeof text, "\x1b[0;%d;%dm", 30 + ansi(fg), 40 + ansi(bg));
    out += text;
}

static void append_move(std::string& out, int column, int row) {
    char text[24];
    snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
    out += text;
}

void terminal_render_changes(terminal_front& front, int colours, std::string& out) {
    size_t start = out.size();
    int attr_now = -1;
    int at_col = -1, at_row = -1;  // where the terminal's cursor stands after our writes
    for (int r = 1; r <= screen_rows; ++r) {
        for (int c = 1; c <= screen_columns; ++c) {
            int cell = console_cell(c, r);
            if (front.cells[r - 1][c - 1] == cell) continue;
            if (at_col != c || at_row != r) append_move(out, c, r);
            int attr = cell >> 8;
            if (attr != attr_now) {
                append_attribute(out, attr, colours);
                attr_now = attr;
            }
            // Every byte is drawn as its glyph: no control byte from a cell reaches the terminal.
            out += cp437_glyph(static_cast<unsigned char>(cell & 0xFF));
            front.cells[r - 1][c - 1] = cell;
            at_col = c < screen_columns ? c + 1 : -1;  // the last column leaves it unknown
            at_row = r;
        }
    }
    int shape = console_get_cursor_shape();
    int col = console_cursor_absolute_column();
    int row = console_cursor_absolute_row();
    if (shape) {
        if (out.size() != start || col != front.cursor_column || row != front.cursor_row) append_move(out, col, row);
        if (front.cursor_shape != shape) out += "\x1b[4 q\x1b[?25h";
    } else if (front.cursor_shape != 0) {
        out += "\x1b[?25l";
    }
    front.cursor_shape = shape;
    front.cursor_column = col;
    front.cursor_row = row;
}
