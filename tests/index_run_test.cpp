// SPDX-License-Identifier: MIT
// The index run on its own: what a form is handed (Level lines and listed entries with their
// levels and physical line numbers), the progress calls, and the outcome of each failure, in the
// order the run meets them, with the errno value kept; a destination that fails ends the reading.
#include "index/index_run.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A form that writes down what it is handed, one line of text for each.
class recording_form : public index_form {
public:
    std::vector<std::string> seen;
    void title(std::string& out) override {
        seen.push_back("title");
        out += "T\n";
    }
    void level_line(std::string_view line, int level, long line_number, std::string& out) override {
        seen.push_back("level " + std::to_string(level) + " at " + std::to_string(line_number));
        out.append(line.data(), line.size());
    }
    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override {
        // The name runs from the fourth character to the first pair of spaces. A line without such
        // a pair, like the underline of 40 underscores, gives an empty name, so its expected text
        // ends after the colon and a space. The line must hold at least three characters, or
        // substr throws.
        seen.push_back(
            std::string(underline_line ? "underline" : "entry") + " under " + std::to_string(level) + " at " +
            std::to_string(line_number) + ": " +
            std::string(line.substr(3, line.find("  ") == std::string_view::npos ? 0 : line.find("  ") - 3)));
        out.append(line.data(), line.size());
    }
    void end(std::string& out) override {
        seen.push_back("end");
        out += "E\n";
    }
};

// A destination that keeps what it gets and fails where it is told to.
class test_output : public index_output {
public:
    // Zero is success and a negative errno value is a failure. The run hands the value on with its
    // sign turned, so -EIO here is expected as EIO in the result.
    int prepare_result = 0, open_result = 0, write_result = 0, finish_result = 0;
    std::string problem_text;
    std::vector<std::string> calls;
    std::string bytes;
    int prepare() override {
        calls.push_back("prepare");
        return prepare_result;
    }
    int open() override {
        calls.push_back("open");
        return open_result;
    }
    int write(std::string_view written) override {
        calls.push_back("write");
        bytes.append(written.data(), written.size());
        return write_result;
    }
    // True ends an index that was written in full, false one that is to be dropped. Both go into
    // the call list in words, so a case can tell the two ends apart.
    int finish(bool complete) override {
        calls.push_back(complete ? "finish complete" : "finish dropped");
        return finish_result;
    }
    std::string problem() const override { return problem_text; }
    std::string file;  // the file it writes into
    std::string file_path() const override { return file; }
};

class index_run_test : public ::testing::Test {
protected:
    temp_installation installation;
    index_request request;
    void SetUp() override {
        request.database_path = installation.root + "/DATA/KVSPELLS.TXT";
        // A capital letter gives major access, a small one minor access that ends at level 3. So E
        // spells are listed at level 4 as well, and F spells are not.
        request.sphere_code = "Ef";
    }
    // The read fault is set through a free function and outlives a run, so it is cleared here too,
    // however the test ended.
    void TearDown() override { memory_fail_file_reads(0, 0); }
};

TEST_F(index_run_test, a_form_is_handed_the_levels_and_the_entries_the_class_gets) {
    const std::string database = "Level 1\r\n" + database_entry("Whisper of Sand", "E") + "\r\n" +
                                 database_entry("Gust Lantern", "A") + std::string(40, '_') + "\r\n" +
                                 std::string(300, '.') + "\n" +  // one line, two reads
                                 "Level 2\n" + database_entry("Cinder Veil", "F") + "Level 3\nLevel 4\n" +
                                 database_entry("Brine Knot", "F W") + database_entry("Pebble Chorus", "E");
    installation.set_database(database);
    recording_form form;
    test_output output;
    std::vector<int> progress;
    index_result result = run_index(request, form, output, [&progress](int level) { progress.push_back(level); });
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(form.seen, (std::vector<std::string>{
                             "title",
                             "level 1 at 1",
                             "entry under 1 at 2: Whisper of Sand",
                             "underline under 1 at 5: ",
                             "level 2 at 7",
                             "entry under 2 at 8: Cinder Veil",
                             "level 3 at 9",
                             "level 4 at 10",
                             "entry under 4 at 12: Pebble Chorus",
                             "end",
                         }));
    // Zero comes first, ahead of the Level lines, then one call for each Level line, even for
    // level 3, which has no entries.
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, 4}));
    // The index is far smaller than one piece, so it goes out in a single write.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"prepare", "open", "write", "finish complete"}));
    EXPECT_EQ(output.bytes.substr(0, 2), "T\n");
    EXPECT_EQ(output.bytes.substr(output.bytes.size() - 2), "E\n");

    // The same bytes in memory make the same run.
    index_request in_memory = request;
    // No database is at this path, so the run can only succeed by taking database_bytes in its
    // place.
    in_memory.database_path = "/nowhere/KVSPELLS.TXT";
    in_memory.database_bytes = database;
    recording_form from_memory;
    test_output kept;
    EXPECT_TRUE(run_index(in_memory, from_memory, kept).ok());
    EXPECT_EQ(from_memory.seen, form.seen);
    EXPECT_EQ(kept.bytes, output.bytes);

    request.underline = false;
    recording_form without;
    test_output quiet;
    run_index(request, without, quiet);
    EXPECT_EQ(std::count(without.seen.begin(), without.seen.end(), "underline under 1 at 5: "), 0)
        << "Underline off lists no underline line";
}

