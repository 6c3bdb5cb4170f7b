// SPDX-License-Identifier: MIT
// What the four exports share: the formats by name, an entry line read into its fields, the
// class's access and why its selection admits an entry, code page 437 as UTF-8, and the escapes
// of HTML, JSON, CSV and Markdown.
#include "index/index_exports.h"

#include "index/index_layout.h"
#include "platform/ascii.h"
#include "platform/byte_lanes.h"
#include "platform/glyphs.h"

#include <charconv>
#include <cstdio>

static const char* const format_names[] = {"text", "document", "html", "markdown", "json", "csv"};
static const index_format formats[] = {index_format::text,     index_format::document, index_format::html,
                                       index_format::markdown, index_format::json,     index_format::csv};

bool index_format_named(std::string_view name, index_format& format) {
    for (index_format candidate : formats) {
        if (name == index_format_name(candidate)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

const char* index_format_name(index_format format) { return format_names[static_cast<int>(format)]; }

export_request export_request_for(const index_options& options, const std::string& class_name,
                                  const std::string& sphere_code, const std::string& database) {
    export_request request;
    request.class_name = class_name;
    request.sphere_code = sphere_code;
    request.database = database;
    request.two_columns = options.two_columns;
    request.underline = options.underline;
    request.crlf = options.crlf;
    return request;
}

std::unique_ptr<index_form> make_export_form(index_format format, const export_request& request) {
    switch (format) {
    case index_format::html: return make_html_form(request);
    case index_format::markdown: return make_markdown_form(request);
    case index_format::json: return make_json_form(request);
    case index_format::csv: return make_csv_form(request);
    case index_format::text:
    case index_format::document: break;
    }
    return nullptr;
}

// ---- Entry lines ----------------------------------------------------------------------------

static const size_t name_column = 3;  // column 4: the name field's start
static const char* const sphere_names[] = {"air", "earth", "fire", "water", "cosmos"};

static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The sphere letters by byte: a bit of its own for each, 0 for any other byte.
struct sphere_letter_table {
    unsigned bit[256] = {};
    sphere_letter_table() {
        for (int i = 0; major_sphere_letters[i]; ++i) bit[static_cast<unsigned char>(major_sphere_letters[i])] = 1u << i;
    }
};
static const sphere_letter_table sphere_letters;

entry_fields read_entry_fields(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    entry_fields fields;
    fields.text = line;
    fields.reversible = is_reversible(line);
    // The name begins at its first character from column 4 on (blanks before it are no part of it,
    // in every form) and ends at the first pair of spaces after it, as the Document layout takes
    // it; it never runs into the sphere field of a line that has no such pair before it.
    size_t name_start = name_column;
    while (name_start < line.size() && name_start < sphere_field_start && line[name_start] == ' ') ++name_start;
    size_t name_end = std::string_view::npos;
    if (line.size() > name_start) {
        name_end = find_space_pair(line.substr(name_start));
        if (name_end != std::string_view::npos) name_end += name_start;
    }
    if (name_end == std::string_view::npos || name_end > sphere_field_start) name_end = sphere_field_start;
    if (line.size() > name_start && name_end > name_start)
        fields.name = trimmed(line.substr(name_start, name_end - name_start));
    if (line.size() > sphere_field_start) {
        // Each letter once: at most five, gathered here and put into the field at once.
        // The field's letters are found sixteen bytes at a time where the line holds them.
        char letters[8];
        size_t count = 0;
        unsigned seen = 0;
        std::string_view field = line.substr(sphere_field_start, sphere_field_length);
        auto take = [&](char ch) {
            unsigned bit = sphere_letters.bit[static_cast<unsigned char>(ch)];
            if (bit & ~seen) {
                seen |= bit;
                letters[count++] = ch;
            }
        };
        if (line.size() >= sphere_field_start + lane_count) {
            byte_lanes lanes = load_lanes(field.data());
            lane_mask found = {};
            for (int i = 0; i < sphere_count; ++i)
                found |= lanes == static_cast<unsigned char>(major_sphere_letters[i]);
            unsigned bits = lane_bits(found) & ((1u << sphere_field_length) - 1);
            for (; bits != 0; bits &= bits - 1) take(field[first_lane(bits)]);
        } else {
            for (char ch : field) take(ch);
        }
        fields.spheres.append(letters, count);
    }
    if (line.size() > sphere_field_start + sphere_field_length)
        fields.rest = trimmed(line.substr(sphere_field_start + sphere_field_length));
    return fields;
}

std::string_view heading_text(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return trimmed(line);
}

// ---- The class's selection ------------------------------------------------------------------

export_selection prepare_export_selection(const std::string& sphere_code) {
    export_selection prepared;
    prepare_selection(sphere_code, prepared.selection);
    for (char ch : sphere_code)
        if (prepared.letters.find(ascii_upper(ch)) == std::string::npos) prepared.letters += ascii_upper(ch);
    return prepared;
}

sphere_access access_of(const export_selection& selection, char letter) {
    unsigned char admits = selection.selection.admits[static_cast<unsigned char>(letter)];
    return admits & admits_major   ? sphere_access::major
           : admits & admits_minor ? sphere_access::minor
                                   : sphere_access::none;
}

std::vector<admitting_sphere> admitting_spheres(std::string_view line, int level_count,
                                                const export_selection& selection) {
    std::vector<admitting_sphere> found;
    admitting_spheres_into(line, level_count, selection, found);
    return found;
}

void admitting_spheres_into(std::string_view line, int level_count, const export_selection& selection,
                            std::vector<admitting_sphere>& found) {
    // The field as the selection reads it: columns 37-47, or up to the end of a shorter line, its
    // line feed included.
    std::string_view field;
    if (line.size() > sphere_field_start) field = line.substr(sphere_field_start, sphere_field_length);
    found.clear();
    for (char letter : selection.letters) {
        if (field.find(letter) == std::string_view::npos) continue;
        sphere_access access = access_of(selection, letter);
        if (access == sphere_access::major || (access == sphere_access::minor && level_count <= minor_level_cap))
            found.push_back({letter, access});
    }
}

const char* sphere_name(char letter) {
    for (int i = 0; major_sphere_letters[i]; ++i)
        if (major_sphere_letters[i] == letter) return sphere_names[i];
    return nullptr;
}

const char* access_name(sphere_access access) {
    switch (access) {
    case sphere_access::major: return "major";
    case sphere_access::minor: return "minor";
    case sphere_access::none: break;
    }
    return "none";
}

// ---- Text -----------------------------------------------------------------------------------

namespace {

// What each byte becomes in one format: kept as it is, or a text of its own. Text is escaped by
// runs: the bytes up to the next one that changes are copied at once. The bytes that change are
// all controls (0-31) or none, all of 127 and above or none, and a few printable ASCII ones,
// so that sixteen bytes are looked at at once.
// A byte's escape: at most eight bytes (the longest, JSON's \u001b or HTML's &quot;, has six).
struct escape_text {
    char bytes[8] = {};
    unsigned char length = 0;
};

struct byte_escapes {
    bool changes[256] = {};
    escape_text text[256];
    bool controls_change = false;  // bytes 0-31
    bool high_change = false;      // bytes 127-255
    unsigned char specials[lane_count] = {};  // the printable ASCII bytes that change
    size_t special_count = 0;
    bool by_lanes = true;  // the bytes that change are of that shape
};

// The table of a character-wise escape: for UTF-8 text (bytes of 128 and above kept, as the
// escapes concern ASCII alone), or for code page 437 text (each byte's glyph, escaped).
template <typename Escape> byte_escapes escapes_of(Escape escape, bool from_cp437) {
    byte_escapes table;
    for (int code = 0; code < 256; ++code) {
        unsigned char byte = static_cast<unsigned char>(code);
        char ch = static_cast<char>(byte);
        std::string as_utf8 = from_cp437 && (byte < 32 || byte >= 127) ? std::string(cp437_glyph(byte))
                                                                        : std::string(1, ch);
        std::string escaped;
        if (from_cp437 || byte < 128) {
            for (char piece : as_utf8) escape(piece, escaped);
        } else {
            escaped = as_utf8;
        }
        table.changes[byte] = escaped != std::string(1, ch);
        if (escaped.size() > sizeof table.text[byte].bytes) escaped.resize(sizeof table.text[byte].bytes);
        memcpy(table.text[byte].bytes, escaped.data(), escaped.size());
        table.text[byte].length = static_cast<unsigned char>(escaped.size());
    }
    table.controls_change = table.changes[0];
    table.high_change = table.changes[127];
    for (int code = 0; code < 256; ++code) {
        bool expected = code < 32 ? table.controls_change : code >= 127 ? table.high_change : false;
        if (table.changes[code] == expected) continue;
        if (code >= 32 && code < 127 && table.special_count < lane_count)
            table.specials[table.special_count++] = static_cast<unsigned char>(code);
        else table.by_lanes = false;
    }
    return table;
}

// The bits of the lanes from at on whose byte changes.
inline unsigned changing_lanes(const char* at, const byte_escapes& escapes) {
    byte_lanes lanes = load_lanes(at);
    lane_mask found = {};
    if (escapes.controls_change) found |= lanes < 32;
    if (escapes.high_change) found |= lanes >= 127;
    for (size_t i = 0; i < escapes.special_count; ++i) found |= lanes == escapes.specials[i];
    return lane_bits(found);
}

void append_by_runs(std::string_view text, const byte_escapes& escapes, export_row& row) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* run = at;
        if (escapes.by_lanes) {
            unsigned bits = 0;
            while (end - at >= static_cast<long>(lane_count) && (bits = changing_lanes(at, escapes)) == 0)
                at += lane_count;
            if (bits != 0) {
                at += first_lane(bits);
            } else if (at < end && text.size() >= lane_count) {
                // The last bytes, in the sixteen that end with the text (the first of them seen already).
                size_t seen = lane_count - static_cast<size_t>(end - at);
                bits = changing_lanes(end - lane_count, escapes) >> seen;
                at = bits != 0 ? at + first_lane(bits) : end;
            }
        }
        while (at < end && !escapes.changes[static_cast<unsigned char>(*at)]) ++at;
        if (at > run) row.put(run, static_cast<size_t>(at - run));
        if (at == end) break;
        const escape_text& escape = escapes.text[static_cast<unsigned char>(*at)];
        memcpy(row.room(sizeof escape.bytes), escape.bytes, sizeof escape.bytes);
        row.advance(escape.length);
        ++at;
    }
}

void keep(char ch, std::string& out) { out += ch; }

void html_escape(char ch, std::string& out) {
    switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += ch;
    }
}

void json_escape(char ch, std::string& out) {
    unsigned char code = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
        out += '\\';
        out += ch;
    } else if (code < 32) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\u%04x", code);
        out += escape;
    } else {
        out += ch;
    }
}

