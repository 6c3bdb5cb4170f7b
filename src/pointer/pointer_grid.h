// SPDX-License-Identifier: MIT
// The mouse driver's 640x200 grid in text mode: 8 pixels per cell, so that screen column c
// (1-based) is x = 8 x (c - 1) and screen row r is y = 8 x (r - 1).
#pragma once

#include "platform/platform.h"

constexpr int pixels_per_cell = mouse_cell_pixels;

// The pointer position of a screen column or row (1-based).
constexpr int column_x(int column) { return (column - 1) * pixels_per_cell; }
constexpr int row_y(int row) { return (row - 1) * pixels_per_cell; }
// The screen column or row (1-based) of a pointer position.
constexpr int pointer_column(int x) { return x / pixels_per_cell + 1; }
constexpr int pointer_row(int y) { return y / pixels_per_cell + 1; }

constexpr int menu_bar_y = row_y(1);  // the menu bar, screen row 1
constexpr int key_bar_y = row_y(25);  // the key bar and hint line, screen row 25
