// SPDX-License-Identifier: MIT
// The page's entry into the index core, compiled to WebAssembly: the database held in memory, an
// index of any form run over it by run_index into bytes of its own, the database check as a list
// of problems, and profiles read and written by the program's own profile code (in the module's
// memory file system). Every call leaves its answer in one result buffer that the page reads.
#include "web/web_core.h"

#include "index/database_check.h"
#include "index/index_exports.h"
#include "index/index_layout.h"
#include "index/index_run.h"
#include "profile/profile_file_format.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

web_core_state web_core;

namespace {

// The run's bytes appended to the result.
class memory_output : public index_output {
public:
    explicit memory_output(std::string& into) : into_(into) {}
    int open() override { return 0; }
    int write(std::string_view bytes) override {
        into_.append(bytes.data(), bytes.size());
        return 0;
    }
    int finish(bool) override { return 0; }

private:
    std::string& into_;
};

// The form of the run, its spells counted as it hands them on: per Level line (the first count
// for the spells above the first one), underline lines left out.
class counting_form : public index_form {
public:
    counting_form(index_form& form, std::vector<int>& counts) : form_(form), counts_(counts) { counts_.assign(1, 0); }
    void title(std::string& out) override { form_.title(out); }
    void level_line(std::string_view line, int level, long line_number, std::string& out) override {
        counts_.push_back(0);
        form_.level_line(line, level, line_number, out);
    }
    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override {
        if (!underline_line) ++counts_.back();
        form_.entry(line, underline_line, level, line_number, out);
    }
    void end(std::string& out) override { form_.end(out); }

private:
    index_form& form_;
    std::vector<int>& counts_;
};

std::string text_of(const char* bytes, size_t length) { return bytes ? std::string(bytes, length) : std::string(); }

// Where a profile is written and read back, in the module's own memory file system.
const char profile_path[] = "/profile.kvp";

}  // namespace

extern "C" {

char* kv_alloc(size_t size) { return new char[size ? size : 1]; }
void kv_free(char* bytes) { delete[] bytes; }

const char* kv_result_data() { return web_core.result.data(); }
size_t kv_result_size() { return web_core.result.size(); }
const int* kv_counts_data() { return web_core.spell_counts.data(); }
size_t kv_counts_size() { return web_core.spell_counts.size(); }

void kv_set_database(const char* bytes, size_t length, const char* name, size_t name_length) {
    web_core.database = text_of(bytes, length);
    web_core.database_name = text_of(name, name_length);
}

int kv_index(const char* class_name, size_t class_length, const char* sphere_code, size_t code_length, int format,
             int two_columns, int underline) {
    web_core.result.clear();
    if (format < 0 || format > static_cast<int>(index_format::csv)) return -EINVAL;
    index_format chosen = static_cast<index_format>(format);
    std::string name = text_of(class_name, class_length), code = text_of(sphere_code, code_length);
    // As kvpriest-index writes a file: lines end with CR LF.
    index_options options;
    options.document = chosen == index_format::document;
    options.two_columns = two_columns != 0;
    options.underline = underline != 0;
    options.crlf = true;
    layout_form layout(options, name, false);
    std::unique_ptr<index_form> exported;
    if (is_export_format(chosen)) {
        exported = make_export_form(chosen, export_request_for(options, name, code, web_core.database_name));
    }
    index_request run;
    run.database_path = web_core.database_name;
    run.sphere_code = code;
    run.underline = options.underline;
    run.database_bytes = std::string_view(web_core.database);
    memory_output output(web_core.result);
    counting_form counted(exported ? *exported : layout, web_core.spell_counts);
    index_result result = run_index(run, counted, output);
    if (result.ok()) return 0;
    web_core.result.clear();
    return result.error ? -result.error : -EIO;
}

int kv_check() {
    database_check check = check_database_bytes(web_core.database);
    std::string& out = web_core.result;
    out = "[";
    for (size_t i = 0; i < check.problems.size(); ++i) {
        const database_problem& problem = check.problems[i];
        if (i) out += ",";
        out += "{\"line\":" + std::to_string(problem.line) + ",\"kind\":" + std::to_string(problem.kind) +
               ",\"message\":";
        append_json_string(cp437_as_utf8(problem.message), out);
        out += "}";
    }
    out += "]";
    return check.error ? -check.error : 0;
}

int kv_check_report() {
    database_check check = check_database_bytes(web_core.database);
    web_core.result = check.error ? std::string() : format_check_report(web_core.database_name, check.problems);
    return check.error ? -check.error : 0;
}

int kv_read_profile(const char* bytes, size_t length) {
    std::string class_name, sphere_code;
    read_profile_bytes(std::string_view(bytes ? bytes : "", bytes ? length : 0), class_name, sphere_code);
    // The two lines as they were read, each with a line feed: the page splits them.
    web_core.result = class_name + "\n" + sphere_code + "\n";
    return 0;
}

int kv_write_profile(const char* class_name, size_t class_length, const char* sphere_code, size_t code_length) {
    web_core.result.clear();
    // The memory file system starts with a mask that leaves a new file unreadable.
    umask(022);
    int written = write_profile_file(profile_path, text_of(class_name, class_length), text_of(sphere_code, code_length));
    if (written != 0) return written;
    std::FILE* file = std::fopen(profile_path, "rb");
    if (!file) return -(errno ? errno : EIO);
    char piece[4096];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) web_core.result.append(piece, got);
    std::fclose(file);
    std::remove(profile_path);
    return 0;
}

// The module's memory file system has no disk to write back to: the replacing file's early
// writeback has nothing to start.
int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }

// Nor a kernel to ask for random bytes: the replacing file's temporary name falls back to its own.
ssize_t getrandom(void*, size_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}

}  // extern "C"
