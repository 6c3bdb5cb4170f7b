// SPDX-License-Identifier: MIT
// layout_title and layout_line: the title block, Level lines, and the selected entries in one or
// two columns, as ASCII Text or with the Document layout's ESC/P codes.
#include "index/index_layout.h"

#include "index/spell_database.h"
#include "platform/byte_lanes.h"

#include <cstdint>
#include <cstring>

// ESC/P codes of the Document layout.
static const char left_margin_8[] = "\x1bl\x08";
static const char elite[] = "\x1bM";
static const char double_width_on[] = "\x1bW1";
static const char double_width_off[] = "\x1bW0";
static const char double_strike_on[] = "\x1bG";
static const char double_strike_off[] = "\x1bH";
static const char italic_on[] = "\x1b\x34";
static const char italic_off[] = "\x1b\x35";

static const char title_word[] = " Spells";  // the title's last word, then five line ends
static const int title_line_ends = 5;
static const char document_prefix[] = "__ ";      // the prefix field of a Document entry
static const size_t prefix_length = 3;            // columns 1 to 3
static const size_t code_length = 2;              // the double-strike and italic codes
static const char column_gap[] = "   ";           // a spell line's last three positions in a column
static const int heading_break = 4;               // line ends before the 2nd, 4th ... heading in two columns
static const unsigned char first_printable = 32;  // a heading's first byte below it is a control

// One line end: 13 10 in a file, 10 on the printer.
static void end_line(const index_options& options, std::string& out);

static void append_title_tail(const index_options& options, std::string& out) {
    out += title_word;
    for (int i = 0; i < title_line_ends; ++i) end_line(options, out);
}

static void end_line(const index_options& options, std::string& out) {
    if (options.crlf) out.append("\r\n", 2);
    else out += '\n';
}

// A text as read, its closing line feed (where it has one) written as the layout's line end.
static void append_line(std::string_view line, const index_options& options, std::string& out) {
    out.append(line.data(), line.size());
    if (options.crlf && !line.empty() && line.back() == '\n') {
        out.back() = '\r';
        out.push_back('\n');
    }
}

void layout_title(const index_options& options, const std::string& class_name, bool untitled, std::string& out) {
    if (options.document) {
        out += left_margin_8;
        out += elite;
        if (untitled) return;
        out += double_width_on;
        out += double_strike_on;
        out += italic_on;
        out += class_name;
        out += italic_off;
        out += double_width_off;
        out += double_strike_off;
        append_title_tail(options, out);
    } else if (!untitled) {
        out += class_name;
        append_title_tail(options, out);
    }
}

// Thirty-two positions are tested at once (the usual name ends within them, so the test takes no
// branch on its length), and the first pair is the lowest bit of the mask; the line's last bytes
// one by one.
__attribute__((always_inline)) static inline size_t space_pair_at(std::string_view line) {
    const char* data = line.data();
    size_t i = 0;
    for (; i + 2 * lane_count + 1 <= line.size(); i += 2 * lane_count) {
        const char* low = data + i;
        const char* high = low + lane_count;
        unsigned low_pairs = lane_bits((load_lanes(low) == ' ') & (load_lanes(low + 1) == ' '));
        unsigned high_pairs = lane_bits((load_lanes(high) == ' ') & (load_lanes(high + 1) == ' '));
        unsigned pairs = low_pairs | high_pairs << lane_count;
        if (pairs != 0) return i + first_lane(pairs);
    }
    for (; i + 1 < line.size(); ++i)
        if (data[i] == ' ' && data[i + 1] == ' ') return i;
    return std::string_view::npos;
}

// The same search for other callers; the Document entry has it built in.
size_t find_space_pair(std::string_view line) { return space_pair_at(line); }

