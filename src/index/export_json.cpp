// SPDX-License-Identifier: MIT
// The index as one JSON document for scripts: its format's name and version, the class (its name, sphere code and access to
// each sphere), the database, the Underline option, and the levels in order, each with its
// heading and its entries; each entry with its fields, its database line and the class's spheres
// that admit it. The field names are stable; kvpriest-index(1) describes each.
#include "index/index_exports.h"

namespace {

// The version of the document's shape: raised whenever a field is added, changes or goes away
// (share/kvpriest/kvpriest-index.schema.json describes version 1).
const long json_format_version = 1;

// A string of letters alone, quoted.
void put_plain_string(std::string_view letters, export_row& row) {
    row.put('"');
    row.put(letters);
    row.put('"');
}

class json_form : public index_form {
public:
    explicit json_form(const export_request& request)
        : request_(request), selection_(prepare_export_selection(request.sphere_code)) {}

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
        export_row row(out);
        row.put(entries_ ? std::string_view(",\n        {") : std::string_view("\n        {"));
        ++entries_;
        entry_fields fields = read_entry_fields(line);
        if (underline_line) fields = entry_fields{fields.text, {}, {}, false, {}};
        row.put(underline_line ? std::string_view("\"kind\": \"underline\", \"line\": ")
                               : std::string_view("\"kind\": \"spell\", \"line\": "));
        append_number(line_number, row);
        row.put(std::string_view(", \"name\": "));
        append_cp437_json_string(fields.name, row);
        row.put(std::string_view(", \"spheres\": "));
        put_plain_string(fields.spheres, row);  // sphere letters
        row.put(fields.reversible ? std::string_view(", \"reversible\": true, \"rest\": ")
                                  : std::string_view(", \"reversible\": false, \"rest\": "));
        append_cp437_json_string(fields.rest, row);
        row.put(std::string_view(", \"admitted_by\": ["));
        // An underline line is listed for the Underline option, whatever its sphere field holds.
        if (!underline_line) {
            bool first = true;
            admitting_spheres_into(line, level, selection_, admitting_);
            for (const admitting_sphere& sphere : admitting_) {
                row.put(first ? std::string_view("{\"sphere\": ") : std::string_view(", {\"sphere\": "));
                first = false;
                // The names of spheres and of access are plain lower-case words: nothing to escape.
                const char* name = sphere_name(sphere.letter);
                if (name) put_plain_string(name, row);
                else row.put(std::string_view("null"));
                row.put(std::string_view(", \"letter\": "));
                append_cp437_json_string(std::string_view(&sphere.letter, 1), row);
                row.put(std::string_view(", \"access\": "));
                put_plain_string(access_name(sphere.access), row);
                row.put('}');
            }
        }
        row.put(std::string_view("], \"text\": "));
        append_cp437_json_string(fields.text, row);
        row.put('}');
    }

    void end(std::string& out) override {
        bool any_level = levels_ > 0;
        close_level(out);
        out += any_level ? "\n  ]\n}\n" : "]\n}\n";
    }

private:
    export_request request_;
    export_selection selection_;
    std::vector<admitting_sphere> admitting_;  // the spheres that admit the entry at hand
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
