// SPDX-License-Identifier: MIT
// The index as CSV for spreadsheets (RFC 4180): a header row, then one row per spell in the
// index's order: its level, name, sphere letters, whether it is reversible, the rest of its
// line and its database line. Underline lines are no spells and have no row.
#include "index/index_exports.h"

namespace {

const char header[] = "level,name,spheres,reversible,rest,line";

class csv_form : public index_form {
public:
    explicit csv_form(const export_request& request) : line_end_(request.crlf ? "\r\n" : "\n"), bom_(request.bom) {}

    void title(std::string& out) override {
        if (bom_) out += "\xEF\xBB\xBF";
        out += header;
        out += line_end_;
    }

    void level_line(std::string_view, int, long, std::string&) override {}

    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override {
        if (underline_line) return;
        entry_fields fields = read_entry_fields(line);
        export_row row(out);
        append_number(level, row);
        row.put(',');
        append_cp437_csv_field(fields.name, row);
        row.put(',');
        row.put(fields.spheres);
        row.put(fields.reversible ? std::string_view(",true,") : std::string_view(",false,"));
        append_cp437_csv_field(fields.rest, row);
        row.put(',');
        append_number(line_number, row);
        row.put(line_end_);
    }

    void end(std::string&) override {}

private:
    const char* line_end_;
    bool bom_;
};

}  // namespace

std::unique_ptr<index_form> make_csv_form(const export_request& request) { return std::make_unique<csv_form>(request); }
