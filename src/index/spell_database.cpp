// SPDX-License-Identifier: MIT
// classify_line and select_entry: line kinds by their text, selection by sphere letters and level.
#include "index/spell_database.h"

#include "platform/ascii.h"

#include <cstring>

bool is_reversible(std::string_view line) { return line.find("(R)") != std::string_view::npos; }

// A character in a list of the quick test, once; a list that would grow too long ends the quick
// test for the class.
static void add_quick_letter(entry_selection& selection, entry_selection::letter_list& list, unsigned char letter) {
    for (int i = 0; i < list.count; ++i)
        if (list.letters[i][0] == letter) return;
    if (list.count == entry_selection::quick_letters) {
        selection.quick = false;
        return;
    }
    byte_lanes lanes = {};
    list.letters[list.count++] = lanes + letter;
}

void prepare_selection(const std::string& sphere_code, entry_selection& selection) {
    selection = entry_selection();
    for (char letter : sphere_code) {
        bool minor = letter >= 'a' && letter <= 'z';
        unsigned char wanted = static_cast<unsigned char>(ascii_upper(letter));
        selection.admits[wanted] |= minor ? admits_minor : admits_major;
        // Either access admits the character under the first three Level lines, major access below.
        add_quick_letter(selection, selection.near_top, wanted);
        if (!minor) add_quick_letter(selection, selection.further_down, wanted);
    }
    selection.any_letter = !sphere_code.empty();
}

bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, bool underline) {
    // The selection of the sphere code last asked about is kept.
    static std::string prepared_code;
    static entry_selection prepared;
    static bool ready;
    if (!ready || sphere_code != prepared_code) {
        prepare_selection(sphere_code, prepared);
        prepared_code = sphere_code;
        ready = true;
    }
    return select_prepared(line, level_count, prepared, underline);
}
