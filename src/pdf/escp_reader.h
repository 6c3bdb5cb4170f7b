// SPDX-License-Identifier: MIT
// The printer stream interpreter: ESC/P bytes in, a page model of positioned text runs out, one
// page at a time. No drawing happens here; positions are in printer units and lines, so the model
// is exact.
#pragma once

#include <cstddef>
#include <functional>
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

// The carriage and the style in force.
struct print_state {
    int pitch = pica_pitch;
    bool double_width = false;
    bool emphasized = false;
    bool double_strike = false;
    bool italic = false;
    int margin = 0;  // units from column 0
    int x = 0;
    int line = 0;
};

// What the interpreter keeps between two pieces of a stream: the printer, the page it prints on,
// and the start of a sequence that the last piece cut off.
struct escp_reader {
    int lines_per_page = 1;
    print_state state;
    printed_page page;
    bool page_open = false;          // `page` still takes text
    bool ended_by_overflow = false;  // the last page closed itself at its last line
    bool page_handed_on = false;     // some page is done already
    std::string pending;             // bytes of a sequence whose parameters have not all come
    std::size_t skip = 0;            // bytes of image or command data still to step over
};

// Takes each page once it is done; the page is not kept after the call.
using page_handler = std::function<void(const printed_page& page)>;

// Width of one character cell in units: 12 at 10 cpi, 10 at 12 cpi, twice that in double width.
int character_advance(int pitch, bool double_width);

// A printer fresh from reset, on pages of the given number of print lines.
escp_reader escp_reader_start(int lines_per_page);

// Interprets the next piece of the stream, handing on every page that it finishes; a sequence cut
// at the end of the piece waits for the next one.
void escp_reader_feed(escp_reader& reader, const char* bytes, std::size_t length, const page_handler& done);

// The end of the stream: the last page handed on (or one blank page for a stream that printed
// none), a sequence cut by the end interpreted as far as it goes.
void escp_reader_finish(escp_reader& reader, const page_handler& done);

// Interprets a whole printer stream at once.
printed_document read_printer_stream(const std::string& bytes, int lines_per_page);