TEST_F(index_run_test, each_failure_in_the_order_the_run_meets_it) {
    // A database of a few writes (the run writes in pieces of a mebibyte), so that a failed
    // write comes before the end.
    const int entries = 60000;
    std::string big = "Level 1\n";
    for (int i = 0; i < entries; ++i) big += database_entry("Whisper " + std::to_string(i), "E");
    installation.set_database(big);
    struct {
        const char* name;
        std::function<void(test_output&, index_request&)> arrange;
        index_outcome outcome;
        int error;
        std::vector<std::string> calls;
    } cases[] = {
        {"a destination that cannot take a run is asked before the database",
         [](test_output& o, index_request& r) {
             o.prepare_result = -EIO;
             r.database_path = "/nowhere/KVSPELLS.TXT";
         },
         index_outcome::output_not_ready,
         EIO,
         {"prepare"}},
        {"a database that cannot be opened: the destination is not opened",
         [](test_output&, index_request& r) { r.database_path = "/nowhere/KVSPELLS.TXT"; },
         index_outcome::database_unopened,
         ENOENT,
         {"prepare"}},
        {"a destination that is the database, through a link: it is not opened",
         [this](test_output& o, index_request&) {
             // The link gives the database a second path, so comparing the two paths as text would
             // not find the match. A failed ASSERT leaves only this lambda; the case itself would
             // go on.
             ASSERT_EQ(symlink(request.database_path.c_str(), (installation.root + "/link").c_str()), 0);
             o.file = installation.root + "/link";
         },
         index_outcome::output_is_database,
         0,
         {"prepare"}},
        {"a destination that cannot be opened",
         [](test_output& o, index_request&) { o.open_result = -EACCES; },
         index_outcome::output_unopened,
         EACCES,
         {"prepare", "open"}},
        {"a write that fails ends the reading",
         [](test_output& o, index_request&) { o.write_result = -ENOSPC; },
         index_outcome::write_failed,
         ENOSPC,
         {"prepare", "open", "write", "finish dropped"}},
        {"a destination whose end fails",
         [](test_output& o, index_request&) { o.finish_result = -EPIPE; },
         index_outcome::write_failed,
         EPIPE,
         {"prepare", "open", "writes", "finish complete"}},
        {"a read that fails part way: nothing is kept",
         [](test_output&, index_request&) { memory_fail_file_reads(1500000, EIO); },
         index_outcome::database_read_failed,
         EIO,
         {"prepare", "open", "write", "finish dropped"}},
    };
    for (auto& c : cases) {
        test_output output;
        output.problem_text = "the destination's words";
        // A copy, so that a path changed by one case does not reach the next.
        index_request run = request;
        c.arrange(output, run);
        recording_form form;
        index_result result = run_index(run, form, output);
        memory_fail_file_reads(0, 0);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        // Several writes in a row stand as "writes".
        std::vector<std::string> calls;
        for (const std::string& call : output.calls) {
            // Three writes become "write", then "writes", and stay "writes", so the lists do not
            // depend on the number of pieces. A single write keeps its own word: the read fault at
            // 1500000 falls after one mebibyte (1048576) and before two (2097152), so just one
            // piece has gone out.
            if (call == "write" && !calls.empty() && (calls.back() == "write" || calls.back() == "writes"))
                calls.back() = "writes";
            else calls.push_back(call);
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        // The EPIPE case is left out because its failure comes from finish, after the whole
        // database has been read; by then the form has seen all 60000 entries.
        if (c.outcome != index_outcome::done && c.error != EPIPE) {
            EXPECT_LT(form.seen.size(), static_cast<size_t>(entries)) << c.name << ": the reading ended early";
        }
        // Only a failure of the destination carries the destination's own text. For a database
        // failure, and for a destination that is the database, the problem stays empty although
        // the output has words to offer.
        bool destination_failed = c.outcome == index_outcome::output_not_ready ||
                                  c.outcome == index_outcome::output_unopened ||
                                  c.outcome == index_outcome::write_failed;
        EXPECT_EQ(result.problem, destination_failed ? "the destination's words" : "") << c.name;
    }
}

}  // namespace
