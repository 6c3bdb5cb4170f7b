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
// The same into a list of the caller's, which keeps its room from one line to the next.
void admitting_spheres_into(std::string_view line, int level_count, const export_selection& selection,
                            std::vector<admitting_sphere>& found);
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

// A row of an export put together in a buffer of its own and appended to the output in one
// piece when it goes (or when the buffer is full: a row of any length is written whole).
class export_row {
public:
    explicit export_row(std::string& out) : out_(out) {}
    export_row(const export_row&) = delete;
    export_row& operator=(const export_row&) = delete;
    ~export_row() { flush(); }

    void put(char ch) {
        if (at_ == buffer_ + capacity) flush();
        *at_++ = ch;
    }
    void put(const char* bytes, size_t count) {
        if (count > static_cast<size_t>(buffer_ + capacity - at_)) {
            spill(bytes, count);
            return;
        }
        memcpy(at_, bytes, count);
        at_ += count;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    // Room for `count` (at most 64) bytes from the returned place on; advance() then takes those
    // of them that were written.
    char* room(size_t count) {
        if (count > static_cast<size_t>(buffer_ + capacity - at_)) flush();
        return at_;
    }
    void advance(size_t count) { at_ += count; }
    void flush() {
        out_.append(buffer_, static_cast<size_t>(at_ - buffer_));
        at_ = buffer_;
    }

private:
    static constexpr size_t capacity = 4096;
    void spill(const char* bytes, size_t count) {
        flush();
        out_.append(bytes, count);
    }
    std::string& out_;
    char buffer_[capacity];
    char* at_ = buffer_;
};

// A number in decimal, as std::to_string writes it.
void append_number(long number, std::string& out);
void append_number(long number, export_row& row);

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
// The same into a row.
void append_json_string(std::string_view text, export_row& row);
void append_cp437_html(std::string_view bytes, export_row& row);
void append_cp437_json_string(std::string_view bytes, export_row& row);
void append_cp437_csv_field(std::string_view bytes, export_row& row);
void append_cp437_markdown(std::string_view bytes, export_row& row);
