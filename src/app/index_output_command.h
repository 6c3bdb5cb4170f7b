// SPDX-License-Identifier: MIT
// The spell index of the current class, to a file in SPECIALT or to the printer, from the
// full-screen program's Print menu, in the layout the Type menu chose.
#pragma once

#include "index/index_layout.h"
#include "screen/line_input.h"

#include <string>

// The layout options of the Type menu, which every index run of the full-screen program takes
// (document, two_columns and underline; each run sets crlf for its destination).
extern index_options layout_options;
// Gives the layout options their start-up values: ASCII Text, one column, underline on.
void reset_layout_options();

// Where an index run of the Print menu goes.
enum class index_destination { file, printer };

// The To File dialog's name field, in the dialog's window.
constexpr int index_name_column = 11, index_name_row = 1;

// What an index run is for: the class as the profile holds it, and the installation's folders.
struct index_job {
    std::string class_name;
    std::string sphere_code;
    bool class_unnamed = true;  // the printed index then has no title line
    std::string proposed_name;  // the file name the name field proposes (To File)
    std::string database_path;  // full path of the spell database
    std::string index_dir;      // full path of SPECIALT, with a trailing separator
};

// What a run left on the disk.
struct written_index {
    bool written = false;     // a file took its name: the index file, or the PDF file of a pdf: printer
    std::string path;         // its full path
    field_result name_field;  // To File: how the name field was left; a command chosen there is the caller's
};

// Writes the index of the job's class: for a file, asks for its name first in the Print menu's
// name dialog. Failures are shown on the bottom row before it returns.
written_index write_spell_index(index_destination destination, const index_job& job);
