// classify_line and select_entry: line kinds by their text, selection by sphere letters and level.
#include "index/spell_database.h"

#include <cstring>

static const size_t underline_column = 34;    // 0-based position of column 35
static const size_t sphere_field_start = 36;  // columns 37 to 47
static const size_t sphere_field_length = 11;

int classify_line(std::string_view line) {
    if (line.find("Level") != std::string_view::npos) return line_level;
    if (line.size() <= 2) return line_ignored;
    return line_entry;
}

// Positions past the end of a short line count as empty: never an underscore.
bool is_underline_line(std::string_view line) {
    return line.size() > underline_column && line[underline_column] == '_';
}

bool is_reversible(std::string_view line) { return line.find("(R)") != std::string_view::npos; }

// For the sphere code last asked about: which field characters its letters admit at every
// level (major access) and which only under the first three Level lines (minor access).
static std::string table_code;
static bool table_built;
static unsigned char admits[256];  // bit 1: at every level; bit 2: under the first three Level lines

static void build_tables(const std::string& sphere_code) {
    for (unsigned char& entry : admits) entry = 0;
    for (char letter : sphere_code) {
        bool minor = letter >= 'a' && letter <= 'z';
        unsigned char wanted = static_cast<unsigned char>(minor ? letter - 'a' + 'A' : letter);
        admits[wanted] |= minor ? 2 : 1;
    }
    table_code = sphere_code;
    table_built = true;
}

// Each letter of the code, in order: its upper-case form found in the sphere field admits the
// line (a lower-case letter only while level_count is at most 3); failing that, an underline
// line is admitted while the Underline option is on.
bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, int underline) {
    if (sphere_code.empty()) return false;
    if (!table_built || sphere_code != table_code) build_tables(sphere_code);
    if (is_underline_line(line) && underline == 1) return true;
    size_t end =
        line.size() < sphere_field_start + sphere_field_length ? line.size() : sphere_field_start + sphere_field_length;
    unsigned char found = 0;
    if (end == sphere_field_start + sphere_field_length) {
        // The usual line holds the whole field: a loop of fixed length.
        const unsigned char* field = reinterpret_cast<const unsigned char*>(line.data()) + sphere_field_start;
        for (size_t i = 0; i < sphere_field_length; ++i) found |= admits[field[i]];
    } else {
        for (size_t i = sphere_field_start; i < end; ++i) found |= admits[static_cast<unsigned char>(line[i])];
    }
    return (found & (level_count <= 3 ? 3 : 1)) != 0;
}
