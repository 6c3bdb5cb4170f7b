// The spell database as the index reads it: the kinds of line, and the rule that picks the
// spells of the current class.
#pragma once

#include <string>
#include <string_view>

// What a line of the database is.
constexpr int line_level = 1;    // contains "Level": heads the next level's spells
constexpr int line_ignored = 2;  // any other line of at most two characters
constexpr int line_entry = 3;    // every other line: a spell line or an underline line

// The characters one read of the database takes at most, its line feed included.
constexpr int database_line_limit = 254;

// Columns of an entry line, 0-based.
constexpr size_t underline_column = 34;    // column 35: "_" makes an underline line
constexpr size_t sphere_field_start = 36;  // columns 37 to 47: the sphere letters
constexpr size_t sphere_field_length = 11;

// The word that makes a line a Level line.
constexpr std::string_view level_word = "Level";

// The kind of a line as read (its line feed included), where whether it holds the level word is
// known already (the reader looked for it while it read the line). Inline: the index asks for
// every line.
inline int classify_line(std::string_view line, bool holds_level_word) {
    if (holds_level_word) return line_level;
    if (line.size() <= 2) return line_ignored;
    return line_entry;
}
inline int classify_line(std::string_view line) {
    return classify_line(line, line.find(level_word) != std::string_view::npos);
}
// An entry line whose 35th character is an underscore (positions past the end of a short line
// count as empty: never an underscore).
inline bool is_underline_line(std::string_view line) {
    return line.size() > underline_column && line[underline_column] == '_';
}
// An entry line that carries the reversible mark "(R)".
bool is_reversible(std::string_view line);
// The selection rule: whether the class with this sphere code takes the entry line, read while
// level_count Level lines had been read, with the Underline option as given.
bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, int underline);

// The selection rule prepared once for a class: which sphere field characters its letters admit
// at every level (major access) and which only under the first three Level lines (minor access).
struct entry_selection {
    unsigned char admits[256] = {};  // bit 1: at every level; bit 2: under the first three Level lines
    bool any_letter = false;         // the sphere code is not empty
    // The same as lists of the field characters each kind of access admits, for a quick test of
    // the whole field at once; used while each list is short.
    static constexpr int quick_letters = 8;
    unsigned char major[quick_letters] = {}, minor[quick_letters] = {};
    int major_count = 0, minor_count = 0;
    bool quick = true;
};
void prepare_selection(const std::string& sphere_code, entry_selection& selection);
constexpr unsigned char admits_major = 1, admits_minor = 2;

// Sixteen bytes from the sphere field's start, compared at once; only the first 11 are the field.
typedef unsigned char field_lanes __attribute__((vector_size(16)));
typedef signed char field_mask __attribute__((vector_size(16)));
constexpr field_mask field_lanes_in_field = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0};
constexpr int minor_level_cap = 3;  // minor access ends under the third Level line

// select_entry with a prepared selection. Each letter of the code, in order: its upper-case form
// found in the sphere field admits the line (a lower-case letter only while level_count is at
// most 3); failing that, an underline line is admitted while the Underline option is on.
inline bool select_prepared(std::string_view line, int level_count, const entry_selection& selection, int underline) {
    if (!selection.any_letter) return false;
    if (underline == 1 && is_underline_line(line)) return true;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
    if (selection.quick && line.size() >= sphere_field_start + sizeof(field_lanes)) {
        // The field and the five bytes after it in one load; the comparisons keep the field's 11.
        field_lanes field;
        __builtin_memcpy(&field, bytes + sphere_field_start, sizeof field);
        field_mask hits_major = {}, hits_minor = {};
        for (int i = 0; i < selection.major_count; ++i) hits_major |= field == selection.major[i];
        for (int i = 0; i < selection.minor_count; ++i) hits_minor |= field == selection.minor[i];
        field_mask hits = level_count <= minor_level_cap ? hits_major | hits_minor : hits_major;
        hits &= field_lanes_in_field;
        unsigned long long halves[2];
        __builtin_memcpy(halves, &hits, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    }
    unsigned char found = 0;
    if (line.size() >= sphere_field_start + sphere_field_length) {
        // The usual line holds the whole field: a loop of fixed length.
        for (size_t i = sphere_field_start; i < sphere_field_start + sphere_field_length; ++i)
            found |= selection.admits[bytes[i]];
    } else {
        for (size_t i = sphere_field_start; i < line.size(); ++i) found |= selection.admits[bytes[i]];
    }
    unsigned char wanted = level_count <= minor_level_cap ? admits_major | admits_minor : admits_major;
    return (found & wanted) != 0;
}
