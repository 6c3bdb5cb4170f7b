// classify_line and select_entry: line kinds by their text, selection by sphere letters and level.
#include "index/spell_database.h"

#include <cstring>

static const size_t underline_column = 34;  // 0-based position of column 35
static const size_t sphere_field_start = 36; // columns 37 to 47
static const size_t sphere_field_length = 11;

int classify_line(const std::string& line) {
    if (line.find("Level") != std::string::npos) return line_level;
    if (line.size() <= 2) return line_ignored;
    return line_entry;
}

// Positions past the end of a short line count as empty: never an underscore.
bool is_underline_line(const std::string& line) {
    return line.size() > underline_column && line[underline_column] == '_';
}

bool is_reversible(const std::string& line) { return line.find("(R)") != std::string::npos; }

bool select_entry(const std::string& line, int level_count, const std::string& sphere_code, int underline) {
    const char* field = "";
    size_t field_length = 0;
    if (line.size() > sphere_field_start) {
        field = line.data() + sphere_field_start;
        field_length = line.size() - sphere_field_start;
        if (field_length > sphere_field_length) field_length = sphere_field_length;
    }
    bool underline_admits = is_underline_line(line) && underline == 1;
    for (char letter : sphere_code) {
        bool minor = letter >= 'a' && letter <= 'z';
        char wanted = minor ? static_cast<char>(letter - 'a' + 'A') : letter;
        if (memchr(field, wanted, field_length) && (!minor || level_count <= 3)) return true;
        if (underline_admits) return true;
    }
    return false;
}
