// classify_line and select_entry: line kinds by their text, selection by sphere letters and level.
#include "index/spell_database.h"

#include <cstring>

bool is_reversible(std::string_view line) { return line.find("(R)") != std::string_view::npos; }

void prepare_selection(const std::string& sphere_code, entry_selection& selection) {
    selection = entry_selection();
    for (char letter : sphere_code) {
        bool minor = letter >= 'a' && letter <= 'z';
        unsigned char wanted = static_cast<unsigned char>(minor ? letter - 'a' + 'A' : letter);
        selection.admits[wanted] |= minor ? admits_minor : admits_major;
    }
    selection.any_letter = !sphere_code.empty();
    for (int byte = 0; byte < 256; ++byte) {
        unsigned char admits = selection.admits[byte];
        // A character with major access needs no minor entry: the major test covers every level.
        if (admits & admits_major) {
            if (selection.major_count == entry_selection::quick_letters) selection.quick = false;
            else selection.major[selection.major_count++] = static_cast<unsigned char>(byte);
        } else if (admits & admits_minor) {
            if (selection.minor_count == entry_selection::quick_letters) selection.quick = false;
            else selection.minor[selection.minor_count++] = static_cast<unsigned char>(byte);
        }
    }
}

bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, int underline) {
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
