// SPDX-License-Identifier: MIT
// The index as Markdown (CommonMark): the title as a heading, a level-2 heading per Level line,
// a list item per spell with its sphere letters and the rest of its line (a reversible spell's
// name in italics), and a thematic break for each underline line. Every text from the database
// is escaped, so that it renders as the text it is.
#include "index/index_exports.h"

namespace {

const char separator[] = " \xE2\x80\x94 ";  // an em dash between a spell's name, letters and rest

class markdown_form : public index_form {
public:
    explicit markdown_form(const export_request& request) : request_(request) {}

    void title(std::string& out) override {
        out += "# ";
        append_markdown_escaped(name_as_utf8(request_.class_name) + " Spells", out);
        out += '\n';
    }

    void level_line(std::string_view line, int, long, std::string& out) override {
        rows_.flush(out);
        out += "\n## ";
        append_text(heading_text(line), out);
        out += '\n';
        list_open_ = false;
    }

    void entry(std::string_view line, bool underline_line, int, long, std::string& out) override {
        // Blocks are set apart by an empty line; the items of one list follow each other.
        if (underline_line) {
            rows_.flush(out);
            out += "\n***\n";
            list_open_ = false;
            return;
        }
        line_.read(line, escape_kind::markdown);
        const scanned_text& bytes = line_.bytes;
        char* at = rows_.room(2 * bytes.most_written() + 2 * sphere_count + 32, out);
        if (!list_open_) *at++ = '\n';
        list_open_ = true;
        at = put(at, "- ");
        bool italic = line_.reversible && !line_.name.empty();
        if (italic) *at++ = '*';
        at = bytes.put_markdown(at, line_.name);
        if (italic) *at++ = '*';
        if (line_.letter_count > 0) {
            at = put(at, separator);
            for (size_t i = 0; i < line_.letter_count; ++i) {
                if (i > 0) *at++ = ' ';
                *at++ = line_.letters[i];
            }
        }
        if (!line_.rest.empty()) {
            at = put(at, separator);
            at = bytes.put_markdown(at, line_.rest);
        }
        *at++ = '\n';
        rows_.keep(at);
    }

    void end(std::string& out) override { rows_.flush(out); }

private:
    export_request request_;
    bool list_open_ = false;
    export_line line_;  // the line at hand
    export_rows rows_;  // the items not yet in the output

    static void append_text(std::string_view bytes, std::string& out) {
        append_cp437_markdown(bytes, out);
    }
};

}  // namespace

std::unique_ptr<index_form> make_markdown_form(const export_request& request) {
    return std::make_unique<markdown_form>(request);
}
