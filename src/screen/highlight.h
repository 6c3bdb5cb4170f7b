// SPDX-License-Identifier: MIT
// Labels with highlighted shortcut letters.
#pragma once

#include <string>

// Writes text at (column, row) of the text window in the normal colour, each letter after a "~"
// in the highlight colour, followed by one blank cell (the text's terminating zero).
void put_highlighted(int normal, int highlight, int column, int row, const std::string& text);
