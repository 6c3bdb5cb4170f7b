// The spell index of the current class, to a file in SPECIALT or to the printer, from the
// full-screen program's Print menu.
#pragma once

constexpr int destination_file = 0;
constexpr int destination_printer = 1;

#include <string>

// What a run left on the disk.
struct written_index {
    bool written = false;  // a file took its name: the index file, or the PDF file of a pdf: printer
    std::string path;      // its full path
};

// Writes the index of the current class: for a file, asks for its name first in the Print menu's
// name dialog, proposing proposed_name. Failures are shown on the bottom row before it returns.
written_index write_spell_index(int destination, const std::string& proposed_name);
