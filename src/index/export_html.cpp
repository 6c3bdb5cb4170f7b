// SPDX-License-Identifier: MIT
// The index as one self-contained HTML page: UTF-8, its style inline, no script and nothing
// fetched from elsewhere. The title, a section per level under the Level line's own text, a list
// item per spell (its name, sphere letters and the rest of its line; a reversible spell's name in
// italics) and a rule for each underline line. Two columns are CSS columns, one on a narrow
// screen; printed, a heading stays with its first spells.
#include "index/index_exports.h"

namespace {

const char page_start[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

const char page_style[] =
    "<style>\n"
    "body { font-family: Georgia, \"DejaVu Serif\", serif; line-height: 1.4; max-width: 48em; margin: 2em auto;"
    " padding: 0 1em; color: #111; background: #fff; }\n"
    "h1 { font-size: 1.8em; margin: 0 0 0.6em; }\n"
    "h2 { font-size: 1.25em; margin: 1.2em 0 0.4em; border-bottom: 1px solid #999; }\n"
    "ul.spells { list-style: none; margin: 0; padding: 0; }\n"
    "body.columns-2 ul.spells { columns: 2; column-gap: 2.5em; }\n"
    "li { margin: 0.15em 0; break-inside: avoid; page-break-inside: avoid; }\n"
    ".name { font-weight: bold; }\n"
    ".spheres { font-family: \"DejaVu Sans Mono\", monospace; margin-left: 0.6em; }\n"
    ".rest { margin-left: 0.6em; }\n"
    "li.rule hr { border: 0; border-top: 1px solid #666; margin: 0.5em 0; }\n"
    "@media (max-width: 30em) {\n"
    "  body.columns-2 ul.spells { columns: 1; }\n"
    "}\n"
    "@media print {\n"
    "  body { max-width: none; margin: 0; font-size: 11pt; }\n"
    "  h2 { break-after: avoid; page-break-after: avoid; break-inside: avoid; }\n"
    "  h2 + ul.spells > li:first-child { break-before: avoid; page-break-before: avoid; }\n"
    "}\n"
    "</style>\n"
    "</head>\n";

const char page_end[] = "</body>\n</html>\n";

class html_form : public index_form {
public:
    explicit html_form(const export_request& request) : request_(request) {}

    void title(std::string& out) override {
        std::string title = name_as_utf8(request_.class_name) + " Spells";
        out += page_start;
        out += "<title>";
        append_html_escaped(title, out);
        out += "</title>\n";
        out += page_style;
        out += request_.two_columns ? "<body class=\"columns-2\">\n" : "<body>\n";
        out += "<h1>";
        append_html_escaped(title, out);
        out += "</h1>\n";
    }

    void level_line(std::string_view line, int, long, std::string& out) override {
        close_section(out);
        out += "<section>\n<h2>";
        append_text(heading_text(line), out);
        out += "</h2>\n";
        section_open_ = true;
    }

    void entry(std::string_view line, bool underline_line, int, long, std::string& out) override {
        if (!section_open_) {
            // The entries before the first Level line stand in a section without a heading.
            out += "<section>\n";
            section_open_ = true;
        }
        if (!list_open_) {
            out += "<ul class=\"spells\">\n";
            list_open_ = true;
        }
        if (underline_line) {
            out += "<li class=\"rule\"><hr></li>\n";
            return;
        }
        line_.read(line, escape_kind::html);
        const scanned_text& bytes = line_.bytes;
        char* row = row_.room(2 * bytes.most_written() + 2 * sphere_count + 160);
        char* at = line_.reversible ? put(row, "<li class=\"spell reversible\"><i class=\"name\">")
                                    : put(row, "<li class=\"spell\"><span class=\"name\">");
        at = bytes.put(at, line_.name);
        at = line_.reversible ? put(at, "</i>") : put(at, "</span>");
        if (line_.letter_count > 0) {
            at = put(at, " <span class=\"spheres\">");
            for (size_t i = 0; i < line_.letter_count; ++i) {
                if (i > 0) *at++ = ' ';
                *at++ = line_.letters[i];
            }
            at = put(at, "</span>");
        }
        if (!line_.rest.empty()) {
            at = put(at, " <span class=\"rest\">");
            at = bytes.put(at, line_.rest);
            at = put(at, "</span>");
        }
        at = put(at, "</li>\n");
        row_.append_to(out, at);
    }

    void end(std::string& out) override {
        close_section(out);
        out += page_end;
    }

private:
    export_request request_;
    bool section_open_ = false;
    bool list_open_ = false;
    export_line line_;  // the line at hand
    export_row row_;

    void close_section(std::string& out) {
        if (list_open_) out += "</ul>\n";
        if (section_open_) out += "</section>\n";
        list_open_ = section_open_ = false;
    }
    static void append_text(std::string_view bytes, std::string& out) {
        append_cp437_html(bytes, out);
    }
};

}  // namespace

std::unique_ptr<index_form> make_html_form(const export_request& request) {
    return std::make_unique<html_form>(request);
}
