// SPDX-License-Identifier: MIT
// Fuzz target: any database, read from memory by the reader that reads the file, run through the
// index run for any sphere code in any of the eight layouts and in one of the four exports, and
// listed for the class: nothing may crash or leak, the run (lines read in place, the Level test
// made while reading) must give exactly the bytes of the layout's steps over lines read one by one
// into a copy, no read may be longer than one read takes, an index in two columns never ends on an
// open row, and an export is UTF-8 with no control byte but its line ends.
// (check_fuzz.cpp takes the same inputs through the database check.)
#include "index/database_check.h"
#include "index/index_exports.h"
#include "index/index_layout.h"
#include "index/index_run.h"
#include "index/spell_database.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A destination that keeps what it gets.
class kept_output : public index_output {
public:
    std::string bytes;
    int open() override { return 0; }
    int write(std::string_view written) override {
        bytes.append(written.data(), written.size());
        return 0;
    }
    int finish(bool) override { return 0; }
};

// The index as the layout's steps make it of the database read line by line into a copy.
std::string stepwise_index(std::string_view database, const std::string& code, const index_options& options,
                           bool untitled) {
    std::string out;
    layout_title(options, "Fuzz", untitled, out);
    int handle = text_open_bytes(database);
    if (handle < 0) abort();
    index_layout_state state = layout_start(code);
    std::string line;
    while (text_read_line(handle, line, database_line_limit) == 0) {
        if (line.size() > static_cast<size_t>(database_line_limit)) abort();
        layout_line(line, options, state, out);
    }
    layout_end(options, state, out);
    text_close(handle);
    if (options.two_columns && state.row_open) abort();
    return out;
}

}  // namespace

// The first byte picks the sphere code's length (bits 0-2), the line ends (bit 3) and the layout
// (bits 4-6: Document, two columns, Underline), the next bytes are the code; the rest is the
// database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t code_length = data[0] % 8;
    if (1 + code_length > size) return 0;
    std::string code(reinterpret_cast<const char*>(data + 1), code_length);
    std::string_view database(reinterpret_cast<const char*>(data + 1 + code_length), size - 1 - code_length);

    index_options options;
    options.crlf = data[0] & 8;
    options.document = data[0] & 16;
    options.two_columns = data[0] & 32;
    options.underline = data[0] & 64;
    bool untitled = options.document;
    layout_form form(options, "Fuzz", untitled);
    kept_output output;
    index_request request;
    request.database_bytes = database;
    request.sphere_code = code;
    request.underline = options.underline;
    if (!run_index(request, form, output).ok()) abort();
    if (output.bytes != stepwise_index(database, code, options, untitled)) abort();

    // One export, picked by the input's length.
    static const index_format exports[] = {index_format::html, index_format::markdown, index_format::json,
                                           index_format::csv};
    export_request asked;
    asked.class_name = code;
    asked.sphere_code = code;
    asked.database = code;
    asked.two_columns = options.two_columns;
    asked.underline = options.underline;
    std::unique_ptr<index_form> exported = make_export_form(exports[size % 4], asked);
    kept_output export_output;
    if (!run_index(request, *exported, export_output).ok()) abort();
    if (!utf8_is_valid(export_output.bytes)) abort();
    for (char ch : export_output.bytes)
        if ((static_cast<unsigned char>(ch) < 32 && ch != '\n' && ch != '\r') || ch == 127) abort();

    if (write_class_listing_bytes(database, "Fuzz", code, [](std::string_view text) { return !text.empty(); }).error)
        abort();
    return 0;
}
