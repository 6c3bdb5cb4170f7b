// SPDX-License-Identifier: MIT
// terminal_render_changes: cursor moves, SGR colours and glyphs for the cells that changed.
#include "platform/terminal/terminal_writer.h"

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

// A terminfo string without its padding ("$<2>"), which is for terminals of another age.
static std::string without_padding(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            size_t end = text.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

terminal_charset terminal_charset_for(bool utf8, const terminfo_entry& entry) {
    terminal_charset charset;
    charset.utf8 = utf8;
    if (utf8) return charset;
    if (!entry.smacs.empty() && !entry.rmacs.empty()) {
        charset.enter_line_drawing = without_padding(entry.smacs);
        charset.leave_line_drawing = without_padding(entry.rmacs);
        charset.enable_line_drawing = without_padding(entry.enacs);
    }
    // The VT100 set where terminfo names none: the characters the program uses, as they are.
    std::string pairs = entry.acsc.empty() ? "``aaffggjjkkllmmnnooqqttuuvvwwxxyyzz{{}}~~" : entry.acsc;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        unsigned char wanted = static_cast<unsigned char>(pairs[i]);
        unsigned char drawn = static_cast<unsigned char>(pairs[i + 1]);
        if (wanted < 128 && drawn < 128) charset.line_drawing[wanted] = static_cast<char>(drawn);
    }
    return charset;
}

// The screen row that a window of 24 rows leaves out: the last of the desktop's shading.
static const int row_left_out = screen_rows - 1;

int terminal_row_of(row_layout layout, int screen_row) {
    if (layout == row_layout::full || screen_row < row_left_out) return screen_row;
    return screen_row == row_left_out ? 0 : screen_row - 1;
}

int screen_row_of(row_layout layout, int terminal_row) {
    return layout == row_layout::full || terminal_row < row_left_out ? terminal_row : terminal_row + 1;
}

void terminal_render_changes(terminal_front& front, int colours, std::string& out) {
    static const terminal_charset utf8;
    terminal_render_changes(front, colours, utf8, out);
}

void terminal_render_changes(terminal_front& front, int colours, const terminal_charset& charset, std::string& out) {
    terminal_render_changes(front, colours, charset, row_layout::full, out);
}

void terminal_render_changes(terminal_front& front, int colours, const terminal_charset& charset, row_layout layout,
                             std::string& out) {
    size_t start = out.size();
    int attr_now = -1;
    int at_col = -1, at_row = -1;  // where the terminal's cursor stands after our writes
    bool in_line_drawing = false;  // the terminal is in its line-drawing set
    for (int r = 1; r <= screen_rows; ++r) {
        int shown_row = terminal_row_of(layout, r);
        if (shown_row == 0) continue;
        for (int c = 1; c <= screen_columns; ++c) {
            int cell = console_cell(c, r);
            if (front.cells[r - 1][c - 1] == cell) continue;
            if (at_col != c || at_row != shown_row) append_move(out, c, shown_row);
            int attr = cell >> 8;
            if (attr != attr_now) {
                append_attribute(out, attr, colours);
                attr_now = attr;
            }
            // Every byte is drawn as its glyph: no control byte from a cell reaches the terminal.
            unsigned char byte = static_cast<unsigned char>(cell & 0xFF);
            if (charset.utf8) {
                out += cp437_glyph(byte);
            } else {
                char drawing = cp437_line_drawing(byte);
                char drawn = drawing ? charset.line_drawing[static_cast<unsigned char>(drawing)] : 0;
                if (drawn != 0 && !in_line_drawing) out += charset.enter_line_drawing;
                if (drawn == 0 && in_line_drawing) out += charset.leave_line_drawing;
                in_line_drawing = drawn != 0;
                out += drawn != 0 ? drawn : cp437_ascii(byte);
            }
            front.cells[r - 1][c - 1] = cell;
            at_col = c < screen_columns ? c + 1 : -1;  // the last column leaves it unknown
            at_row = shown_row;
        }
    }
    if (in_line_drawing) out += charset.leave_line_drawing;
    int shape = console_get_cursor_shape();
    int col = console_cursor_absolute_column();
    int row = console_cursor_absolute_row();
    int shown_row = terminal_row_of(layout, row);
    if (shown_row == 0) shape = cursor_off;
    if (shape) {
        if (out.size() != start || col != front.cursor_column || row != front.cursor_row)
            append_move(out, col, shown_row);
        if (front.cursor_shape != shape) out += "\x1b[4 q\x1b[?25h";
    } else if (front.cursor_shape != 0) {
        out += "\x1b[?25l";
    }
    front.cursor_shape = shape;
    front.cursor_column = col;
    front.cursor_row = row;
}
