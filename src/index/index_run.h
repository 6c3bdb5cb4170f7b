// SPDX-License-Identifier: MIT
// One run of the spell index, for every front end: the destination asked whether it can take a
// run, the database opened and read once, line by line, each Level line and each entry the class
// gets handed to an output form, the form's bytes written to the destination as they come, and
// what happened returned. The full-screen To File and To Printer and kvpriest-index all run it;
// they differ only in the form and destination they hand it, and in how they show progress and
// failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a form makes of the lines the run hands it. Each appends its bytes to out; the run writes
// them to the destination. A Level line and an entry come as read, their line feed included;
// level is the Level line's position (1 for the first) or, for an entry, the number of Level
// lines above it; line_number is the physical line of the file the read began on (from 1).
class index_form {
public:
    virtual ~index_form() = default;
    // The title block, before the database is read.
    virtual void title(std::string& out) = 0;
    virtual void level_line(std::string_view line, int level, long line_number, std::string& out) = 0;
    // An entry the class gets: a spell line, or an underline line (underline_line) while the
    // Underline option is on.
    virtual void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) = 0;
    // What ends the index once the whole database has been read.
    virtual void end(std::string& out) = 0;
};

// Where a run's bytes go: a file that replaces an earlier one, a printer, a descriptor.
class index_output {
public:
    virtual ~index_output() = default;
    // Before the database is opened: whether the destination can take a run at all (a printer's
    // readiness). 0, or a negative errno; problem() then says what is wrong.
    virtual int prepare() { return 0; }
    // Once the database is open: opens the destination. 0, or a negative errno.
    virtual int open() = 0;
    // 0, or a negative errno.
    virtual int write(std::string_view bytes) = 0;
    // Ends the run. complete: every line was read and written, and the destination keeps what it
    // got (a replacing file takes its name, a spooled printout is sent); otherwise nothing half
    // done is kept where that can be helped. 0, or a negative errno.
    virtual int finish(bool complete) = 0;
    // What was wrong, in words, where errno does not say it all (a printer's problem); "" else.
    virtual std::string problem() const { return ""; }
    // The file the destination writes into, where it is one (a file it replaces or appends to);
    // "" else. The run never writes into the database it reads.
    virtual std::string file_path() const { return ""; }
    // The descriptor the destination writes into as it is (standard output), else -1; the run
    // never writes into the database through it either.
    virtual int descriptor() const { return -1; }
};

// Whether a descriptor is the database's own file (a regular file, the same by device and inode):
// standard output appended to the database it reads (">> DATABASE").
bool descriptor_is_database(int fd, const std::string& database_path);

// The class and the database of a run.
struct index_request {
    std::string database_path;
    std::string sphere_code;  // the class's sphere code (the selection rule)
    bool underline = true;    // the Underline option: underline lines are listed
    // Where given, the database is these bytes instead of the file at database_path, read by the
    // same reader (tests and fuzzing); they must stay as they are until the run returns.
    std::optional<std::string_view> database_bytes;
    // The database may be a stream, read once as it comes: "-" for standard input, a pipe, a FIFO
    // (text_open_stream).
    bool database_stream = false;
    // Where given, called after each batch of lines read (a few microseconds of work apart): the
    // full-screen program answers a stop, a continue or a new window size there.
    std::function<void()> between_reads;
};

// Called once when the reading starts (level 0, the title block laid out), then after each
// Level line with its position: the full-screen program's "Working..." and its dots.
using index_progress = std::function<void(int level)>;

// How a run ended.
enum class index_outcome {
    done,                  // every line read and written; the destination has all of it
    output_not_ready,      // the destination could not take a run (prepare); nothing was read
    database_unopened,     // the database could not be opened; nothing was written
    output_is_database,    // the destination is the database itself (the same file); nothing was written
    output_unopened,       // the destination could not be opened; nothing was written
    database_read_failed,  // a read of the database failed part way; the destination kept nothing it could drop
    write_failed,          // a write to the destination failed (or its end did)
};

struct index_result {
    index_outcome outcome = index_outcome::done;
    int error = 0;        // the errno value of the call that failed, 0 where none did
    std::string problem;  // the destination's own words for what was wrong, where it has any
    bool ok() const { return outcome == index_outcome::done; }
};

// Runs the index of the class into the output in the form given.
index_result run_index(const index_request& request, index_form& form, index_output& output,
                       const index_progress& progress = nullptr);
