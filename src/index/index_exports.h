// SPDX-License-Identifier: MIT
// The index for the web, wikis and scripts: HTML, Markdown, JSON and CSV forms of the index run,
// so that they list exactly the lines the text index lists, in the same order. What the four
// forms share: the index's formats by name, an entry line read into its fields by the columns
// the index reads, why the class's selection admits an entry, and the text of the database (code
// page 437) written as UTF-8 with each format's escaping.
#pragma once

#include "index/index_layout.h"
#include "index/index_run.h"
#include "index/spell_database.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The forms of the index: the Type menu's two layouts, and the four exports.
enum class index_format { text, document, html, markdown, json, csv };

// The format a name stands for ("text", "document", "html", "markdown", "json", "csv"); false
// for any other name.
bool index_format_named(std::string_view name, index_format& format);
const char* index_format_name(index_format format);
// One of the four exports, rather than the Type menu's layouts.
inline bool is_export_format(index_format format) {
    return format != index_format::text && format != index_format::document;
}

// What an export says about its run besides the lines: the class, the database, the options.
struct export_request {
    std::string class_name;    // the title: UTF-8 when it is valid UTF-8, else code page 437
    std::string sphere_code;   // the class's sphere code, as the selection takes it
    std::string database;      // the database file as given or found
    bool two_columns = false;  // html: the spells laid in two columns
    bool underline = true;     // the Underline option: underline lines are listed
    bool crlf = true;          // csv: rows end with CR LF (RFC 4180), else LF
    bool bom = false;          // csv: a UTF-8 byte order mark first, for spreadsheets that need one
};

// The request of an export laid out with these choices (columns, Underline, line ends).
export_request export_request_for(const index_options& options, const std::string& class_name,
                                  const std::string& sphere_code, const std::string& database);
// The form of one of the four exports; null for text and document.
std::unique_ptr<index_form> make_export_form(index_format format, const export_request& request);
// Each export's own form (export_html.cpp, export_markdown.cpp, export_json.cpp, export_csv.cpp).
std::unique_ptr<index_form> make_html_form(const export_request& request);
std::unique_ptr<index_form> make_markdown_form(const export_request& request);
std::unique_ptr<index_form> make_json_form(const export_request& request);
std::unique_ptr<index_form> make_csv_form(const export_request& request);

// ---- What the forms share -------------------------------------------------------------------

// An entry line read into its fields, as the index's columns place them. The texts are views
// into the line (code page 437 bytes), without its line feed and without the spaces around them.
struct entry_fields {
    std::string_view text;    // the whole line
    std::string_view name;    // from column 4 up to the first pair of spaces (at most to column 36)
    std::string spheres;      // the sphere letters (A E F W C) of columns 37-47, in their order, each once
    bool reversible = false;  // "(R)" stands anywhere in the line
    std::string_view rest;    // what follows the sphere field
};
entry_fields read_entry_fields(std::string_view line);
// A Level line's own text: without its line feed and the spaces around it.
std::string_view heading_text(std::string_view line);

// A sphere of the class that admits an entry under the selection rule.
enum class sphere_access { none, minor, major };
struct admitting_sphere {
    char letter;  // the letter found in the sphere field (upper case)
    sphere_access access;
};
// The class's sphere access prepared once for a run.
struct export_selection {
    entry_selection selection;  // the index's own selection table
    std::string letters;        // the code's characters in upper case, in its order, each once
};
export_selection prepare_export_selection(const std::string& sphere_code);
// The access the class has to the sphere of a letter (upper case): major, minor or none.
sphere_access access_of(const export_selection& selection, char letter);
// The characters of the class's code that admit a spell line read under level_count Level lines,
// in the code's order: each whose letter stands in the sphere field and whose access reaches that
// level (major at every level, minor under the first three Level lines only).
std::vector<admitting_sphere> admitting_spheres(std::string_view line, int level_count,
                                                const export_selection& selection);
// The same for a sphere field as the selection reads it (columns 37-47, or up to the end of a
// shorter line, its line feed included): `length` bytes from `field` on, of which sixteen can be
// read. Each admitting character's position in selection.letters goes into `found` (room for
// all of them); the count is returned.
size_t admitting_letters(const char* field, size_t length, int level_count, const export_selection& selection,
                         size_t* found);
// The name of a sphere letter ("air" for A ...), or null for a character that is no sphere letter.
const char* sphere_name(char letter);
const char* access_name(sphere_access access);  // "none", "minor", "major"

// Text from the database, taken as code page 437, as UTF-8: each byte its glyph, so that no
// control byte comes out (0 becomes a space, 7 a bullet, 27 a left arrow ...).
void append_cp437_as_utf8(std::string_view bytes, std::string& out);
std::string cp437_as_utf8(std::string_view bytes);
// A name from a profile or the command line, or a file name: kept as it is when it is valid UTF-8
// (its control characters shown as their glyphs), else taken as code page 437.
std::string name_as_utf8(const std::string& bytes);

// A number in decimal, as std::to_string writes it.
void append_number(long number, std::string& out);

// The escapes of each format, for UTF-8 text.
void append_html_escaped(std::string_view text, std::string& out);      // & < > " '
void append_json_string(std::string_view text, std::string& out);       // quoted, \" \\ and \uXXXX for controls
void append_csv_field(std::string_view text, std::string& out);         // quoted where RFC 4180 needs it
void append_markdown_escaped(std::string_view text, std::string& out);  // inline text that starts a block
// The same escapes for text from the database (code page 437), written as UTF-8 in one step:
// the same bytes as the escape of cp437_as_utf8(bytes).
void append_cp437_html(std::string_view bytes, std::string& out);
void append_cp437_json_string(std::string_view bytes, std::string& out);
void append_cp437_csv_field(std::string_view bytes, std::string& out);
void append_cp437_markdown(std::string_view bytes, std::string& out);