// The pieces of a spell line in the Document layout.
struct document_pieces {
    std::string_view name = "";  // the name field (empty: no characters between prefix and pair)
    std::string_view rest;       // what follows the name, without the line feed
    size_t name_readable = 0;    // the line's bytes from the name's start on
    bool italic = false;         // italic codes around the name (a reversible spell in two columns)
    bool line_end = false;       // a file's 13 10 at the end
    size_t length() const {
        return prefix_length + code_length + name.size() + code_length + rest.size() + (italic ? 2 * code_length : 0) +
               (line_end ? 2 : 0);
    }
};

__attribute__((always_inline)) static inline document_pieces document_pieces_of(std::string_view line, bool italic,
                                                                                const index_options& options) {
    size_t name_end = space_pair_at(line);
    if (name_end == std::string_view::npos) {
        // No pair of spaces: the name field runs to the end of the line, before its line feed.
        name_end = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    }
    // name_end lies within the line: the pieces are taken without bounds checks.
    document_pieces pieces;
    if (name_end > prefix_length) {
        pieces.name = std::string_view(line.data() + prefix_length, name_end - prefix_length);
        pieces.name_readable = line.size() - prefix_length;
    }
    size_t rest_length = line.size() - name_end;
    pieces.italic = italic;
    pieces.line_end = options.crlf && rest_length > 0 && line.back() == '\n';
    pieces.rest = std::string_view(line.data() + name_end, rest_length - (pieces.line_end ? 1 : 0));
    return pieces;
}

// The bytes a name is copied in at once, where the line and the destination have them.
static const size_t name_copy = 2 * lane_count;

// Moves `count` bytes (the ranges may overlap): up to 64 as two loads of a fixed size that
// overlap, both taken before either is stored, without a call and without touching a byte
// outside the two ranges; more by memmove.
__attribute__((always_inline)) static inline void move_short(char* to, const char* from, size_t count) {
    if (count > 4 * lane_count) {
        memmove(to, from, count);
    } else if (count >= 2 * lane_count) {
        byte_lanes a = load_lanes(from), b = load_lanes(from + lane_count);
        byte_lanes c = load_lanes(from + count - 2 * lane_count), d = load_lanes(from + count - lane_count);
        memcpy(to, &a, lane_count);
        memcpy(to + lane_count, &b, lane_count);
        memcpy(to + count - 2 * lane_count, &c, lane_count);
        memcpy(to + count - lane_count, &d, lane_count);
    } else if (count >= lane_count) {
        byte_lanes a = load_lanes(from), b = load_lanes(from + count - lane_count);
        memcpy(to, &a, lane_count);
        memcpy(to + count - lane_count, &b, lane_count);
    } else if (count >= 4) {
        uint64_t a = 0, b = 0;
        size_t half = count >= 8 ? 8 : 4;
        memcpy(&a, from, half);
        memcpy(&b, from + count - half, half);
        memcpy(to, &a, half);
        memcpy(to + count - half, &b, half);
    } else {
        char bytes[3];
        for (size_t i = 0; i < count; ++i) bytes[i] = from[i];
        for (size_t i = 0; i < count; ++i) to[i] = bytes[i];
    }
}

// Writes the pieces to `to`, which has room for their length, and for name_copy bytes from the
// name's place on where room_behind is set. Built into its caller, where room_behind is known.
__attribute__((always_inline)) static inline void write_document_entry(const document_pieces& pieces, char* to,
                                                                       bool room_behind) {
    auto put = [&to](const char* bytes, size_t count) {
        memcpy(to, bytes, count);
        to += count;
    };
    put(document_prefix, prefix_length);
    put(double_strike_on, code_length);
    if (pieces.italic) put(italic_on, code_length);
    if (room_behind && pieces.name.size() <= name_copy && pieces.name_readable >= name_copy) {
        // A copy of fixed size takes no branch on the name's length; the bytes it puts behind the
        // name are written over by the pieces that follow.
        memcpy(to, pieces.name.data(), name_copy);
        to += pieces.name.size();
    } else {
        put(pieces.name.data(), pieces.name.size());
    }
    put(double_strike_off, code_length);
    if (pieces.italic) put(italic_off, code_length);
    move_short(to, pieces.rest.data(), pieces.rest.size());
    to += pieces.rest.size();
    if (pieces.line_end) put("\r\n", 2);
}

