// SPDX-License-Identifier: MIT
// What the four exports share: the formats by name, an entry line read into its fields, the
// class's access and why its selection admits an entry, code page 437 as UTF-8, and the escapes
// of HTML, JSON, CSV and Markdown.
#include "index/index_exports.h"

#include "platform/ascii.h"
#include "platform/glyphs.h"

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

static bool is_sphere_letter(char ch) {
    return ch != 0 && std::string_view(major_sphere_letters).find(ch) != std::string_view::npos;
}

entry_fields read_entry_fields(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    entry_fields fields;
    fields.text = line;
    fields.reversible = is_reversible(line);
    // The name ends at the first pair of spaces, as the Document layout takes it, and never runs
    // into the sphere field of a line that has no such pair before it.
    size_t name_end = line.find("  ", name_column);
    if (name_end == std::string_view::npos || name_end > sphere_field_start) name_end = sphere_field_start;
    if (line.size() > name_column) fields.name = trimmed(line.substr(name_column, name_end - name_column));
    if (line.size() > sphere_field_start) {
        for (char ch : line.substr(sphere_field_start, sphere_field_length))
            if (is_sphere_letter(ch) && fields.spheres.find(ch) == std::string::npos) fields.spheres += ch;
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
    // The field as the selection reads it: columns 37-47, or up to the end of a shorter line, its
    // line feed included.
    std::string_view field;
    if (line.size() > sphere_field_start) field = line.substr(sphere_field_start, sphere_field_length);
    std::vector<admitting_sphere> found;
    for (char letter : selection.letters) {
        if (field.find(letter) == std::string_view::npos) continue;
        sphere_access access = access_of(selection, letter);
        if (access == sphere_access::major || (access == sphere_access::minor && level_count <= minor_level_cap))
            found.push_back({letter, access});
    }
    return found;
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

void append_cp437_as_utf8(std::string_view bytes, std::string& out) {
    for (char byte : bytes) {
        unsigned char code = static_cast<unsigned char>(byte);
        if (code >= 32 && code < 127) out += byte;
        else out += cp437_glyph(code);
    }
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

void append_html_escaped(std::string_view text, std::string& out) {
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
}

void append_json_string(std::string_view text, std::string& out) {
    out += '"';
    for (char ch : text) {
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
    out += '"';
}

void append_csv_field(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text.data(), text.size());
        return;
    }
    out += '"';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

void append_markdown_escaped(std::string_view text, std::string& out) {
    // What would open a block where the text starts: a list item (-, + or digits and . or )), a
    // setext underline (=). Anywhere: emphasis, code, links, raw HTML, entities, headings' closing
    // #, tables' and strike-through's marks, and the backslash itself.
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        bool block_mark = (i == 0 && (ch == '-' || ch == '+' || ch == '=')) ||
                          (i == digits && digits > 0 && (ch == '.' || ch == ')'));
        if (block_mark || std::string_view("\\`*_[]<>#|~&").find(ch) != std::string_view::npos) out += '\\';
        out += ch;
    }
}
