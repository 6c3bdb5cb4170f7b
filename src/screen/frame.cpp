// SPDX-License-Identifier: MIT
// open_frame and the saved-screen stack that lets every window restore what lay under it.
#include "screen/frame.h"

#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

#include <vector>

// One covered screen area: its cells as character and attribute bytes, and where it was.
struct saved_area {
    std::vector<unsigned char> buffer;
    int left;
    int top;
    int width;
    int height;
};

static std::vector<saved_area> saved_areas;  // entry n - 1 was pushed when the depth became n

void reset_screen_stack() {
    saved_areas.clear();
    screen_state.screen_depth = 0;
}

void push_screen_area(int left, int top, int right, int bottom) {
    int wl, wt, wr, wb;
    // The caller's text window is kept and set again at the end; the save itself runs under the
    // full-screen window because the area is given in screen coordinates.
    console_get_window(wl, wt, wr, wb);
    console_window(1, 1, screen_columns, screen_rows);
    saved_area area;
    area.left = left;
    area.top = top;
    area.width = right - left + 1;
    area.height = bottom - top + 1;
    console_save(left, top, right, bottom, area.buffer);
    // Entries above the current depth are dropped first, which keeps entry n - 1 matched to depth
    // n: with depth 1 and three entries left over, the new area becomes the second.
    saved_areas.resize(static_cast<size_t>(screen_state.screen_depth));
    saved_areas.push_back(area);
    ++screen_state.screen_depth;
    console_window(wl, wt, wr, wb);
}

void pop_screen_area() {
    // Does nothing on an empty stack or when the depth counts more areas than are held. Areas come
    // back last in, first out, and the text window is left as it was.
    if (screen_state.screen_depth <= 0 || saved_areas.size() < static_cast<size_t>(screen_state.screen_depth)) return;
    saved_area& area = saved_areas[static_cast<size_t>(screen_state.screen_depth) - 1];
    console_restore(area.left, area.top, area.left + area.width - 1, area.top + area.height - 1, area.buffer);
    saved_areas.resize(static_cast<size_t>(screen_state.screen_depth) - 1);
    --screen_state.screen_depth;
}

void open_frame(int background, int left, int top, int right, int bottom, under_frame under) {
    if (under == under_frame::saved) push_screen_area(left, top, right, bottom);
    console_background(background);
    console_window(left, top, right, bottom);
    console_clear();
    // Only the low three bits choose the style: black single lines on light grey, white double
    // lines on any other colour.
    bool single = (background & 7) == colour_light_grey;
    console_text_colour(single ? colour_black : colour_white);
    unsigned char bottom_right = single ? cp437_single_bottom_right : cp437_double_bottom_right;
    unsigned char bottom_left = single ? cp437_single_bottom_left : cp437_double_bottom_left;
    unsigned char top_left = single ? cp437_single_top_left : cp437_double_top_left;
    unsigned char top_right = single ? cp437_single_top_right : cp437_double_top_right;
    unsigned char horizontal = single ? cp437_single_horizontal : cp437_double_horizontal;
    unsigned char vertical = single ? cp437_single_vertical : cp437_double_vertical;
    // Positions now count from the frame's own corner: columns 10 to 20 give w = 11, so the right
    // border is column 11.
    int w = right - left + 1;
    int h = bottom - top + 1;
    auto put_at = [](int column, int row, unsigned char ch) {
        console_goto(column, row);
        console_put(ch);
    };
    put_at(w, h, bottom_right);
    put_at(1, h, bottom_left);
    put_at(1, 1, top_left);
    put_at(w, 1, top_right);
    for (int column = 2; column <= w - 1; ++column) {
        put_at(column, 1, horizontal);
        put_at(column, h, horizontal);
    }
    for (int row = 2; row <= h - 1; ++row) {
        put_at(1, row, vertical);
        put_at(w, row, vertical);
    }
    // Leaves the text window inside the border, so the caller's column 1, row 1 is the first free
    // cell and clearing spares the frame.
    console_window(left + 1, top + 1, right - 1, bottom - 1);
}

// The result is inside_width + 3 characters, one more than the frame is wide: written from the
// left border of a window as wide as the frame, the last one wraps onto the left border of the
// next row. inside_width must not be negative, since it is cast to size_t.
std::string menu_separator(int inside_width) {
    std::string line(1, static_cast<char>(cp437_single_tee_right));
    line.append(static_cast<size_t>(inside_width), static_cast<char>(cp437_single_horizontal));
    line += static_cast<char>(cp437_single_tee_left);
    line += static_cast<char>(cp437_single_vertical);
    return line;
}
