// SPDX-License-Identifier: MIT
// What the program takes from the terminfo database: the colour count, and the line-drawing
// set (how to switch into it and which characters it draws with), and whether the terminal has
// an alternate screen.
#pragma once

#include <string>

// What a terminal type's terminfo entry says; the defaults where the entry or a capability is
// missing.
struct terminfo_entry {
    bool found = false;             // an entry was read
    int colours = 8;                // "colors"
    std::string acsc;               // "acsc": pairs of line-drawing character and the terminal's own
    std::string smacs;              // "smacs": into the line-drawing set
    std::string rmacs;              // "rmacs": back out of it
    std::string enacs;              // "enacs": makes the line-drawing set available (sent once)
    bool alternate_screen = false;  // "smcup" is there
};

// The entry of a terminal type from the usual places (TERMINFO, ~/.terminfo, TERMINFO_DIRS, the
// system folders).
terminfo_entry terminfo_read(const char* term);
// The entry from the bytes of a compiled terminfo file (legacy or extended number format).
terminfo_entry terminfo_parse(const std::string& data);
