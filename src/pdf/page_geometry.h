// SPDX-License-Identifier: MIT
// Where the printer's lines and columns fall on the paper, in PDF points.
#pragma once

constexpr double points_per_inch = 72;
constexpr double top_margin_points = points_per_inch / 2;
constexpr double bottom_margin_points = points_per_inch / 2;
constexpr double column_zero_points = points_per_inch / 4;  // from the paper's left edge
