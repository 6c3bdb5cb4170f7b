// The spell index of the current class, to a file in SPECIALT or to the printer.
#pragma once

constexpr int destination_file = 0;
constexpr int destination_printer = 1;

#include <string>

// How a run of the index ended: whether the whole index reached its destination, and the full
// path of the index file it wrote (file runs).
struct index_run_result {
    bool written = false;
    std::string file;
};

// Writes the index of the current class: for a file, asks for its name first in the Print menu's
// name dialog, proposing proposed_name.
index_run_result write_spell_index(int destination, const std::string& proposed_name);
