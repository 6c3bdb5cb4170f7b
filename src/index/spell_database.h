// SPDX-License-Identifier: MIT
// The spell database as the index reads it: the kinds of line, and the rule that picks the
// spells of the current class.
#pragma once

#include "domain/sphere_letters.h"
#include "platform/byte_lanes.h"

#include <string>
#include <string_view>

// What a line of the database is.
enum class line_kind {
    level,    // contains "Level": heads the next level's spells
    ignored,  // any other line of at most two characters
    entry,    // every other line: a spell line or an underline line
};

// The characters one read of the database takes at most, its line feed included.
constexpr int database_line_limit = 254;

// Columns of an entry line, 0-based.
constexpr size_t underline_column = 34;    // column 35: "_" makes an underline line
constexpr size_t sphere_field_start = 36;  // columns 37 to 47: the sphere letters
constexpr size_t sphere_field_length = 11;
// The sphere field holds the spheres' major letters (domain/sphere_letters.h).

// The word that makes a line a Level line.
constexpr std::string_view level_word = "Level";

// The kind of a line as read (its line feed included), where whether it holds the level word is
// known already (the reader looked for it while it read the line). Inline: the index asks for
// every line.
inline line_kind classify_line(std::string_view line, bool holds_level_word) {
    if (holds_level_word) return line_kind::level;
    if (line.size() <= 2) return line_kind::ignored;
    return line_kind::entry;
}
inline line_kind classify_line(std::string_view line) {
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
bool select_entry(std::string_view line, int level_count, const std::string& sphere_code, bool underline);

// The selection rule prepared once for a class: which sphere field characters its letters admit
// at every level (major access) and which only under the first three Level lines (minor access).
struct entry_selection {
    unsigned char admits[256] = {};  // bit 1: at every level; bit 2: under the first three Level lines
    bool any_letter = false;         // the sphere code is not empty
    // The same as lists of the field characters that admit an entry under the first three Level
    // lines (either access) and below them (major access), each character in all sixteen lanes,
    // for a quick test of the whole field at once; used while both lists are short.
    static constexpr int quick_letters = 8;
    struct letter_list {
        byte_lanes letters[quick_letters] = {};
        int count = 0;
    };
    letter_list near_top, further_down;
    bool quick = true;
};
void prepare_selection(const std::string& sphere_code, entry_selection& selection);
constexpr unsigned char admits_major = 1, admits_minor = 2;
constexpr int minor_level_cap = 3;  // minor access ends under the third Level line
// The sphere field's positions in a line, as bits.
constexpr unsigned long long sphere_field_positions = ((1ULL << sphere_field_length) - 1) << sphere_field_start;

// select_entry with a prepared selection. Each letter of the code, in order: its upper-case form
// found in the sphere field admits the line (a lower-case letter only while level_count is at
// most 3); failing that, an underline line is admitted while the Underline option is on.
inline bool select_prepared(std::string_view line, int level_count, const entry_selection& selection, bool underline) {
    if (!selection.any_letter) return false;
    if (underline && is_underline_line(line)) return true;
    if (line.size() <= sphere_field_start) return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
    if (selection.quick) {
        // Sixteen bytes that hold the field, or as much of it as the line has: from the field's
        // start, or the line's last sixteen; the hits' positions in the line keep the field's.
        size_t load_at = line.size() >= sphere_field_start + lane_count ? sphere_field_start : line.size() - lane_count;
        byte_lanes field = load_lanes(bytes + load_at);
        const entry_selection::letter_list& list =
            level_count <= minor_level_cap ? selection.near_top : selection.further_down;
        lane_mask hits = {};
        for (int i = 0; i < list.count; ++i) hits |= field == list.letters[i];
        unsigned long long positions = static_cast<unsigned long long>(lane_bits(hits)) << load_at;
        return (positions & sphere_field_positions) != 0;
    }
    unsigned char found = 0;
    size_t end =
        line.size() < sphere_field_start + sphere_field_length ? line.size() : sphere_field_start + sphere_field_length;
    for (size_t i = sphere_field_start; i < end; ++i) found |= selection.admits[bytes[i]];
    unsigned char wanted = level_count <= minor_level_cap ? admits_major | admits_minor : admits_major;
    return (found & wanted) != 0;
}
