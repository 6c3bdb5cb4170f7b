// SPDX-License-Identifier: MIT
// The sixteen PC console colours by number, and the attribute byte they make.
#pragma once

constexpr int colour_black = 0;
constexpr int colour_blue = 1;
constexpr int colour_green = 2;
constexpr int colour_cyan = 3;
constexpr int colour_red = 4;
constexpr int colour_magenta = 5;
constexpr int colour_brown = 6;
constexpr int colour_light_grey = 7;
constexpr int colour_dark_grey = 8;
constexpr int colour_light_blue = 9;
constexpr int colour_light_green = 10;
constexpr int colour_light_cyan = 11;
constexpr int colour_light_red = 12;
constexpr int colour_light_magenta = 13;
constexpr int colour_yellow = 14;
constexpr int colour_white = 15;

// The attribute byte of a cell: background x 16 + foreground.
constexpr int attribute_of(int background, int foreground) { return background * 16 + foreground; }
