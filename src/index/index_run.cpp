// SPDX-License-Identifier: MIT
// run_index: the order of a run (the destination's readiness, the database, the destination, which
// must not be the database), the one reading loop with the selection rule, the form's bytes
// written in large pieces, and the outcome with the errno value of the call that failed.
#include "index/index_run.h"

#include "index/spell_database.h"
#include "platform/platform.h"

#include <sys/stat.h>

static const size_t output_chunk = 1 << 20;  // laid-out bytes collected before each write
static const int lines_at_once = 64;         // lines the reader hands out at a time

static index_result failed(index_outcome outcome, int result, const std::string& problem = "") {
    index_result failure;
    failure.outcome = outcome;
    failure.error = result < 0 ? -result : 0;
    failure.problem = problem;
    return failure;
}

// Whether the file is the database (the same file, by device and inode, through any link), as
// the database was opened (its letter case resolved).
static bool is_database(const std::string& file, const std::string& database_path) {
    struct stat target, database;
    return !file.empty() && stat(file.c_str(), &target) == 0 &&
           stat(dos_resolve_path(database_path).c_str(), &database) == 0 && target.st_dev == database.st_dev &&
           target.st_ino == database.st_ino;
}

bool descriptor_is_database(int fd, const std::string& database_path) {
    struct stat target, database;
    return fd >= 0 && fstat(fd, &target) == 0 && S_ISREG(target.st_mode) &&
           stat(dos_resolve_path(database_path).c_str(), &database) == 0 && target.st_dev == database.st_dev &&
           target.st_ino == database.st_ino;
}

index_result run_index(const index_request& request, index_form& form, index_output& output,
                       const index_progress& progress) {
    int prepared = output.prepare();
    if (prepared != 0) return failed(index_outcome::output_not_ready, prepared, output.problem());
    int database = request.database_bytes    ? text_open_bytes(*request.database_bytes)
                   : request.database_stream ? text_open_stream(request.database_path)
                                             : text_open_read(request.database_path);
    if (database < 0) return failed(index_outcome::database_unopened, database);
    if (is_database(output.file_path(), request.database_path) ||
        descriptor_is_database(output.descriptor(), request.database_path)) {
        text_close(database);
        return failed(index_outcome::output_is_database, 0);
    }
    int opened = output.open();
    if (opened != 0) {
        text_close(database);
        return failed(index_outcome::output_unopened, opened, output.problem());
    }

    // The output grows to a little over one piece once, and keeps that room for the run.
    std::string out;
    form.title(out);
    if (progress) progress(0);
    entry_selection selection;
    prepare_selection(request.sphere_code, selection);
    const bool underline = request.underline;
    int level = 0;
    long line_number = 0;
    bool line_begins = true;  // the next read begins a physical line
    int read = 0, written = 0;
    text_line lines[lines_at_once];
    while (written == 0 &&
           (read = text_read_lines(database, lines, lines_at_once, database_line_limit, level_word)) > 0) {
        if (request.between_reads) request.between_reads();
        for (int i = 0; i < read && written == 0; ++i) {
            std::string_view line = lines[i].text;
            line_number += line_begins;
            line_begins = line.back() == '\n';
            line_kind kind = classify_line(line, lines[i].holds_word);
            if (kind == line_kind::level) {
                form.level_line(line, ++level, line_number, out);
                if (progress) progress(level);
            } else if (kind == line_kind::entry && select_prepared(line, level, selection, underline)) {
                // A line with an underscore in column 35 and a letter of the class is selected with
                // Underline off too; it is still an underline line, which the option leaves out.
                bool underline_line = is_underline_line(line);
                if (!underline_line || request.underline) form.entry(line, underline_line, level, line_number, out);
            }
            if (out.size() >= output_chunk) {
                // A destination that takes no more ends the reading: the run has failed already.
                written = output.write(out);
                out.clear();
            }
        }
    }
    text_close(database);
    if (written == 0 && read < 0) {
        // A shorter index is never a finished one.
        output.finish(false);
        return failed(index_outcome::database_read_failed, read);
    }
    if (written == 0) {
        form.end(out);
        if (!out.empty()) written = output.write(out);
    }
    if (written != 0) {
        output.finish(false);
        return failed(index_outcome::write_failed, written, output.problem());
    }
    int finished = output.finish(true);
    if (finished != 0) return failed(index_outcome::write_failed, finished, output.problem());
    return index_result();
}
