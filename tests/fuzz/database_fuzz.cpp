// Fuzz target: any database file, read as the index reads it, laid out for any sphere code in all
// eight layouts and in the four exports, and checked by the database check: nothing may crash or
// leak, no read may be longer than one read takes, an index in two columns never ends on an open
// row, and an export is UTF-8 with no control byte but its line ends.
#include "index/database_check.h"
#include "index/index_exports.h"
#include "index/index_layout.h"
#include "index/spell_database.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string database_file() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/kvpriest-fuzz-database-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        path = name;
    }
    return path;
}

// Keeps what a run writes.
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

// The first byte picks the sphere code's length and the line ends, the next bytes are the code;
// the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t code_length = data[0] % 8;
    if (1 + code_length > size) return 0;
    std::string code(reinterpret_cast<const char*>(data + 1), code_length);
    std::string path = database_file();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    fwrite(data + 1 + code_length, 1, size - 1 - code_length, file);
    fclose(file);

    for (int layout = 0; layout < 8; ++layout) {
        index_options options;
        options.document = layout & 1;
        options.two_columns = layout & 2;
        options.underline = layout & 4;
        options.crlf = data[0] & 8;
        std::string out;
        layout_title(options, "Fuzz", layout & 1, out);
        int handle = text_open_read(path);
        if (handle < 0) abort();
        index_layout_state state = layout_start(code);
        std::string_view line;
        while (text_read_line_view(handle, line, database_line_limit) == 0) {
            if (line.size() > static_cast<size_t>(database_line_limit)) abort();
            layout_line(line, options, state, out);
        }
        layout_end(options, state, out);
        text_close(handle);
        if (options.two_columns && state.row_open) abort();
    }
    for (index_format format : {index_format::html, index_format::markdown, index_format::json, index_format::csv}) {
        export_request request;
        request.class_name = code;
        request.sphere_code = code;
        request.database = code;
        request.two_columns = data[0] & 16;
        request.underline = data[0] & 32;
        std::unique_ptr<index_form> form = make_export_form(format, request);
        kept_output output;
        index_request run;
        run.database_path = path;
        run.sphere_code = code;
        run.underline = request.underline;
        if (!run_index(run, *form, output).ok()) abort();
        if (!utf8_is_valid(output.bytes)) abort();
        for (char ch : output.bytes)
            if ((static_cast<unsigned char>(ch) < 32 && ch != '\n' && ch != '\r') || ch == 127) abort();
    }
    database_check check = check_database(path);
    for (const database_problem& problem : check.problems)
        if (problem.line < 1 || problem.message.empty()) abort();
    write_class_listing(path, "Fuzz", code, [](std::string_view text) { return !text.empty(); });
    return 0;
}
