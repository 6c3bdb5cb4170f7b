// SPDX-License-Identifier: MIT
// The index as one JSON document for scripts: its format's name and version, the class (its name, sphere code and access to
// each sphere), the database, the Underline option, and the levels in order, each with its
// heading and its entries; each entry with its fields, its database line and the class's spheres
// that admit it. The field names are stable; kvpriest-index(1) describes each.
#include "index/index_exports.h"

#include <algorithm>

namespace {

// The version of the document's shape: raised whenever a field is added, changes or goes away
// (share/kvpriest/kvpriest-index.schema.json describes version 1).
const long json_format_version = 1;

// A string of letters alone, quoted.
char* put_plain_string(char* at, std::string_view letters) {
    *at++ = '"';
    at = put(at, letters);
    *at++ = '"';
    return at;
}

class json_form : public index_form {
public:
    explicit json_form(const export_request& request)
        : request_(request),
          selection_(prepare_export_selection(request.sphere_code)),
          admitting_(selection_.letters.size()) {
        // What each character of the code says where it admits an entry.
        for (char letter : selection_.letters) {
            // The names of spheres and of access are plain lower-case words: nothing to escape.
            const char* name = sphere_name(letter);
            std::string admitted = name ? std::string("{\"sphere\": \"") + name + "\"" : "{\"sphere\": null";
            admitted += ", \"letter\": ";
            append_cp437_json_string(std::string_view(&letter, 1), admitted);
            admitted += ", \"access\": \"";
            admitted += access_name(access_of(selection_, letter));
            admitted += "\"}";
            admitted_length_ += admitted.size() + 2;
            admitted_.push_back(admitted);
        }
    }

    void title(std::string& out) override {
        out += "{\n  \"format\": \"kvpriest-index\",\n  \"version\": ";
        append_number(json_format_version, out);
        out += ",\n  \"class\": {\n    \"name\": ";
        append_json_string(name_as_utf8(request_.class_name), out);
        out += ",\n    \"sphere_code\": ";
        append_json_string(name_as_utf8(request_.sphere_code), out);
        out += ",\n    \"access\": {";
        for (int i = 0; major_sphere_letters[i]; ++i) {
            out += i ? ", " : "";
            append_json_string(sphere_name(major_sphere_letters[i]), out);
            out += ": ";
            append_json_string(access_name(access_of(selection_, major_sphere_letters[i])), out);
        }
        out += "}\n  },\n  \"database\": ";
        append_json_string(name_as_utf8(request_.database), out);
        out += ",\n  \"underline\": ";
        out += request_.underline ? "true" : "false";
        out += ",\n  \"levels\": [";
    }

    void level_line(std::string_view line, int level, long line_number, std::string& out) override {
        close_level(out);
        open_level(level, out);
        append_cp437_json_string(heading_text(line), out);
        out += ",\n      \"line\": ";
        append_number(line_number, out);
        out += ",\n      \"entries\": [";
    }

    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override {
        if (!level_open_) {
            // The entries before the first Level line: level 0, without a heading.
            open_level(0, out);
            out += "null,\n      \"line\": null,\n      \"entries\": [";
        }
        line_.read(line, escape_kind::json);
        const scanned_text& bytes = line_.bytes;
        char* row = row_.room(3 * bytes.most_written() + admitted_length_ + 2 * sphere_count + 256);
        char* at = entries_ ? put(row, ",\n        {") : put(row, "\n        {");
        ++entries_;
        at = underline_line ? put(at, "\"kind\": \"underline\", \"line\": ")
                            : put(at, "\"kind\": \"spell\", \"line\": ");
        at = put_number(at, line_number);
        if (underline_line) {
            // An underline line is listed for the Underline option, whatever its sphere field holds.
            at = put(at,
                     ", \"name\": \"\", \"spheres\": \"\", \"reversible\": false, \"rest\": \"\", \"admitted_by\": [");
        } else {
            at = put(at, ", \"name\": ");
            at = bytes.put_json(at, line_.name);
            at = put(at, ", \"spheres\": ");
            at = put_plain_string(at, line_.sphere_letters());
            at = line_.reversible ? put(at, ", \"reversible\": true, \"rest\": ")
                                  : put(at, ", \"reversible\": false, \"rest\": ");
            at = bytes.put_json(at, line_.rest);
            at = put(at, ", \"admitted_by\": [");
            // The field as the selection reads it: columns 37-47, or up to the end of a shorter
            // line, its line feed included.
            if (bytes.size() > sphere_field_start) {
                size_t length = std::min(bytes.size() - sphere_field_start, sphere_field_length);
                size_t count =
                    admitting_letters(bytes.data() + sphere_field_start, length, level, selection_, admitting_.data());
                for (size_t i = 0; i < count; ++i) {
                    if (i > 0) at = put(at, ", ");
                    at = put(at, admitted_[admitting_[i]]);
                }
            }
        }
        at = put(at, "], \"text\": ");
        at = bytes.put_json(at, line_.text);
        *at++ = '}';
        row_.append_to(out, at);
    }

    void end(std::string& out) override {
        bool any_level = levels_ > 0;
        close_level(out);
        out += any_level ? "\n  ]\n}\n" : "]\n}\n";
    }

private:
    export_request request_;
    export_selection selection_;
    std::vector<std::string> admitted_;  // for each character of the code, its object in admitted_by
    size_t admitted_length_ = 0;         // all of them, with their separators
    std::vector<size_t> admitting_;      // the characters that admit the entry at hand
    export_line line_;                   // the entry at hand
    export_row row_;
    bool level_open_ = false;
    int levels_ = 0;   // level objects begun
    int entries_ = 0;  // entries of the level open

    // Up to the heading's value.
    void open_level(int level, std::string& out) {
        out += levels_ ? ",\n    {\n      \"level\": " : "\n    {\n      \"level\": ";
        append_number(level, out);
        out += ",\n      \"heading\": ";
        ++levels_;
        level_open_ = true;
        entries_ = 0;
    }
    void close_level(std::string& out) {
        if (!level_open_) return;
        out += entries_ ? "\n      ]\n    }" : "]\n    }";
        level_open_ = false;
    }
};

}  // namespace

std::unique_ptr<index_form> make_json_form(const export_request& request) {
    return std::make_unique<json_form>(request);
}
