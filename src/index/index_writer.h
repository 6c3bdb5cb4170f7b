// The spell index of the current class, to a file in SPECIALT or to the printer.
#pragma once

constexpr int destination_file = 0;
constexpr int destination_printer = 1;

#include <string>

// Writes the index of the current class: for a file, asks for its name first in the Print menu's
// name dialog, proposing proposed_name.
void write_spell_index(int destination, const std::string& proposed_name);