void csv_escape(char ch, std::string& out) {
    if (ch == '"') out += '"';
    out += ch;
}

const char markdown_marks[] = "\\`*_[]<>#|~&";  // escaped wherever they stand

void markdown_escape(char ch, std::string& out) {
    if (std::string_view(markdown_marks).find(ch) != std::string_view::npos) out += '\\';
    out += ch;
}

// Each table, made once.
enum class escape_kind { none, html, json, csv, markdown };
const byte_escapes escape_tables[2][5] = {
    {escapes_of(keep, false), escapes_of(html_escape, false), escapes_of(json_escape, false),
     escapes_of(csv_escape, false), escapes_of(markdown_escape, false)},
    {escapes_of(keep, true), escapes_of(html_escape, true), escapes_of(json_escape, true), escapes_of(csv_escape, true),
     escapes_of(markdown_escape, true)}};
inline const byte_escapes& table_of(escape_kind kind, bool from_cp437) {
    return escape_tables[from_cp437 ? 1 : 0][static_cast<int>(kind)];
}

void append_json(std::string_view text, bool from_cp437, export_row& row) {
    row.put('"');
    append_by_runs(text, table_of(escape_kind::json, from_cp437), row);
    row.put('"');
}

// The bytes that make a CSV field quoted: a comma, a quote, a CR or a LF (in code page 437 text,
// bytes 13 and 10 are glyphs).
byte_escapes csv_quoting(bool from_cp437) {
    byte_escapes marks;
    const char* bytes = from_cp437 ? ",\"" : ",\"\r\n";
    for (const char* at = bytes; *at; ++at) {
        marks.changes[static_cast<unsigned char>(*at)] = true;
        marks.specials[marks.special_count++] = static_cast<unsigned char>(*at);
    }
    return marks;
}

