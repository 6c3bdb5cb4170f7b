// SPDX-License-Identifier: MIT
// The index as CSV for spreadsheets (RFC 4180): a header row, then one row per spell in the
// index's order: its level, name, sphere letters, whether it is reversible, the rest of its
// line and its database line. Underline lines are no spells and have no row.
#include "index/index_exports.h"

namespace {

const char header[] = "level,name,spheres,reversible,rest,line";

class csv_form : public index_form {
public:
    explicit csv_form(const export_request& request)
        : line_end_(request.crlf ? "\r\n" : "\n"), line_end_length_(request.crlf ? 2 : 1), bom_(request.bom) {}

    void title(std::string& out) override {
        if (bom_) out += "\xEF\xBB\xBF";
        out += header;
        out += line_end_;
    }

    void level_line(std::string_view, int, long, std::string&) override {}

    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override {
        if (underline_line) return;
        line_.read(line, escape_kind::csv);
        const scanned_text& bytes = line_.bytes;
        char* at = put_number(rows_.room(2 * bytes.most_written() + 2 * longest_number + 32, out), level);
        *at++ = ',';
        at = bytes.put_csv(at, line_.name);
        *at++ = ',';
        // All the letters' room copied at once (a copy of a fixed size needs no call), kept up to their count.
        memcpy(at, line_.letters, sizeof line_.letters);
        at += line_.letter_count;
        at = line_.reversible ? put(at, ",true,") : put(at, ",false,");
        at = bytes.put_csv(at, line_.rest);
        *at++ = ',';
        at = put_number(at, line_number);
        memcpy(at, line_end_, 2);  // a LF alone is followed by its string's end
        at += line_end_length_;
        rows_.keep(at);
    }

    void end(std::string& out) override { rows_.flush(out); }

private:
    const char* line_end_;
    size_t line_end_length_;
    bool bom_;
    export_line line_;  // the line at hand
    export_rows rows_;  // the rows not yet in the output
};

}  // namespace

std::unique_ptr<index_form> make_csv_form(const export_request& request) { return std::make_unique<csv_form>(request); }