// ---- Rows written at the speed of a copy ----------------------------------------------------
// The forms look at each line once, sixteen bytes at a time: a bit for each byte that their
// format changes and for each space, so that the fields are found and the runs between escapes
// are copied without a look at each byte. A row is written through a pointer into room that
// holds the longest row the line can make, and goes to the output in one piece.

// How texts are scanned: 32 bytes at a time where the processor has AVX2, else sixteen (the
// plain path, which the tests also take by turning wide_lanes off).
struct export_scan_state {
    bool wide_lanes;
};
extern export_scan_state export_scan;

// The escapes a text is written with: none (code page 437 as UTF-8 alone), or a format's.
enum class escape_kind { none, html, json, csv, markdown };

// A piece of a scanned text: its bytes from begin up to end.
struct text_span {
    size_t begin = 0, end = 0;
    bool empty() const { return begin == end; }
    size_t size() const { return end - begin; }
};

// Text looked at once for one kind of escape: its bytes copied where they can be read sixteen
// bytes at a time past their end, a bit for each byte the escape may change and for each space,
// and whether "(R)" stands in it. Kept from one text to the next, it asks for memory only while
// its room grows to the longest text.
class scanned_text {
public:
    // from_cp437: the bytes are code page 437 (from the database), else UTF-8.
    void scan(std::string_view bytes, escape_kind kind, bool from_cp437);
    template <escape_kind kind>
    void scan_as(std::string_view bytes, bool from_cp437);  // the same for one kind
    size_t size() const { return size_; }
    const char* data() const { return bytes_.data(); }
    text_span whole() const { return {0, size_}; }
    bool holds_reversible_mark() const { return reversible_mark_; }
    // Bit i of word i / 64 for each byte i that is a space; a word of zeros after the text's.
    const uint64_t* blanks() const { return blanks_.data(); }
    // The most bytes that writing a span of the text takes, with what a copy writes past its end.
    size_t most_written() const { return size_ * longest_escape + 2 * lane_count; }

    // Each writes the span at `at`, escaped (code page 437 as UTF-8), and returns its end. The
    // room must hold most_written() bytes; up to sixteen bytes past the end may be overwritten.
    char* put(char* at, text_span span) const;
    char* put_json(char* at, text_span span) const;      // quoted
    char* put_csv(char* at, text_span span) const;       // quoted where RFC 4180 needs it
    char* put_markdown(char* at, text_span span) const;  // and what would open a block at its start

    static constexpr size_t longest_escape = 8;  // the bytes one byte's escape takes at most

private:
    std::vector<char> bytes_;        // the text, then zeros
    std::vector<uint64_t> changes_;  // bit i of word i / 64: byte i may change
    std::vector<uint64_t> blanks_;   // the same for the spaces
    size_t size_ = 0;
    escape_kind kind_ = escape_kind::none;
    bool from_cp437_ = true;
    bool reversible_mark_ = false;
};

// An entry line of the run read into its fields for an export (as read_entry_fields reads it),
// each field a span of the line's scanned bytes, which the line feed ends when it has one.
struct export_line {
    scanned_text bytes;
    text_span text, name, rest;  // text: the whole line without its line feed
    char letters[sphere_count];  // the sphere letters, letter_count of them
    size_t letter_count = 0;
    bool reversible = false;
    // Reads a line as the run hands it, for the escapes of a kind.
    void read(std::string_view line, escape_kind kind);
    template <escape_kind kind>
    void read_as(std::string_view line);  // the same for one kind
    std::string_view sphere_letters() const { return std::string_view(letters, letter_count); }
};

// Room for the rows of a form, kept from one row to the next.
class export_row {
public:
    // The start of room for `most` bytes.
    char* room(size_t most) {
        if (room_.size() < most) room_.resize(most);
        return room_.data();
    }
    // Appends the row, from the room's start up to `end`, to the output.
    void append_to(std::string& out, const char* end) const {
        out.append(room_.data(), static_cast<size_t>(end - room_.data()));
    }

private:
    std::vector<char> room_;
};

// Rows collected for the output and appended to it in large pieces: a form writes each row
// through a pointer at the end of the rows before it, and hands them all on before anything
// else goes to the output (a heading, the end) and at the end of the run.
class export_rows {
public:
    // The start of room for `most` bytes after the rows so far; the rows go to `out` first
    // where they leave too little room.
    char* room(size_t most, std::string& out) {
        if (buffer_.size() - used_ < most) {
            flush(out);
            if (buffer_.size() < most) buffer_.resize(most > piece ? most : piece);
        }
        return buffer_.data() + used_;
    }
    // Keeps the row written from room()'s start up to `end`.
    void keep(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
    // Appends the rows so far to the output.
    void flush(std::string& out) {
        out.append(buffer_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr size_t piece = 64 * 1024;  // the rows appended at once
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// Bytes written through a pointer: each returns the end of what it wrote.
template <size_t size>
inline char* put(char* at, const char (&text)[size]) {
    memcpy(at, text, size - 1);
    return at + size - 1;
}
inline char* put(char* at, std::string_view text) {
    memcpy(at, text.data(), text.size());
    return at + text.size();
}
constexpr size_t longest_number = 20;  // the digits and sign of a long
char* put_long_number(char* at, long number);  // any number; put_number for the one digit inline
inline char* put_number(char* at, long number) {
    if (number < 0 || number >= 10) return put_long_number(at, number);
    *at = static_cast<char>('0' + number);
    return at + 1;
}
