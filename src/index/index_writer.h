// The spell index of the current class, to a file in SPECIALT or to the printer.
#pragma once

constexpr int destination_file = 0;
constexpr int destination_printer = 1;

// Writes the index: for a file, asks for its name first in the Print menu's name dialog.
void write_spell_index(int destination);