// Appends the Document rewrite of a spell line: "__ " for the prefix, the name field between
// double-strike codes (and italic codes for a reversible spell in two columns), then the rest.
// Returns the number of control bytes put in.
static int append_document_entry(std::string_view line, bool italic, const index_options& options, std::string& out) {
    document_pieces pieces = document_pieces_of(line, italic, options);
    size_t length = pieces.length();
    // The entry of any line the index reads is put together here and appended in one piece; a
    // longer line (given by a caller of the layout itself) is written into the grown output.
    char entry[2 * database_line_limit + name_copy];
    if (length <= 2 * database_line_limit) {
        write_document_entry(pieces, entry, true);
        out.append(entry, length);
    } else {
        size_t at = out.size();
        out.resize(at + length);
        write_document_entry(pieces, &out[at], false);
    }
    return italic ? 8 : 4;
}

// A Level line: in two columns the 2nd, 4th ... heading is led by four line ends (and loses a
// leading control character such as a page-break mark); any other heading that finds a row open
// closes it first. Every heading is followed by an empty line.
void layout_level(std::string_view line, const index_options& options, index_layout_state& state, std::string& out) {
    if (options.two_columns && state.level_count % 2 == 1) {
        for (int i = 0; i < heading_break; ++i) end_line(options, out);
        if (!line.empty() && static_cast<unsigned char>(line[0]) < first_printable) line.remove_prefix(1);
    } else if (options.two_columns && state.row_open) {
        end_line(options, out);
    }
    append_line(line, options, out);
    end_line(options, out);
    state.next_is_left = true;
    state.row_open = false;
    ++state.level_count;
}

// The widest cell: a reversible spell's, with its italic codes.
static const size_t widest_cell = two_column_width + 4 * code_length;

// Writes a spell line's Document entry as a cell of the second layout at `to`, which has room for
// the entry and widest_cell bytes behind it: cut or padded to the column's printed characters,
// its last three the gap. Returns the cell's length.
__attribute__((always_inline)) static inline size_t write_document_cell(const document_pieces& pieces, char* to) {
    size_t width = two_column_width + (pieces.italic ? 4 * code_length : 2 * code_length);
    write_document_entry(pieces, to, true);
    memset(to + pieces.length(), ' ', widest_cell);  // a fixed size: the padding any shorter entry needs
    memcpy(to + width - 3, column_gap, 3);
    return width;
}

// The cell put together here and appended in one piece.
static void append_document_cell(std::string_view line, std::string& out) {
    bool italic = is_reversible(line);
    index_options no_line_end;
    document_pieces pieces = document_pieces_of(line, italic, no_line_end);
    size_t length = pieces.length();
    char cell[2 * database_line_limit + name_copy + widest_cell];
    if (length > 2 * database_line_limit) {
        size_t width = two_column_width + (italic ? 4 * code_length : 2 * code_length);
        size_t start = out.size();
        append_document_entry(line, italic, no_line_end, out);
        out.resize(start + width, ' ');
        out.replace(out.size() - 3, 3, column_gap);
        return;
    }
    out.append(cell, write_document_cell(pieces, cell));
}

// Moves the two columns on by a cell: whether it ends its row (the right column).
static bool cell_ends_row(index_layout_state& state) {
    if (state.next_is_left) {
        state.next_is_left = false;
        state.row_open = true;
        return false;
    }
    state.next_is_left = true;
    state.row_open = false;
    return true;
}

// One selected entry in two columns: without its line feed, cut or padded to the column's 40
// printed characters; a spell line's last three become the gap; the right column ends the row.
static void layout_column(std::string_view line, bool underline_line, const index_options& options,
                          index_layout_state& state, std::string& out) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (options.document && !underline_line) {
        append_document_cell(line, out);
    } else {
        size_t start = out.size();
        out.append(line.data(), line.size());
        out.resize(start + two_column_width, ' ');
        if (!underline_line) out.replace(out.size() - 3, 3, column_gap);
    }
    if (cell_ends_row(state)) end_line(options, out);
}

