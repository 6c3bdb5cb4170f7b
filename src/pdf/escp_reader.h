// The printer stream interpreter: ESC/P bytes in, a page model of positioned text runs out.
// No drawing happens here; positions are in printer units and lines, so the model is exact.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Horizontal positions are counted in 1/120 inch, where both pitches fall on whole units.
constexpr int units_per_inch = 120;
constexpr int pica_pitch = 10;   // characters per inch after ESC P and at start
constexpr int elite_pitch = 12;  // characters per inch after ESC M
constexpr int line_width_inches = 8;
constexpr int line_width_units = line_width_inches * units_per_inch;
constexpr int lines_per_inch = 6;

// Characters printed side by side in one style, each one advance further right than the last.
struct text_run {
    int line = 0;  // print line on the page, 0 at the top margin
    int x = 0;     // left edge of the first character, in units from column 0
    int pitch = pica_pitch;
    bool double_width = false;
    bool bold = false;  // emphasized or double strike
    bool italic = false;
    std::u32string text;  // Unicode characters
};

struct printed_page {
    std::vector<text_run> runs;
};

struct printed_document {
    std::vector<printed_page> pages;  // never empty
};

// Width of one character cell in units: 12 at 10 cpi, 10 at 12 cpi, twice that in double width.
int character_advance(int pitch, bool double_width);

// Interprets a whole printer stream on pages of the given number of print lines.
printed_document read_printer_stream(const std::string& bytes, int lines_per_page);
