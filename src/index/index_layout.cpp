// layout_title and layout_line: the title block, Level lines, and the selected entries in one or
// two columns, as ASCII Text or with the Document layout's ESC/P codes.
#include "index/index_layout.h"

#include "index/spell_database.h"

// ESC/P codes of the Document layout.
static const char left_margin_8[] = "\x1bl\x08";
static const char elite[] = "\x1bM";
static const char double_width_on[] = "\x1bW1";
static const char double_width_off[] = "\x1bW0";
static const char double_strike_on[] = "\x1bG";
static const char double_strike_off[] = "\x1bH";
static const char italic_on[] = "\x1b\x34";
static const char italic_off[] = "\x1b\x35";

static const char title_tail[] = " Spells\n\n\n\n\n";  // the title's last word and four empty lines
static const char document_prefix[] = "__ ";           // the prefix field of a Document entry
static const size_t prefix_length = 3;                 // columns 1 to 3
static const size_t column_width = 40;                 // printed characters of a column in two columns
static const char column_gap[] = "   ";                // a spell line's last three positions in a column
static const char heading_break[] = "\n\n\n\n";        // before the 2nd, 4th ... heading in two columns
static const unsigned char first_printable = 32;       // a heading's first byte below it is a control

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
        out += title_tail;
    } else if (!untitled) {
        out += class_name;
        out += title_tail;
    }
}

// Appends the Document rewrite of a spell line: "__ " for the prefix, the name field between
// double-strike codes (and italic codes for a reversible spell in two columns), then the rest.
// Returns the number of control bytes put in.
static int append_document_entry(std::string_view line, bool italic, std::string& out) {
    size_t name_end = line.find("  ");
    if (name_end == std::string_view::npos) {
        // No pair of spaces: the name field runs to the end of the line, before its line feed.
        name_end = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    }
    out += document_prefix;
    out += double_strike_on;
    if (italic) out += italic_on;
    if (name_end > prefix_length) out.append(line.substr(prefix_length, name_end - prefix_length));
    out += double_strike_off;
    if (italic) out += italic_off;
    out.append(line.substr(name_end));
    return italic ? 8 : 4;
}

// A Level line: in two columns the 2nd, 4th ... heading is led by four line ends (and loses a
// leading control character such as a page-break mark); any other heading that finds a row open
// closes it first. Every heading is followed by an empty line.
static void layout_level_line(std::string_view line, const index_options& options, index_layout_state& state,
                              std::string& out) {
    if (options.two_columns && state.level_count % 2 == 1) {
        out += heading_break;
        if (!line.empty() && static_cast<unsigned char>(line[0]) < first_printable) line.remove_prefix(1);
    } else if (options.two_columns && state.row_open) {
        out += '\n';
    }
    out.append(line);
    out += '\n';
    state.next_is_left = true;
    state.row_open = false;
    ++state.level_count;
}

// One selected entry in two columns: without its line feed, cut or padded to the column's 40
// printed characters; a spell line's last three become the gap; the right column ends the row.
static void layout_column(std::string_view line, bool underline_line, const index_options& options,
                          index_layout_state& state, std::string& out) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    size_t start = out.size();
    int control_bytes = 0;
    if (options.document && !underline_line) control_bytes = append_document_entry(line, is_reversible(line), out);
    else out.append(line);
    size_t width = column_width + static_cast<size_t>(control_bytes);
    out.resize(start + width, ' ');
    if (!underline_line) out.replace(out.size() - 3, 3, column_gap);
    if (state.next_is_left) {
        state.next_is_left = false;
        state.row_open = true;
    } else {
        out += '\n';
        state.next_is_left = true;
        state.row_open = false;
    }
}

void layout_line(std::string_view line, const std::string& sphere_code, const index_options& options,
                 index_layout_state& state, std::string& out) {
    int kind = classify_line(line);
    if (kind == line_level) {
        layout_level_line(line, options, state, out);
        return;
    }
    if (kind == line_ignored) return;
    if (!select_entry(line, state.level_count, sphere_code, options.underline ? 1 : 0)) return;
    bool underline_line = is_underline_line(line);
    if (underline_line && !options.underline) return;
    if (options.two_columns) {
        layout_column(line, underline_line, options, state, out);
    } else if (options.document && !underline_line) {
        append_document_entry(line, false, out);
    } else {
        out.append(line);
    }
}

void layout_end(const index_options& options, index_layout_state& state, std::string& out) {
    if (options.two_columns && state.row_open) out += '\n';
    state.row_open = false;
}