index_layout_state layout_start(const std::string& sphere_code) {
    index_layout_state state;
    prepare_selection(sphere_code, state.selection);
    return state;
}

void layout_line(std::string_view line, const index_options& options, index_layout_state& state, std::string& out) {
    line_kind kind = classify_line(line);
    if (kind == line_kind::level) {
        layout_level(line, options, state, out);
        return;
    }
    if (kind == line_kind::ignored) return;
    if (!select_prepared(line, state.level_count, state.selection, options.underline ? 1 : 0)) return;
    bool underline_line = is_underline_line(line);
    if (underline_line && !options.underline) return;
    layout_entry(line, underline_line, options, state, out);
}

// The entry step, built into both of its callers: the index run calls it for every entry.
__attribute__((always_inline)) static inline void entry_step(std::string_view line, bool underline_line,
                                                             const index_options& options, index_layout_state& state,
                                                             std::string& out) {
    if (options.two_columns) {
        layout_column(line, underline_line, options, state, out);
    } else if (options.document && !underline_line) {
        append_document_entry(line, false, options, out);
    } else {
        append_line(line, options, out);
    }
}

void layout_entry(std::string_view line, bool underline_line, const index_options& options, index_layout_state& state,
                  std::string& out) {
    entry_step(line, underline_line, options, state, out);
}

// The staged bytes appended at once, and the room behind them for one more entry or cell.
static const size_t staged_at_once = 1 << 16;
static const size_t staged_entry_room = 2 * database_line_limit + name_copy + widest_cell + 2;

// The form's steps are the layout's own, but for the Document entries it stages.
void layout_form::title(std::string& out) { layout_title(options_, class_name_, untitled_, out); }

void layout_form::level_line(std::string_view line, int, long, std::string& out) {
    append_staged(out);
    layout_level(line, options_, state_, out);
}

void layout_form::entry(std::string_view line, bool underline_line, int, long, std::string& out) {
    if (stages_) {
        if (!underline_line && (options_.two_columns ? stage_document_cell(line) : stage_document_entry(line))) {
            if (staged_length_ >= staged_at_once) append_staged(out);
            return;
        }
        append_staged(out);
    }
    entry_step(line, underline_line, options_, state_, out);
}

void layout_form::end(std::string& out) {
    append_staged(out);
    layout_end(options_, state_, out);
}

bool layout_form::stage_document_entry(std::string_view line) {
    document_pieces pieces = document_pieces_of(line, false, options_);
    size_t length = pieces.length();
    if (length > 2 * database_line_limit) return false;  // a longer line (given by a caller of the layout itself)
    if (!staged_) staged_.reset(new char[staged_at_once + staged_entry_room]);
    write_document_entry(pieces, staged_.get() + staged_length_, true);
    staged_length_ += length;
    return true;
}

bool layout_form::stage_document_cell(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    index_options no_line_end;
    document_pieces pieces = document_pieces_of(line, is_reversible(line), no_line_end);
    if (pieces.length() > 2 * database_line_limit) return false;
    if (!staged_) staged_.reset(new char[staged_at_once + staged_entry_room]);
    char* cell = staged_.get() + staged_length_;
    size_t width = write_document_cell(pieces, cell);
    if (cell_ends_row(state_)) {
        if (options_.crlf) cell[width++] = '\r';
        cell[width++] = '\n';
    }
    staged_length_ += width;
    return true;
}

void layout_form::append_staged(std::string& out) {
    if (staged_length_ == 0) return;
    out.append(staged_.get(), staged_length_);
    staged_length_ = 0;
}

void layout_end(const index_options& options, index_layout_state& state, std::string& out) {
    if (options.two_columns && state.row_open) end_line(options, out);
    state.row_open = false;
}