// Whether a text holds a byte that the table changes.
bool holds_change(std::string_view text, const byte_escapes& escapes) {
    const char* at = text.data();
    const char* end = at + text.size();
    for (; end - at >= static_cast<long>(lane_count); at += lane_count)
        if (changing_lanes(at, escapes) != 0) return true;
    if (at < end && text.size() >= lane_count) return changing_lanes(end - lane_count, escapes) != 0;
    for (; at < end; ++at)
        if (escapes.changes[static_cast<unsigned char>(*at)]) return true;
    return false;
}

const byte_escapes csv_quoting_tables[2] = {csv_quoting(false), csv_quoting(true)};

void append_csv(std::string_view text, bool from_cp437, export_row& row) {
    if (!holds_change(text, csv_quoting_tables[from_cp437 ? 1 : 0])) {
        append_by_runs(text, table_of(escape_kind::none, from_cp437), row);
        return;
    }
    row.put('"');
    append_by_runs(text, table_of(escape_kind::csv, from_cp437), row);
    row.put('"');
}

void append_markdown(std::string_view text, bool from_cp437, export_row& row) {
    // What would open a block where the text starts: a list item (-, + or digits and . or )), a
    // setext underline (=). Anywhere: emphasis, code, links, raw HTML, entities, headings' closing
    // #, tables' and strike-through's marks, and the backslash itself.
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    size_t from = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == '=')) {
        row.put('\\');
        row.put(text[0]);
        from = 1;
    } else if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
        row.put(text.data(), digits);
        row.put('\\');
        row.put(text[digits]);
        from = digits + 1;
    }
    append_by_runs(text.substr(from), table_of(escape_kind::markdown, from_cp437), row);
}

}  // namespace

void append_number(long number, export_row& row) {
    char* at = row.room(24);
    std::to_chars_result end = std::to_chars(at, at + 24, number);
    row.advance(static_cast<size_t>(end.ptr - at));
}

void append_number(long number, std::string& out) {
    export_row row(out);
    append_number(number, row);
}

void append_cp437_as_utf8(std::string_view bytes, std::string& out) {
    export_row row(out);
    append_by_runs(bytes, table_of(escape_kind::none, true), row);
}

std::string cp437_as_utf8(std::string_view bytes) {
    std::string out;
    append_cp437_as_utf8(bytes, out);
    return out;
}

std::string name_as_utf8(const std::string& bytes) {
    if (!utf8_is_valid(bytes)) return cp437_as_utf8(bytes);
    std::string out;
    for (char byte : bytes) {
        unsigned char code = static_cast<unsigned char>(byte);
        if (code < 32 || code == 127) out += cp437_glyph(code);
        else out += byte;
    }
    return out;
}

void append_json_string(std::string_view text, export_row& row) { append_json(text, false, row); }
void append_cp437_html(std::string_view bytes, export_row& row) {
    append_by_runs(bytes, table_of(escape_kind::html, true), row);
}
void append_cp437_json_string(std::string_view bytes, export_row& row) { append_json(bytes, true, row); }
void append_cp437_csv_field(std::string_view bytes, export_row& row) { append_csv(bytes, true, row); }
void append_cp437_markdown(std::string_view bytes, export_row& row) { append_markdown(bytes, true, row); }

void append_html_escaped(std::string_view text, std::string& out) {
    export_row row(out);
    append_by_runs(text, table_of(escape_kind::html, false), row);
}
void append_json_string(std::string_view text, std::string& out) {
    export_row row(out);
    append_json(text, false, row);
}
void append_csv_field(std::string_view text, std::string& out) {
    export_row row(out);
    append_csv(text, false, row);
}
void append_markdown_escaped(std::string_view text, std::string& out) {
    export_row row(out);
    append_markdown(text, false, row);
}

void append_cp437_html(std::string_view bytes, std::string& out) {
    export_row row(out);
    append_cp437_html(bytes, row);
}
void append_cp437_json_string(std::string_view bytes, std::string& out) {
    export_row row(out);
    append_cp437_json_string(bytes, row);
}
void append_cp437_csv_field(std::string_view bytes, std::string& out) {
    export_row row(out);
    append_cp437_csv_field(bytes, row);
}
void append_cp437_markdown(std::string_view bytes, std::string& out) {
    export_row row(out);
    append_cp437_markdown(bytes, row);
}
