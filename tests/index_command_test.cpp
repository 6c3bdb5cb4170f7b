// SPDX-License-Identifier: MIT
// kvpriest-index: the full-screen program writes the golden files of the layouts its own tests
// leave out; a profile and --class give the same index; the unnamed class; the output file
// replaced only once complete (a size limit, folders and files the user may not write); --lf;
// every wrong command line; where the default database is found; files that cannot be read,
// reads that fail part way, printers that are not ready and why; PDF files through the
// installation's filter; --check with and without a class.
#include "cli/index_command.h"

#include "build_features.h"
#include "harness.h"
#include "platform/keys.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fixture calls SetUp before each test, which moves the current folder to work/, so
// KVPRIEST_FIXTURE_DIR has to be an absolute path for this name to keep working inside a test. The
// same holds for KVPRIEST_TEMPLATE_DIR below.
const std::string example_database = std::string(KVPRIEST_FIXTURE_DIR) + "/example_spells.txt";
// A second database whose index differs from that of the example one, so a test of the search rule
// can tell which of the two was read. The check also expects to find no problem in it.
const std::string shipped_database = std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT";
// Compared only with the start of the help text, so the descriptions of the options after this
// line can change without breaking a test.
const std::string usage_line = "usage: kvpriest-index [OPTIONS] {PROFILE.KVP | --class NAME --spheres CODE}\n";
// The second and last line of the message for a wrong command line; wrong_command_lines appends it
// to each expected reason.
const std::string try_help = "Try 'kvpriest-index --help'.\n";

// Gives the path and not the bytes, for tests where the command itself opens the file or where its
// name shows up in a message.
std::string fixture_path(const std::string& name) { return std::string(KVPRIEST_FIXTURE_DIR) + "/" + name; }

// Replaces what the file held but keeps the permissions of one that exists. The folder has to be
// there already, because an ofstream makes none.
void write_file(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement: a
    // command run on the next line reads the complete file. Binary mode passes CR LF and Ctrl-Z
    // through as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's names in a folder, sorted: what a run left there.
std::vector<std::string> names_in(const std::string& folder) {
    // The iterator does not go into subfolders and skips only "." and "..", so a leftover
    // temporary file shows up here even when its name begins with a dot.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. The sort goes by byte value, upper case before
    // lower, so expected lists are written that way: READONLY.TXT, locked, spells.txt.
    std::sort(names.begin(), names.end());
    return names;
}

// What a run wrote, and its exit status.
struct outcome {
    // Stays -1 when the command gave no exit status, such as a child ended by a signal or a fork
    // that failed. No test expects -1, so such a run cannot pass for a success or a reported
    // error.
    int status = -1;
    std::string out, err;
};

// Reads the whole file from its start and closes it, so the caller hands over the FILE and must
// not use it again; a test that wants a second capture opens a new one.
std::string contents(FILE* file) {
    fflush(file);
    // The command wrote through the descriptor, which left the file position at the end of its
    // output. Without the rewind the loop below would read nothing.
    rewind(file);
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

// Runs the command with standard output and standard error caught in files; with a file size
// limit (a write past it fails), in a child process of its own.
outcome run(const std::vector<std::string>& arguments, long file_size_limit = -1) {
    // A tmpfile has no name in any folder, so catching the output adds nothing to the lists that
    // names_in makes of work/. Being files and not pipes, they also take output of any length
    // without a reader.
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    outcome result;
    // Without a limit the command runs in this very process, where settings such as
    // memory_fail_file_reads and program_folder_for_tests apply to it directly. Any negative value
    // means no limit; 0 would be a real limit of no bytes.
    if (file_size_limit < 0) {
        result.status = run_index_command(arguments, "1.0", fileno(out), fileno(err));
    } else {
        // Empties the buffers of stdio before the fork, so the child holds no copy of pending test
        // output that could be written a second time.
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            // The default action of SIGXFSZ ends the process. With the signal ignored, the write
            // past the limit fails with EFBIG instead, and the command gets the chance to clean up
            // and report "File too large".
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit is lowered; the hard one stays as getrlimit gave it. The limit
            // also covers the files that catch the output, so a message has to fit into it:
            // "kvpriest-index: OUT.TXT: File too large" with its line feed is 40 bytes, well below
            // the 100 the tests use.
            limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
            setrlimit(RLIMIT_FSIZE, &limit);
            // _exit hands the status to the parent without running destructors or exit handlers. A
            // normal return would carry on with the test in the child too, and tear down the
            // fixture that the parent still uses.
            _exit(run_index_command(arguments, "1.0", fileno(out), fileno(err)));
        }
        int status = 0;
        // Takes a status only from a child that ended by itself; after a crash result.status keeps
        // its -1.
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    // Parent and child share the open files through the fork, so what the child wrote is read here
    // in the same way as the output of a run in this process. It has to come after the wait, or
    // the output could be incomplete.
    result.out = contents(out);
    result.err = contents(err);
    return result;
}

// The Sand Caller on the example database, with more arguments.
std::vector<std::string> sand_caller(std::vector<std::string> more = {}) {
    // The code "Ef" mixes major access, the upper case letter, with minor access, the lower case
    // one. That difference is what makes the check leave out a spell above level 3. The database
    // is named by its full path, and messages show it that way.
    std::vector<std::string> arguments = {"--database", example_database, "--class", "Sand Caller", "--spheres", "Ef"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Environment variables set or unset for one test, given back their values afterwards.
class saved_environment {
public:
    // The old value has to be remembered before it is overwritten. A variable may be set several
    // times in a test; each call adds an entry, and the destructor sorts out which one counts.
    void set(const char* name, const std::string& value) {
        remember(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        unsetenv(name);
    }
    // Only gives the variable back its value afterwards.
    void keep(const char* name) { remember(name); }
    // Goes backwards through the changes, so that a variable changed twice ends with its first
    // value. If HOME was /a and is set to /b and then /c, the entries are /a and /b; undoing them
    // in reverse sets /b and then /a. Forwards it would end as /b.
    ~saved_environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A variable that was set but empty is set to empty again, while one that did not
            // exist is removed. The command tells the two apart in places, so they are kept apart
            // here as well.
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    // Stores a copy of the value, because the pointer from getenv may no longer be good after the
    // next setenv or unsetenv of that variable.
    void remember(const char* name) {
        const char* value = getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // A list in order of change and not a map, since the same name may occur more than once and
    // the order decides which value is put back last.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every test runs in a folder of its own (work/, which is no installation folder), with HOME,
// KVPRIEST_HOME, XDG_DATA_HOME and the printer (a plain file) in that folder too; the program
// lies in prefix/bin/ there, an installation of nothing else until a test adds to it.
class index_cli : public ::testing::Test {
protected:
    // Declared before environment, so it is constructed first and destroyed last: the variables
    // have their old values back before the folder object they pointed into goes away.
    temp_installation folder{false, false, false, false};
    saved_environment environment;
    // The current folder belongs to the whole process, so the one from before the test is kept
    // here and TearDown goes back to it.
    std::string before;

    // The folder object is a member and exists by now, so at() can be used from the first line on.
    // The settings made here are what each test starts from; a test then changes only what it is
    // about.
    void SetUp() override {
        // create_directories makes the parents as well, so prefix/ comes into being together with
        // prefix/bin.
        for (const char* dir : {"work", "home", "kvhome", "xdg", "prefix/bin"}) fs::create_directories(at(dir));
        environment.set("HOME", at("home"));
        environment.set("KVPRIEST_HOME", at("kvhome"));
        environment.set("XDG_DATA_HOME", at("xdg"));
        // Only the name is set and the file paper is not made, so a test can take its absence as
        // proof that nothing was printed.
        environment.set("KVPRIEST_PRINTER", at("paper"));
        // Keeps a paper size set in the environment of whoever runs the tests from reaching the
        // PDF filter.
        environment.unset("KVPRIEST_PAPER");
        // The test binary lies somewhere else, so the program is told where to take itself to be.
        // The places it looks for a shipped database and the PDF filter are relative to this
        // folder.
        program_folder_for_tests(at("prefix/bin"));
        before = fs::current_path().string();
        // From here on a relative name in the arguments means a file in work/, and the expected
        // messages can use short names such as OUT.TXT.
        fs::current_path(at("work"));
    }
    // Undoes the settings that belong to the process and not to the fixture's members. Google Test
    // calls it after a failed ASSERT too, so a test that stops half way does not disturb the next
    // one.
    void TearDown() override {
        fs::current_path(before);
        program_folder_for_tests("");
        // A test turns the failing reads off by itself; this covers one that ended between turning
        // them on and off.
        memory_fail_file_reads(0, 0);
    }
    // The path is relative to the test's root, without a slash in front. The result is a full
    // path, so it stays good when a test changes the current folder.
    std::string at(const std::string& path) const { return folder.root + "/" + path; }
    // A PDF filter in the installation (prefix/libexec/kvpriest/kvpriest-pdf): a shell script.
    void install_pdf_filter(const std::string& script) const {
        // From prefix/bin this place is ../libexec/kvpriest/, one of those the command searches.
        // The function may be called again within a test: the folder may exist already, and the
        // new script replaces the old one.
        fs::create_directories(at("prefix/libexec/kvpriest"));
        // The caller gives only the body of the script; the first line that names the shell is
        // added here.
        write_file(at("prefix/libexec/kvpriest/kvpriest-pdf"), "#!/bin/sh\n" + script);
        // A file made by an ofstream has no execute permission, and without it the filter could
        // not be started.
        chmod(at("prefix/libexec/kvpriest/kvpriest-pdf").c_str(), 0755);
    }
    // An installation folder's pieces under a folder of the test's own, with this database.
    void make_installation(const std::string& dir, const std::string& database) const {
        fs::create_directories(at(dir + "/DATA"));
        fs::create_directories(at(dir + "/SPECIALT"));
        fs::create_directories(at(dir + "/KORVALEN"));
        // copy_file throws when the target exists, so a folder can be given its database only
        // once. A test that wants another one there removes the old one first.
        fs::copy_file(database, at(dir + "/DATA/KVSPELLS.TXT"));
    }
};

// ---- The bytes of the index -----------------------------------------------------------------

// The layouts without underline lines, whose golden files the full-screen program's own tests
// leave out: its To File and To Printer write them, byte for byte.
TEST_F(index_cli, the_full_screen_program_writes_the_golden_files_of_the_layouts_without_underlines) {
    // One row is one layout: the golden file to match, then which of the menu's choices lead to
    // it. The underline option is no column because all the rows turn underlines off.
    struct {
        const char* golden;
        bool document, two_columns, file;
    } cases[] = {
        {"sand_caller_txt_1col_no_underline.printer", false, false, false},
        {"sand_caller_txt_2col_no_underline.file", false, true, true},
        {"sand_caller_txt_2col_no_underline.printer", false, true, false},
        {"sand_caller_doc_1col_no_underline.file", true, false, true},
        {"sand_caller_doc_1col_no_underline.printer", true, false, false},
        {"sand_caller_doc_2col_no_underline.file", true, true, true},
        {"sand_caller_doc_2col_no_underline.printer", true, true, false},
    };
    for (const auto& c : cases) {
        // A new installation for each row, so a SAND_CAL.TXT written for one row cannot be
        // mistaken for the output of a later one.
        temp_installation installation;
        installation.use_fixture_database("example_spells.txt");
        std::vector<memory_event> s;
        // The script of keys is a list of events with times. Each helper adds its events from time
        // t on and returns the time at which the next ones may begin, so t has to be passed along
        // from call to call.
        long t = add_sand_caller(s, 10);
        if (c.document) t = add_type_option(s, t, 'd');
        if (c.two_columns) t = add_type_option(s, t, '2');
        t = add_type_option(s, t, 'u');
        t = add_print(s, t, c.file ? 'f' : 'p');
        // To File takes one more Enter before it writes, and To Printer does not. The key comes at
        // t + 20, after the events of add_print.
        if (c.file) s.push_back(key_at(t + 20, key_enter));
        // The snapshot is set at t + 200, later than the Enter at t + 20, so it is the last event
        // in the script.
        s.push_back(snap_at(t + 200, "done"));
        memory_run r = run_in(installation.root, s);
        // A file is looked for in the installation's SPECIALT folder, with DOC or TXT as its
        // ending by the chosen type; printer output comes back with the run.
        std::string written =
            c.file ? file_bytes(installation.specialt() + (c.document ? "/SAND_CAL.DOC" : "/SAND_CAL.TXT"))
                   : r.printer_bytes;
        EXPECT_EQ(written, fixture_bytes(std::string("golden/") + c.golden)) << c.golden;
    }
}

// The index made from --class and --spheres is compared with the golden file first, and with
// ASSERT: if that one is wrong, the profiles have nothing to be measured by. Each row then writes
// the same class as a profile in a slightly different form and expects the same bytes.
TEST_F(index_cli, a_profile_gives_the_index_of_its_class) {
    const std::string golden = fixture_bytes("golden/sand_caller_txt_1col.file");
    ASSERT_EQ(run(sand_caller()).out, golden);
    fs::create_directory(at("work/KORVALEN"));
    struct {
        const char* name;
        std::string bytes;
        // The name on the command line. In the last row it is all lower case while the file is
        // KORVALEN/SAND_CAL.KVP: a profile is found whatever its letter case, unlike an output
        // file, whose name is taken as written.
        const char* given_as;
    } cases[] = {
        {"as Save writes it", "Sand Caller\r\nEf\r\n", "KORVALEN/SAND_CAL.KVP"},
        {"line feeds alone", "Sand Caller\nEf\n", "KORVALEN/SAND_CAL.KVP"},
        {"no line end at the end", "Sand Caller\r\nEf", "KORVALEN/SAND_CAL.KVP"},
        {"named in another letter case", "Sand Caller\r\nEf\r\n", "korvalen/sand_cal.kvp"},
    };
    for (const auto& c : cases) {
        // The rows share one file, which is overwritten each time under its upper case name; only
        // the name given to the command varies.
        write_file(at("work/KORVALEN/SAND_CAL.KVP"), c.bytes);
        outcome r = run({"--database", example_database, c.given_as});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, golden) << c.name;
    }
}

// Writes bytes into a descriptor from a child process of its own (a pipe's or FIFO's writer, which
// may write more than the pipe holds), and waits for it once done.
class stream_writer {
public:
    // The descriptor is opened by calling open_end in the child and not here. Opening a FIFO for
    // writing waits until somebody opens it for reading, and that reader is the command the parent
    // has yet to start, so opening it in the parent would wait for ever.
    stream_writer(const std::string& bytes, std::function<int()> open_end) {
        fflush(nullptr);
        child_ = fork();
        if (child_ == 0) {
            // With the default action a writer ends at its first write after the reader has closed
            // the pipe, even if the test process was started with SIGPIPE ignored.
            signal(SIGPIPE, SIG_DFL);
            int fd = open_end();
            size_t at = 0;
            while (fd >= 0 && at < bytes.size()) {
                // A pipe may take fewer bytes than offered, so the loop goes on from what was
                // really written until the whole text is through. An error, or a descriptor that
                // could not be opened, ends it early.
                ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
                if (put <= 0) break;
                at += static_cast<size_t>(put);
            }
            // Ends the child here. Returning from the constructor would leave two processes
            // running the rest of the test.
            _exit(0);
        }
    }
    // Waits until the writer has ended, so the reading end has to be drained or closed before this
    // runs. The test on child_ matters after a failed fork: waitpid with -1 would wait for any
    // child at all.
    ~stream_writer() {
        int status;
        if (child_ > 0) waitpid(child_, &status, 0);
    }

private:
    pid_t child_ = -1;
};

// Runs the command with standard input coming from a pipe that is fed the bytes.
outcome run_with_input(const std::vector<std::string>& arguments, const std::string& input) {
    // ends[0] is the reading end and ends[1] the writing end. Parent and writer each close the end
    // they do not use, and the order of these steps is what keeps both from waiting for each
    // other.
    int ends[2];
    // The empty outcome has status -1, so the caller's check of the status fails.
    if (pipe(ends) != 0) return {};
    outcome r;
    {
        stream_writer writer(input, [&] {
            // Runs in the child. If the writer kept its own copy of the reading end, the pipe
            // would still have a reader after the command stopped early, and a writer facing a
            // full pipe would wait for ever.
            close(ends[0]);
            return ends[1];
        });
        // The reader sees the end of the data only when no process holds the writing end any more.
        // With this copy left open the command would wait for more input after the writer is done.
        close(ends[1]);
        // Keeps the real standard input under another number, because dup2 on the next line
        // replaces it for the whole process.
        int saved = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        // Descriptor 0 now refers to the pipe, so the first number is no longer needed. Left open,
        // it would keep the pipe alive after standard input is put back.
        close(ends[0]);
        r = run(arguments);
        // Putting standard input back also closes the last reading end in this process. It has to
        // happen before the block ends: the destructor of writer waits there, and a writer with
        // unsent bytes can end only because the reader is gone.
        dup2(saved, STDIN_FILENO);
        close(saved);
    }
    return r;
}

// "-", a pipe and a FIFO are read as the file of the same bytes: the same index, the same report
// (naming standard input), the same limit to a line.
TEST_F(index_cli, streams_are_read_as_files) {
    const std::string golden = fixture_bytes("golden/sand_caller_txt_1col.file");
    const std::string database = file_bytes(example_database);
    // The same class as sand_caller(), but with the database named by the caller, so "-" or a
    // relative name can stand there.
    auto sand_caller_from = [](const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--database", file, "--class", "Sand Caller", "--spheres", "Ef"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // Here "-" is the profile and the database is a file; the next run has it the other way round.
    // Both at once is refused, as wrong_command_lines shows.
    outcome profile = run_with_input({"--database", example_database, "-"}, "Sand Caller\r\nEf\r\n");
    EXPECT_EQ(profile.status, 0) << profile.err;
    EXPECT_EQ(profile.out, golden);
    outcome from_input = run_with_input(sand_caller_from("-"), database);
    EXPECT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_EQ(from_input.out, golden);

    ASSERT_EQ(mkfifo(at("work/db.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(at("work/profile.fifo").c_str(), 0600), 0);
    {
        // Both writers start before the command and wait in open until it reads their FIFO. Each
        // is a process of its own, so it does not matter which of the two the command opens first.
        // The end of the block waits for both.
        stream_writer db(database, [&] { return open(at("work/db.fifo").c_str(), O_WRONLY); });
        stream_writer kvp("Sand Caller\r\nEf\r\n", [&] { return open(at("work/profile.fifo").c_str(), O_WRONLY); });
        outcome fifos = run({"--database", "db.fifo", "profile.fifo"});
        EXPECT_EQ(fifos.status, 0) << fifos.err;
        EXPECT_EQ(fifos.out, golden);
    }

    // A line longer than one read, and a Ctrl-Z that ends the data, as in a file.
    std::string odd = database;
    // Puts an entry with a name of 300 letters right behind the first line of the database. It is
    // compared between file and stream only, as no golden file holds it.
    odd.insert(odd.find("\n") + 1, database_entry(std::string(300, 'L'), "E"));
    // The entry after the Ctrl-Z is well formed, so it would be listed if the reader went on past
    // that character. The search for its name below is what proves that it stopped.
    odd += "\x1a" + database_entry("After The End", "E");
    write_file(at("work/odd.txt"), odd);
    outcome odd_file = run(sand_caller_from("odd.txt", {"--format", "csv"}));
    outcome odd_stream = run_with_input(sand_caller_from("-", {"--format", "csv"}), odd);
    EXPECT_EQ(odd_file.status, 0) << odd_file.err;
    EXPECT_EQ(odd_stream.out, odd_file.out);
    EXPECT_EQ(odd_stream.out.find("After The End"), std::string::npos);

    // The check: the report of the file, naming standard input.
    const std::string problems = fixture_path("problems_spells.txt");
    // The report of the file serves as the model: with its path swapped for "standard input" it
    // must equal the report of the stream, exit status included.
    outcome file_check = run({"--check", "--database", problems, "--class", "Sand Caller", "--spheres", "Ef"});
    outcome stream_check = run_with_input({"--check", "--database", "-", "--class", "Sand Caller", "--spheres", "Ef"},
                                          file_bytes(problems));
    // Each mention of the path is replaced. The search goes on from the place of the replacement,
    // which holds no slash and so cannot contain the path again; the loop ends when no mention is
    // left.
    std::string wanted = file_check.out;
    for (size_t at = 0; (at = wanted.find(problems, at)) != std::string::npos;)
        wanted.replace(at, problems.size(), "standard input");
    EXPECT_EQ(stream_check.status, file_check.status);
    EXPECT_EQ(stream_check.err, "");
    EXPECT_EQ(stream_check.out, wanted);
    // Makes sure the replacement found something. If the report did not name the file at all, the
    // comparison above would say nothing about how a stream is named.
    EXPECT_NE(wanted.find("standard input:"), std::string::npos) << wanted;

    // The check holds a stream in memory, within a bound.
    outcome huge = run_with_input({"--check", "--database", "-"}, std::string((size_t(64) << 20) + 1, '\n'));
    // 64 << 20 is 67,108,864 bytes, exactly 64 MiB, and the input is one byte longer: the smallest
    // that is too long. The command stops with bytes possibly left in the pipe, a case
    // run_with_input has to end without hanging.
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err,
              "kvpriest-index: standard input: more than 64 MiB: the check reads a stream into memory; give it as a "
              "file\n");
    EXPECT_EQ(huge.out, "");
}

// --bom: the CSV form behind a UTF-8 byte order mark, nothing else changed.
TEST_F(index_cli, a_byte_order_mark_before_the_csv) {
    // The expected output is the plain CSV of this same run of the test, not a golden file, so the
    // comparison shows the three bytes of the mark to be the only difference. The format is also
    // given once with a space and once with an equals sign.
    outcome plain = run(sand_caller({"--format", "csv"}));
    outcome marked = run(sand_caller({"--format=csv", "--bom"}));
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + plain.out);
}

// A profile may hold any characters in its name, and the title shows them as they are; so may
// --class, and a sphere code in any order selects the same spells.
TEST_F(index_cli, the_title_is_the_class_name_as_it_is) {
    // The golden index without the 11 characters of "Sand Caller" at its start; the line end
    // behind the title stays. Putting another title in front gives the whole expected file, so
    // nothing but the title may depend on the name.
    const std::string body =
        fixture_bytes("golden/sand_caller_txt_1col.file").substr(std::string("Sand Caller").size());
    // A slash, a star and a question mark are awkward in file names and in patterns, so they show
    // that the name is only printed here and not used to find or make a file.
    write_file(at("work/ODD.KVP"), "sand/caller *?\r\nEf\r\n");
    outcome from_profile = run({"--database", example_database, "ODD.KVP"});
    EXPECT_EQ(from_profile.out, "sand/caller *?" + body);
    // The code is "fE" where the golden file was made with "Ef". Case sets the kind of access, so
    // the swap changes the order of the letters and nothing else.
    outcome from_options = run({"--database", example_database, "--class", "Ash & Ember", "--spheres", "fE"});
    EXPECT_EQ(from_options.out, "Ash & Ember" + body);
}

// To File needs a class name; To Printer prints an unnamed class without a title.
TEST_F(index_cli, an_unnamed_class) {
    // The first line is empty and the second holds the sphere code, so this is a complete profile
    // whose class has no name.
    write_file(at("work/UNNAMED.KVP"), "\r\nEf\r\n");
    const std::string database = example_database;
    struct {
        const char* golden;
        std::vector<std::string> layout;
    } cases[] = {
        {"golden/sand_caller_doc_2col_unnamed.printer", {"--document", "--columns", "2"}},
        {"golden/sand_caller_txt_2col_unnamed.printer", {"--columns", "2"}},
    };
    for (const auto& c : cases) {
        // Each layout is printed twice, once from the profile and once from an empty --class, and
        // both must give the same golden bytes.
        for (bool profile : {false, true}) {
            std::vector<std::string> arguments = {"--database", database, "--printer"};
            if (profile) arguments.push_back("UNNAMED.KVP");
            else arguments.insert(arguments.end(), {"--class", "", "--spheres", "Ef"});
            arguments.insert(arguments.end(), c.layout.begin(), c.layout.end());
            // Takes away the paper of the run before, so the bytes compared below come from this
            // run alone.
            fs::remove(at("paper"));
            outcome r = run(arguments);
            EXPECT_EQ(r.status, 0) << c.golden << ": " << r.err;
            EXPECT_EQ(file_bytes(at("paper")), fixture_bytes(c.golden)) << c.golden << (profile ? " (profile)" : "");
        }
    }
    // The exit status is 1 and not 2: the command line is right, and the missing name is found
    // only when the profile is read. An empty --class with an index file is a wrong command line
    // and gives 2.
    outcome to_file = run({"--database", database, "--output", "UNNAMED.TXT", "UNNAMED.KVP"});
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err,
              "kvpriest-index: UNNAMED.KVP: no class name: an index file needs one (the first line is empty; "
              "--printer prints without a title)\n");
    // UNNAMED.KVP is the test's own file; UNNAMED.TXT and any temporary file must be missing.
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"UNNAMED.KVP"})) << "no index written";
}

// --lf: the file form with line feeds alone, which is the printer form of a named class, on
// standard output and in a file.
TEST_F(index_cli, lf_writes_line_feeds_alone) {
    // The expected bytes are the .printer golden files although nothing is printed: for a class
    // with a name, the file form with --lf and the printer form are the same.
    struct {
        const char* golden;
        std::vector<std::string> layout;
    } cases[] = {
        {"golden/sand_caller_txt_1col.printer", {}},
        {"golden/sand_caller_doc_2col.printer", {"--document", "--columns", "2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = sand_caller(c.layout);
        arguments.push_back("--lf");
        outcome r = run(arguments);
        EXPECT_EQ(r.status, 0) << c.golden;
        EXPECT_EQ(r.out, fixture_bytes(c.golden)) << c.golden;
        // The same arguments run again with --output added. In the second row LF.TXT exists from
        // the first, so it is replaced as well.
        arguments.insert(arguments.end(), {"--output", "LF.TXT"});
        r = run(arguments);
        EXPECT_EQ(r.status, 0) << c.golden << ": " << r.err;
        EXPECT_EQ(file_bytes(at("work/LF.TXT")), fixture_bytes(c.golden)) << c.golden;
    }
}

// ---- The forms of --format ------------------------------------------------------------------

// --format text and --format document are the Type menu's layouts, byte for byte, in every
// destination and with the layout options.
TEST_F(index_cli, format_text_and_document_are_the_layouts) {
    // The rows vary the order of the options and both ways to give a value. One gives --document
    // together with --format document, which say the same and are accepted; --document with
    // another format is an error.
    struct {
        const char* golden;
        std::vector<std::string> arguments;
    } cases[] = {
        {"golden/sand_caller_txt_1col.file", {"--format", "text"}},
        {"golden/sand_caller_txt_2col.file", {"--format=text", "--columns", "2"}},
        {"golden/sand_caller_txt_1col_no_underline.file", {"--no-underline", "--format", "text"}},
        {"golden/sand_caller_doc_1col.file", {"--format", "document"}},
        {"golden/sand_caller_doc_2col.file", {"--columns", "2", "--format", "document"}},
        {"golden/sand_caller_doc_2col.file", {"--document", "--format", "document", "--columns", "2"}},
        {"golden/sand_caller_doc_1col_no_underline.file", {"--format", "document", "--no-underline"}},
        {"golden/sand_caller_doc_2col.printer", {"--format", "document", "--columns", "2", "--lf"}},
    };
    for (const auto& c : cases) {
        outcome r = run(sand_caller(c.arguments));
        EXPECT_EQ(r.status, 0) << c.golden << ": " << r.err;
        EXPECT_EQ(r.out, fixture_bytes(c.golden)) << c.golden;
    }
    // The printer form has a golden file of its own, so here the .printer file is expected on the
    // paper and not the .file one.
    outcome printed = run(sand_caller({"--format", "document", "--printer"}));
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(file_bytes(at("paper")), fixture_bytes("golden/sand_caller_doc_1col.printer"));
}

// Each export of the example database, the shipped one and a database of hostile lines, for a
// few classes, against its golden file; to standard output and to --output alike. The database is
// named as it lies in the working folder, as the JSON form names it.
TEST_F(index_cli, every_export_matches_its_golden_file) {
    // The golden JSON holds the name of the database. A copy in work/ can be given by its bare
    // name, which is the same on any machine, where a full path would not be.
    fs::copy_file(example_database, at("work/example_spells.txt"));
    fs::copy_file(shipped_database, at("work/KVSPELLS.TXT"));
    fs::copy_file(fixture_path("hostile_spells.txt"), at("work/hostile_spells.txt"));
    const std::vector<std::string> sand = {"--database",  "example_spells.txt", "--class",
                                           "Sand Caller", "--spheres",          "Ef"};
    const std::vector<std::string> storm = {"--database",   "KVSPELLS.TXT", "--class",
                                            "Storm Warden", "--spheres",    "AwC"};
    const std::vector<std::string> tide = {"--database", "KVSPELLS.TXT", "--class", "Tide Singer", "--spheres", "w"};
    // The class name itself holds angle brackets, an ampersand and double quotes, so the title has
    // to be escaped as the format asks, and not only the text from the database.
    const std::vector<std::string> hostile = {"--database",         "hostile_spells.txt", "--class",
                                              "<Hostile> & \"Co\"", "--spheres",          "Ef"};
    struct {
        const char* golden;
        // A reference to one of the four lists above, which therefore must outlive the table. The
        // loop makes a copy before it adds options, so the rows that share a list do not change it
        // for each other.
        const std::vector<std::string>& class_arguments;
        std::vector<std::string> arguments;
    } cases[] = {
        {"sand_caller_html_1col.file", sand, {"--format", "html"}},
        {"sand_caller_html_1col.file", sand, {"--format", "html", "--columns", "1"}},
        {"sand_caller_html_2col.file", sand, {"--format", "html", "--columns", "2"}},
        {"sand_caller_markdown.file", sand, {"--format", "markdown"}},
        {"sand_caller_json.file", sand, {"--format", "json"}},
        {"sand_caller_json_no_underline.file", sand, {"--format", "json", "--no-underline"}},
        {"sand_caller_csv.file", sand, {"--format", "csv"}},
        {"storm_warden_html_2col.file", storm, {"--format", "html", "--columns", "2"}},
        {"storm_warden_markdown.file", storm, {"--format", "markdown"}},
        {"storm_warden_json.file", storm, {"--format", "json"}},
        {"storm_warden_csv.file", storm, {"--format", "csv"}},
        {"tide_singer_json_no_underline.file", tide, {"--format", "json", "--no-underline"}},
        {"tide_singer_csv.file", tide, {"--format", "csv"}},
        {"hostile_html_1col.file", hostile, {"--format", "html"}},
        {"hostile_markdown.file", hostile, {"--format", "markdown"}},
        {"hostile_json.file", hostile, {"--format", "json"}},
        {"hostile_csv.file", hostile, {"--format", "csv"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.class_arguments;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const std::string golden = fixture_bytes(std::string("golden/") + c.golden);
        outcome r = run(arguments);
        EXPECT_EQ(r.status, 0) << c.golden << ": " << r.err;
        EXPECT_EQ(r.out, golden) << c.golden;
        // The same command again with a file as its target. EXPORT stays from row to row, so all
        // rows but the first also replace an earlier export of another form or class.
        arguments.insert(arguments.end(), {"--output", "EXPORT"});
        r = run(arguments);
        EXPECT_EQ(r.status, 0) << c.golden << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << c.golden;
        EXPECT_EQ(file_bytes(at("work/EXPORT")), golden) << c.golden << " (--output)";
    }
    // CSV rows end with CR LF as RFC 4180 has them, or with LF alone by --lf.
    std::vector<std::string> arguments = sand;
    arguments.insert(arguments.end(), {"--format", "csv", "--lf"});
    // The expected text is made from the golden file by leaving out each CR, so no second golden
    // file has to be kept in step with the first.
    std::string crlf = fixture_bytes("golden/sand_caller_csv.file"), lf;
    for (char ch : crlf)
        if (ch != '\r') lf += ch;
    // Proves that the golden file held CRs to remove. Otherwise both texts would be equal and the
    // line below would pass even if --lf did nothing.
    EXPECT_NE(crlf, lf);
    EXPECT_EQ(run(arguments).out, lf);
}

// An export into --output is written beside the file and takes its name only once complete: a
// failed write leaves the earlier file whole and nothing behind.
TEST_F(index_cli, an_export_replaces_its_output_only_once_complete) {
    for (const char* format : {"html", "markdown", "json", "csv"}) {
        write_file(at("work/OUT"), "the earlier export\n");
        // Each of the exports is longer than 100 bytes, so the write fails part way; the message
        // about it, 36 bytes long, still fits under the same limit.
        outcome failed = run(sand_caller({"--format", format, "--output", "OUT"}), 100);
        EXPECT_EQ(failed.status, 1) << format;
        EXPECT_EQ(failed.err, "kvpriest-index: OUT: File too large\n") << format;
        EXPECT_EQ(file_bytes(at("work/OUT")), "the earlier export\n") << format;
        EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"OUT"})) << format << ": no temporary file left";
        outcome done = run(sand_caller({"--format", format, "--output", "OUT"}));
        EXPECT_EQ(done.status, 0) << format << ": " << done.err;
        // The second run has no limit and must replace the file with the same bytes that go to
        // standard output.
        EXPECT_EQ(file_bytes(at("work/OUT")), run(sand_caller({"--format", format})).out) << format;
    }
}

// ---- The output file ------------------------------------------------------------------------

TEST_F(index_cli, output_replaces_an_earlier_file_only_once_complete) {
    // A text that no index contains, so a file that was touched, cut or partly overwritten is told
    // from the earlier one.
    write_file(at("work/OUT.TXT"), "the earlier index\r\n");
    // A write that fails part way (here: past a file size limit) leaves the earlier file whole.
    outcome failed = run(sand_caller({"--output", "OUT.TXT"}), 100);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "kvpriest-index: OUT.TXT: File too large\n");
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(file_bytes(at("work/OUT.TXT")), "the earlier index\r\n");
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"OUT.TXT"})) << "no temporary file left behind";

    // A mode that a newly made file would not usually have. The replacement is a new file that
    // takes over the name, so keeping 0640 is something the command has to do on purpose.
    chmod(at("work/OUT.TXT").c_str(), 0640);
    outcome done = run(sand_caller({"--output", "OUT.TXT"}));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out + done.err, "");
    EXPECT_EQ(file_bytes(at("work/OUT.TXT")), fixture_bytes("golden/sand_caller_txt_1col.file"));
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"OUT.TXT"}));
    struct stat info;
    ASSERT_EQ(stat(at("work/OUT.TXT").c_str(), &info), 0);
    // The mask leaves out the file type bits that st_mode holds besides the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
}

// --output and --pdf are Linux paths, taken as written: no file of another letter case is
// replaced, and a name as long as the folder takes is written as any other.
TEST_F(index_cli, output_names_are_taken_as_written) {
    // The filter copies its input unchanged, so the "PDF" is the printer form itself and can be
    // compared with a golden file.
    install_pdf_filter("exec cat\n");
    // Names that differ from the outputs below only in the case of their first letter. On a file
    // system that tells the cases apart both can exist, and the command must not pick the existing
    // one.
    write_file(at("work/Report.txt"), "another report\r\n");
    write_file(at("work/Index.pdf"), "another PDF");
    outcome report = run(sand_caller({"--output", "report.txt"}));
    EXPECT_EQ(report.status, 0) << report.err;
    outcome pdf = run(sand_caller({"--pdf", "index.pdf"}));
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(file_bytes(at("work/Report.txt")), "another report\r\n");
    EXPECT_EQ(file_bytes(at("work/Index.pdf")), "another PDF");
    EXPECT_EQ(file_bytes(at("work/report.txt")), fixture_bytes("golden/sand_caller_txt_1col.file"));
    EXPECT_EQ(file_bytes(at("work/index.pdf")), fixture_bytes("golden/sand_caller_txt_1col.printer"));
    for (const char* option : {"--output", "--pdf"}) {
        for (size_t length : {239, 255}) {
            // option[2] is the letter after the two dashes, "o" or "p", so the two options write
            // files of different names and do not replace each other's.
            std::string name(length, option[2]);
            outcome r = run(sand_caller({option, name}));
            EXPECT_EQ(r.status, 0) << option << " " << length << ": " << r.err;
            EXPECT_TRUE(fs::exists(at("work/" + name))) << option << " " << length;
        }
        // One character more than the 255 that a file name may have on the usual Linux file
        // systems. The message must give the name as it was typed, not that of a temporary file.
        outcome too_long = run(sand_caller({option, std::string(256, option[2])}));
        EXPECT_EQ(too_long.status, 1) << option;
        EXPECT_EQ(too_long.err, "kvpriest-index: " + std::string(256, option[2]) + ": File name too long\n") << option;
    }
    // Two files made by the test, report.txt and index.pdf, and two long names for each of the two
    // options: 2 + 2 + 4 = 8. A ninth would be a leftover.
    EXPECT_EQ(names_in(at("work")).size(), 8u) << "nothing left behind";
}

// An output that is the database itself, by any name that leads to it, is refused before
// anything is written: the database stays as it was.
TEST_F(index_cli, the_database_is_never_the_output) {
    install_pdf_filter("exec cat\n");
    make_installation("work/inst", example_database);
    fs::current_path(at("work/inst"));
    // The target of the link is relative to the folder the link lies in, so it leads to the
    // database in work/inst/DATA.
    fs::create_symlink("DATA/KVSPELLS.TXT", at("work/inst/link.txt"));
    // A hard link is a second name of equal rank for the same file. Resolving paths does not
    // reveal it; the command has to compare the files themselves.
    fs::create_hard_link(at("work/inst/DATA/KVSPELLS.TXT"), at("work/inst/hard.txt"));
    // The part of the message that is the same in all rows: the database is shown as --database
    // gave it, while the output in front of it is shown as the user wrote it.
    const std::string itself =
        ": the spell database itself (DATA/KVSPELLS.TXT): the index is never written into the file it reads\n";
    struct {
        std::vector<std::string> destination;
        // Empty in the rows that name a file by option. The loop sets the variable only when this
        // is filled, and the rows that print stand last.
        std::string printer;  // KVPRIEST_PRINTER
        std::string shown;
    } cases[] = {
        {{"--output", "DATA/KVSPELLS.TXT"}, "", "DATA/KVSPELLS.TXT"},
        {{"--output", "./DATA/../DATA/KVSPELLS.TXT"}, "", "./DATA/../DATA/KVSPELLS.TXT"},
        {{"--output", "link.txt"}, "", "link.txt"},
        {{"--output", "hard.txt"}, "", "hard.txt"},
        {{"--output", at("work/inst/DATA/KVSPELLS.TXT")}, "", at("work/inst/DATA/KVSPELLS.TXT")},
        {{"--pdf", "link.txt"}, "", "link.txt"},
        {{"--printer"}, "pdf:hard.txt", "pdf:hard.txt"},
        {{"--printer"}, "DATA/KVSPELLS.TXT", "DATA/KVSPELLS.TXT"},
    };
    for (const auto& c : cases) {
        if (!c.printer.empty()) environment.set("KVPRIEST_PRINTER", c.printer);
        std::vector<std::string> arguments = {"--database",  "DATA/KVSPELLS.TXT", "--class",
                                              "Sand Caller", "--spheres",         "Ef"};
        arguments.insert(arguments.end(), c.destination.begin(), c.destination.end());
        outcome r = run(arguments);
        EXPECT_EQ(r.status, 1) << c.shown;
        EXPECT_EQ(r.err, "kvpriest-index: " + c.shown + itself) << c.shown;
        EXPECT_EQ(r.out, "") << c.shown;
        // Checked after each row, since the refusal has to come before the file is opened for
        // writing: opening it with truncation would already have emptied it.
        EXPECT_EQ(file_bytes(at("work/inst/DATA/KVSPELLS.TXT")), file_bytes(example_database)) << c.shown;
    }
    EXPECT_EQ(names_in(at("work/inst")),
              std::vector<std::string>({"DATA", "KORVALEN", "SPECIALT", "hard.txt", "link.txt"}));
    EXPECT_EQ(names_in(at("work/inst/DATA")), std::vector<std::string>({"KVSPELLS.TXT"}));
    // The database found by the default rule in an installation folder, and an output of its name
    // in another letter case: another file, which cannot be made where no "data" folder is.
    fs::remove(at("work/inst/link.txt"));
    fs::remove(at("work/inst/hard.txt"));
    // With the program folder moved here there is no share/kvpriest beside it, so the run without
    // --database can find its database only by the rule of the current folder.
    program_folder_for_tests(at("work/inst"));  // no database shipped beside the program
    outcome other_case = run({"--class", "Sand Caller", "--spheres", "Ef", "--output", "data/kvspells.txt"});
    EXPECT_EQ(other_case.status, 1);
    EXPECT_EQ(other_case.err, "kvpriest-index: data/kvspells.txt: No such file or directory\n");
    EXPECT_EQ(file_bytes(at("work/inst/DATA/KVSPELLS.TXT")), file_bytes(example_database));
}

// Standard output appended to the database it reads (">> DATABASE") is refused before anything is
// written, in every form and for the check: the index would read its own lines back for ever.
TEST_F(index_cli, standard_output_appended_to_the_database_is_refused) {
    make_installation("work/inst", example_database);
    fs::current_path(at("work/inst"));
    fs::create_hard_link(at("work/inst/DATA/KVSPELLS.TXT"), at("work/inst/hard.txt"));
    const std::vector<std::string> sand_caller_class = {"--class", "Sand Caller", "--spheres", "Ef"};
    // The empty row is the text form on standard output by default; the last row is the check,
    // which also writes to standard output and is refused in the same way.
    std::vector<std::vector<std::string>> cases = {
        {},
        {"--output", "-"},
        {"--format", "document"},
        {"--format", "html"},
        {"--format", "json"},
        {"--format", "markdown"},
        {"--check"},
    };
    // The output is opened as DATA/KVSPELLS.TXT in both rounds, while the database is read under
    // its other name in the second. Only the identity of the open files can tell that they are
    // one.
    for (const std::string database : {"DATA/KVSPELLS.TXT", "hard.txt"}) {
        for (const auto& extra : cases) {
            std::vector<std::string> arguments = {"--database", database};
            arguments.insert(arguments.end(), sand_caller_class.begin(), sand_caller_class.end());
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            std::string shown = database + (extra.empty() ? "" : " " + extra[0]);
            // O_APPEND is what the shell uses for ">>". Nothing is truncated on opening, so the
            // database is still whole when the command starts, and any write would lengthen it.
            int out = ::open(at("work/inst/DATA/KVSPELLS.TXT").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(out, 0);
            FILE* err = tmpfile();
            // Called directly and not through run(), because run() catches standard output in a
            // file of its own and here the database has to be that output.
            int status = run_index_command(arguments, "1.0", out, fileno(err));
            ::close(out);
            EXPECT_EQ(status, 1) << shown;
            EXPECT_EQ(contents(err), "kvpriest-index: standard output: the spell database itself (" + database +
                                         "): the index is never written into the file it reads\n")
                << shown;
            EXPECT_EQ(file_bytes(at("work/inst/DATA/KVSPELLS.TXT")), file_bytes(example_database)) << shown;
        }
    }
    // Another file appended to is no database: the index goes there.
    int out = ::open(at("work/inst/other.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // This part shows the refusal is not too broad: the same way of opening with another file lets
    // the command finish with status 0.
    ASSERT_GE(out, 0);
    FILE* err = tmpfile();
    std::vector<std::string> arguments = {"--database", "DATA/KVSPELLS.TXT"};
    arguments.insert(arguments.end(), sand_caller_class.begin(), sand_caller_class.end());
    EXPECT_EQ(run_index_command(arguments, "1.0", out, fileno(err)), 0) << contents(err);
    ::close(out);
    EXPECT_FALSE(file_bytes(at("work/inst/other.txt")).empty());
}

// A file name in a message is text of the user's character set: C1 bytes (0x9B is CSI on an
// 8-bit terminal) never reach the terminal, and outside UTF-8 no byte above 127 does.
TEST_F(index_cli, file_names_in_messages_are_text_of_the_character_set) {
    make_installation("work/inst", example_database);
    fs::current_path(at("work/inst"));
    // The literals are split so that a hexadecimal escape ends where it should: written together,
    // the digits 31 would be read as part of it. The name holds a lone 0x9B, the same control
    // character in UTF-8 (C2 9B), and an accented letter (C3 A9).
    const std::string folder = std::string("\x9b") + "31m\xc2\x9b" + "32m\xc3\xa9";
    fs::create_directory(at("work/inst/" + folder));
    fs::copy_file(example_database, at("work/inst/" + folder + "/db.txt"));
    struct {
        const char* lang;
        // What is left of the name. In C each byte above 127 becomes a question mark: one for 9B,
        // two for C2 9B, two for C3 A9. In UTF-8 the lone byte is invalid and C2 9B is one control
        // character, so each gives one mark, and the letter stays.
        std::string shown;
    } cases[] = {{"C", "?31m??32m??"}, {"C.UTF-8", "?31m?32m\xc3\xa9"}};
    for (const auto& c : cases) {
        environment.set("LC_ALL", c.lang);
        outcome missing = run({"--database", folder + "/none.txt", "--class", "X", "--spheres", "Ef"});
        EXPECT_EQ(missing.status, 1) << c.lang;
        EXPECT_EQ(missing.err, "kvpriest-index: " + c.shown + "/none.txt: No such file or directory\n") << c.lang;
        // An unknown option is text from the user just as a file name is, so the same bytes are
        // put into one. The status is 2, for a wrong command line, and the database is not the
        // reason.
        outcome unknown = run({"--database", folder + "/db.txt", "--class", "X", "--spheres", "Ef", "--bad" + folder});
        EXPECT_EQ(unknown.status, 2) << c.lang;
        EXPECT_EQ(unknown.err.find(folder), std::string::npos) << c.lang;
        EXPECT_NE(unknown.err.find("--bad" + c.shown), std::string::npos) << c.lang << ": " << unknown.err;
        // The report of the check goes to standard output and names the file too, so it has to go
        // through the same replacement as the messages on standard error.
        outcome check = run({"--database", folder + "/db.txt", "--check"});
        EXPECT_NE(check.out.find(c.shown + "/db.txt: "), std::string::npos) << c.lang << ": " << check.out;
        EXPECT_EQ(check.out.find(folder), std::string::npos) << c.lang;
    }
}

// Folders and files the user may not write: nothing is replaced behind the user's back and
// nothing is left behind. Root may write anything, so this runs as an unprivileged user.
TEST_F(index_cli, output_where_the_user_may_not_write) {
    // The user who runs the command below may have no access to the folder of the fixtures, so the
    // database is copied to where the test works.
    fs::copy_file(example_database, at("work/spells.txt"));
    fs::create_directory(at("work/locked"));
    write_file(at("work/locked/OLD.TXT"), "kept\r\n");
    write_file(at("work/READONLY.TXT"), "kept too\r\n");
    // The file is read-only but its folder is not. Renaming a new file over it would succeed, as
    // that takes rights on the folder alone, so a refusal here shows that the command looks at the
    // file's own permissions.
    chmod(at("work/READONLY.TXT").c_str(), 0444);
    std::string root = folder.root, work = at("work");
    // The body gives its verdict as a return value and prints what differed to standard error, in
    // place of EXPECT lines; the result is judged after the call, where 0 is a pass.
    int result = as_unprivileged_user(root, [&] {
        chmod((work + "/locked").c_str(), 0555);
        fs::current_path(work);
        bool ok = true;
        // A new file in a folder that takes none, an existing file in that folder, and a read-only
        // file in a folder that can be written. All three must end with the same reason.
        for (const char* output : {"locked/NEW.TXT", "locked/OLD.TXT", "READONLY.TXT"}) {
            outcome r =
                run({"--database", "spells.txt", "--class", "Sand Caller", "--spheres", "Ef", "--output", output});
            std::string wanted = std::string("kvpriest-index: ") + output + ": Permission denied\n";
            if (r.status != 1 || r.err != wanted || !r.out.empty()) {
                fprintf(stderr, "%s: status %d, %s", output, r.status, r.err.c_str());
                ok = false;
            }
        }
        // Looks at the folder from before and after: OLD.TXT and READONLY.TXT keep their texts,
        // and neither folder has gained a file.
        ok = ok && names_in(work + "/locked") == std::vector<std::string>({"OLD.TXT"}) &&
             file_bytes(work + "/locked/OLD.TXT") == "kept\r\n" &&
             file_bytes(work + "/READONLY.TXT") == "kept too\r\n" &&
             names_in(work) == std::vector<std::string>({"READONLY.TXT", "locked", "spells.txt"});
        // Without write permission on the folder, OLD.TXT could not be removed from it when the
        // test's folder is cleared away.
        chmod((work + "/locked").c_str(), 0755);
        return ok;
    });
    if (result == unprivileged_skip) GTEST_SKIP() << "no unprivileged user";
    EXPECT_EQ(result, 0);
}

// ---- The command line -----------------------------------------------------------------------

// Each wrong command line: exit status 2, the reason and the pointer to --help on standard error,
// nothing else written anywhere.
TEST_F(index_cli, wrong_command_lines) {
    const std::string database = example_database;
    struct {
        // No file named A.KVP or B.KVP exists in work/. A row that gives one expects the error in
        // the options, so the command must judge its whole command line before it opens the
        // profile.
        std::vector<std::string> arguments;
        // The text between the name of the program and the pointer to --help; the loop puts both
        // around it and compares the whole message.
        std::string reason;
    } cases[] = {
        {{}, "no class: give a profile, or --class and --spheres"},
        {{"--database", database}, "no class: give a profile, or --class and --spheres"},
        {{"--bogus", "A.KVP"}, "unknown option '--bogus'"},
        {{"-x", "A.KVP"}, "unknown option '-x'"},
        {{"--c", "A.KVP"}, "option '--c' is ambiguous (--class, --columns, --check)"},
        {{"--no-underline=yes", "A.KVP"}, "option '--no-underline' takes no value"},
        {{"A.KVP", "--format"}, "option '--format' needs a value"},
        {{"-", "A.KVP"}, "one profile at a time (-, A.KVP)"},
        {{"--database", "-", "-"}, "standard input is read once: the profile and --database cannot both be -"},
        {{"--bom", "A.KVP"}, "--bom is for --format csv, not the text form"},
        {{"--document", "--bom", "A.KVP"}, "--bom is for --format csv, not the document form"},
        {{"--format", "json", "--bom", "A.KVP"}, "--bom is for --format csv, not --format json"},
        {{"--check", "--bom"}, "--bom is an option of the index, not of --check"},
        {{""}, "an empty profile name"},
        {{"A.KVP", "B.KVP"}, "one profile at a time (A.KVP, B.KVP)"},
        {{"A.KVP", "--class", "X", "--spheres", "E"}, "a profile and --class or --spheres exclude each other"},
        {{"--spheres", "E", "A.KVP"}, "a profile and --class or --spheres exclude each other"},
        {{"--class", "X"}, "--class needs --spheres"},
        {{"--spheres", "E"}, "--spheres needs --class"},
        {{"--class", "X", "--spheres"}, "option '--spheres' needs a value"},
        {{"--class", "X", "--spheres", ""},
         "--spheres: the sphere code is empty (one letter per sphere with access: "
         "A, E, F, W, C, upper case major, lower case minor)"},
        {{"--class", "X", "--spheres", "Eq"},
         "--spheres: \"q\" is no sphere letter (A, E, F, W, C: upper case major, lower case minor access)"},
        {{"--class", "X", "--spheres", "E f"},
         "--spheres: \" \" is no sphere letter (A, E, F, W, C: upper case major, lower case minor access)"},
        {{"--class", "X", "--spheres", "Ee"}, "--spheres: Earth is given twice"},
        {{"--class", std::string(255, 'N'), "--spheres", "E"}, "--class: a class name holds at most 254 characters"},
        {{"--class", "Sand\nCaller", "--spheres", "E"}, "--class: a class name is one line, without CR, LF or Ctrl-Z"},
        {{"--class", "", "--spheres", "E"},
         "--class \"\": an index file needs a class name (--printer prints without a title)"},
        {{"--class", "", "--spheres", "E", "--output", "X.TXT"},
         "--class \"\": an index file needs a class name (--printer prints without a title)"},
        {{"--columns", "3", "A.KVP"}, "--columns takes 1 or 2, not \"3\""},
        {{"--columns=", "A.KVP"}, "--columns takes 1 or 2, not \"\""},
        {{"--columns", "1", "--columns", "2", "A.KVP"}, "--columns is given twice"},
        {{"--document=yes", "A.KVP"}, "option '--document' takes no value"},
        {{"--database", "", "A.KVP"}, "--database needs a file name, or - for standard input"},
        {{"--output", "", "A.KVP"}, "--output needs a file name, or - for standard output"},
        {{"--printer", "--output", "X.TXT", "A.KVP"}, "--printer and --output exclude each other"},
        {{"--printer", "--lf", "A.KVP"}, "--lf is for the file form: the printer form ends its lines with LF already"},
        {{"--pdf", "X.PDF", "--lf", "A.KVP"},
         "--lf is for the file form: the printer form ends its lines with LF already"},
        {{"--pdf", "X.PDF", "--printer", "A.KVP"}, "--pdf and --printer exclude each other"},
        {{"--pdf", "X.PDF", "--output", "X.TXT", "A.KVP"}, "--pdf and --output exclude each other"},
        {{"--pdf", "", "A.KVP"}, "--pdf needs a file name"},
        {{"--check", "--pdf", "X.PDF"}, "--pdf is an option of the index, not of --check"},
        {{"--check", "--columns", "2"}, "--columns is an option of the index, not of --check"},
        {{"--check", "--output", "X.TXT"}, "--output is an option of the index, not of --check"},
        {{"--check", "--printer"}, "--printer is an option of the index, not of --check"},
        {{"--check", "--format", "json"}, "--format is an option of the index, not of --check"},
        {{"--format", "xml", "A.KVP"}, "--format takes text, document, html, markdown, json or csv, not \"xml\""},
        {{"--format", "HTML", "A.KVP"}, "--format takes text, document, html, markdown, json or csv, not \"HTML\""},
        {{"--format", "A.KVP"}, "--format takes text, document, html, markdown, json or csv, not \"A.KVP\""},
        {{"--format=json", "--format", "csv", "A.KVP"}, "--format is given twice"},
        {{"--document", "--format", "text", "A.KVP"},
         "--document and --format text exclude each other (--document is --format document)"},
        {{"--format", "html", "--document", "A.KVP"},
         "--document and --format html exclude each other (--document is --format document)"},
        {{"--format", "html", "--printer", "A.KVP"}, "--printer prints the text or document form, not --format html"},
        {{"--format", "csv", "--pdf", "X.PDF", "A.KVP"}, "--pdf renders the text or document form, not --format csv"},
        {{"--format", "markdown", "--columns", "2", "A.KVP"},
         "--columns is for the text, document and html forms, not --format markdown"},
        {{"--format", "json", "--columns", "1", "A.KVP"},
         "--columns is for the text, document and html forms, not --format json"},
        {{"--format", "csv", "--columns=2", "A.KVP"},
         "--columns is for the text, document and html forms, not --format csv"},
        {{"--format", "html", "--lf", "A.KVP"},
         "--lf is for the forms whose lines end with CR LF (text, document, csv); --format html ends its lines with "
         "LF"},
        {{"--format", "json", "--lf", "A.KVP"},
         "--lf is for the forms whose lines end with CR LF (text, document, csv); --format json ends its lines with "
         "LF"},
        {{"--class", "", "--spheres", "E", "--format", "html"},
         "--class \"\": an index file needs a class name (--printer prints without a title)"},
    };
    for (const auto& c : cases) {
        outcome r = run(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        // Status 2 is for a command line that is wrong in itself; a right one that fails in the
        // doing, such as a missing file, gives 1.
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err, "kvpriest-index: " + c.reason + "\n" + try_help) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
    // Looked at once after all the rows, several of which name an output such as X.TXT or X.PDF.
    EXPECT_TRUE(names_in(at("work")).empty()) << "no file written";
    EXPECT_FALSE(fs::exists(at("paper"))) << "nothing printed";
}

// Covers the short and long forms and unambiguous beginnings such as --he and --vers. With both
// options given the first one decides: --help before --version prints the usage, -V before --help
// prints the version.
TEST_F(index_cli, help_and_version_touch_no_file) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"-h"},
                                                      {"--he"},
                                                      {"--output", "X.TXT", "--printer", "--help", "--version"}}) {
        outcome r = run(arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, usage_line.size()), usage_line);
        EXPECT_NE(r.out.find("  --check "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    for (const std::vector<std::string>& arguments :
         {sand_caller({"--output", "X.TXT", "--version"}), {"-V", "--help"}, {"--vers"}}) {
        outcome version = run(arguments);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "kvpriest-index 1.0\n");
        EXPECT_EQ(version.err, "");
    }
    // Some of these command lines also hold --output X.TXT, which must not have been made.
    EXPECT_TRUE(names_in(at("work")).empty());
    // Every argument is read first: one that is no option of the command is reported.
    EXPECT_EQ(run({"--help", "--bogus"}).status, 2);
    // The error is in an argument after -V: --format lacks its value, so the version is not
    // printed and the status is 2.
    EXPECT_EQ(run({"-V", "--format"}).status, 2);
}

// ---- Where the database is found ------------------------------------------------------------

// The database of the launcher's user folder when it has one, else the one shipped with the
// program, else that of the installation folder it runs in. The example database stands where the
// rule looks, the shipped one elsewhere.
TEST_F(index_cli, the_default_database) {
    const std::string wanted = fixture_bytes("golden/sand_caller_txt_1col.file");
    // Makes only the DATA folder with the database, which is all a shipped copy has to offer.
    // make_installation adds the other folders that mark a place as an installation folder.
    auto ship = [&](const std::string& folder, const std::string& database) {
        fs::create_directories(at(folder + "/DATA"));
        fs::copy_file(database, at(folder + "/DATA/KVSPELLS.TXT"));
    };
    struct {
        const char* name;
        // Runs inside the loop, so it may change the environment as well as make folders; the loop
        // undoes both before the next row.
        std::function<void()> arrange;
        const char* run_in;
    } cases[] = {
        {"the user folder's, before the shipped one and the installation folder it runs in",
         [&] {
             make_installation("kvhome", example_database);
             ship("prefix/share/kvpriest", shipped_database);
             make_installation("work/inst", shipped_database);
         },
         "work/inst"},
        {"the shipped one (installed: share/kvpriest beside bin), before the installation folder it runs in",
         [&] {
             ship("prefix/share/kvpriest", example_database);
             make_installation("work/inst", shipped_database);
         },
         "work/inst"},
        {"the shipped one of the build tree (its installation folder beside bin)",
         [&] { ship("prefix/installation", example_database); }, "work"},
        {"a user folder without a database: the shipped one",
         [&] {
             fs::create_directories(at("kvhome/SPECIALT"));
             ship("prefix/share/kvpriest", example_database);
         },
         "work"},
        {"nothing shipped: the installation folder it runs in",
         [&] { make_installation("work/inst", example_database); }, "work/inst"},
        {"an installation folder in other letter case",
         [&] {
             fs::create_directories(at("work/inst/data"));
             fs::create_directories(at("work/inst/specialt"));
             fs::create_directories(at("work/inst/korvalen"));
             fs::copy_file(example_database, at("work/inst/data/kvspells.txt"));
         },
         "work/inst"},
        {"KVPRIEST_HOME relative to the current folder",
         [&] {
             environment.set("KVPRIEST_HOME", "campaign");
             make_installation("work/campaign", example_database);
         },
         "work"},
        {"KVPRIEST_HOME empty: XDG_DATA_HOME/kvpriest",
         [&] {
             environment.set("KVPRIEST_HOME", "");
             make_installation("kvhome", shipped_database);
             make_installation("xdg/kvpriest", example_database);
         },
         "work"},
        {"XDG_DATA_HOME relative: ~/.local/share/kvpriest",
         [&] {
             environment.unset("KVPRIEST_HOME");
             environment.set("XDG_DATA_HOME", "xdg");
             make_installation("work/xdg/kvpriest", shipped_database);
             make_installation("home/.local/share/kvpriest", example_database);
         },
         "work"},
    };
    for (const auto& c : cases) {
        // The rows change variables through the fixture's own object, which gives them back only
        // when the test is over. This one goes at the end of each round, so a row cannot pass its
        // settings on to the next.
        saved_environment restore;
        for (const char* name : {"KVPRIEST_HOME", "XDG_DATA_HOME", "HOME"}) restore.keep(name);
        c.arrange();
        // Has to follow arrange(), as some rows make the folder they run in.
        fs::current_path(at(c.run_in));
        outcome r = run({"--class", "Sand Caller", "--spheres", "Ef"});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // The other database would give a different index, so equal bytes show that the command
        // read the one the row meant, even where both can be found.
        EXPECT_EQ(r.out, wanted) << c.name;
        // Leaves the folder before it is removed; otherwise the process would stand in a folder
        // that no longer exists.
        fs::current_path(at("work"));
        // All places in which some row puts a database. They must be gone before the next row: a
        // leftover would be found by the search, and copy_file would throw on an existing file.
        for (const char* dir : {"work/inst", "work/campaign", "work/xdg", "kvhome/DATA", "kvhome/SPECIALT",
                                "xdg/kvpriest", "home/.local", "prefix/share", "prefix/installation"})
            fs::remove_all(at(dir));
    }
}

// Takes the places of the search rule away and checks that the message accounts for each of them.
// The command runs in work/, which is no installation folder, with an empty user folder and
// nothing beside the program.
TEST_F(index_cli, no_default_database) {
    // The end of the message is the same with and without a user folder; only the first reason
    // differs.
    const std::string elsewhere =
        ", none shipped beside the program (../share/kvpriest/DATA/KVSPELLS.TXT), and the current folder is no "
        "installation folder; give --database\n";
    outcome missing = run({"--class", "Sand Caller", "--spheres", "Ef"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kvpriest-index: no spell database: none in the user folder (" + at("kvhome") +
                               "/DATA/KVSPELLS.TXT)" + elsewhere);
    // All three have to go: with any one of them left, the command could still work out a user
    // folder and would name it in the message.
    environment.unset("KVPRIEST_HOME");
    environment.unset("XDG_DATA_HOME");
    environment.unset("HOME");
    outcome no_home = run({"--class", "Sand Caller", "--spheres", "Ef"});
    EXPECT_EQ(no_home.status, 1);
    EXPECT_EQ(no_home.err,
              "kvpriest-index: no spell database: no user folder (HOME is not set, nor KVPRIEST_HOME)" + elsewhere);
    // Without HOME the shipped database is still found.
    fs::create_directories(at("prefix/share/kvpriest/DATA"));
    fs::copy_file(example_database, at("prefix/share/kvpriest/DATA/KVSPELLS.TXT"));
    outcome shipped = run({"--class", "Sand Caller", "--spheres", "Ef"});
    EXPECT_EQ(shipped.status, 0) << shipped.err;
    EXPECT_EQ(shipped.out, fixture_bytes("golden/sand_caller_txt_1col.file"));
}

// ---- Errors ---------------------------------------------------------------------------------

// A file that cannot be read: one line naming it and the reason, exit status 1, and nothing
// written (an earlier output file stays as it was).
TEST_F(index_cli, files_that_cannot_be_read) {
    fs::create_directories(at("work/KORVALEN/FOLDER.KVP"));
    // A FIFO that nobody reads. Opening it for writing would wait for ever, so the command has to
    // look at what the file is before it opens it as an output.
    ASSERT_EQ(mkfifo(at("work/fifo").c_str(), 0600), 0);
    // Has a class name but no second line, so the profile can be read and still gives no index.
    // The row that uses it also names OUT.TXT, which must stay as it was.
    write_file(at("work/NOCODE.KVP"), "Druid\r\n");
    write_file(at("work/OUT.TXT"), "earlier\r\n");
    const std::string database = example_database;
    struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--database", database, "KORVALEN/DRUID.KVP"}, "KORVALEN/DRUID.KVP: No such file or directory"},
        {{"--database", database, "KORVALEN/FOLDER.KVP"}, "KORVALEN/FOLDER.KVP: Is a directory"},
        {{"--database", database, "/dev/null"}, "/dev/null: not a regular file, pipe or FIFO"},
        {{"--database", database, "--output", "OUT.TXT", "NOCODE.KVP"},
         "NOCODE.KVP: no sphere code: the second line is empty"},
        {{"--database", "nowhere.txt", "--class", "X", "--spheres", "E", "--output", "OUT.TXT"},
         "nowhere.txt: No such file or directory"},
        {{"--database", "KORVALEN", "--class", "X", "--spheres", "E"}, "KORVALEN: Is a directory"},
        {{"--database", "/dev/null", "--class", "X", "--spheres", "E"}, "/dev/null: not a regular file, pipe or FIFO"},
        {{"--database", "/dev/null", "--check"}, "/dev/null: not a regular file, pipe or FIFO"},
        {{"--database", "nowhere.txt", "--check"}, "nowhere.txt: No such file or directory"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "KORVALEN"},
         "KORVALEN: Is a directory"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "fifo"},
         "fifo: not a regular file (- writes standard output)"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "missing/OUT.TXT"},
         "missing/OUT.TXT: No such file or directory"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "KORVALEN/"},
         "KORVALEN/: Is a directory"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "missing/"},
         "missing/: No such file or directory"},
        {{"--database", database, "--class", "X", "--spheres", "E", "--output", "."}, ".: Is a directory"},
    };
    for (const auto& c : cases) {
        outcome r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "kvpriest-index: " + c.message + "\n");
        EXPECT_EQ(r.out, "") << c.message;
    }
    EXPECT_EQ(file_bytes(at("work/OUT.TXT")), "earlier\r\n");
    // Only what the test made itself: no folder "missing" was created on the way to an output, and
    // no temporary file remains.
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"KORVALEN", "NOCODE.KVP", "OUT.TXT", "fifo"}));
}

// "Printer not ready !", then the destination and what was wrong with it, then where the printer
// is chosen; nothing is printed.
TEST_F(index_cli, a_printer_that_is_not_ready) {
    // Lies outside work/, as the other printers of this test do. With no reader at the other end,
    // an ordinary open for writing would hang instead of reporting a printer that is not ready.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    const std::string pointer =
        "kvpriest-index: KVPRIEST_PRINTER chooses the printer: a device, cups:QUEUE, cups-raw:QUEUE, pdf:FILE or a "
        "plain file (see kvpriest-index(1))\n";
    struct {
        std::string printer;
        // The start of the second line of the message. For the CUPS queue it stops after the
        // colon, because the rest depends on the system the test runs on.
        std::string why;
    } cases[] = {
        {at("missing/paper"), at("missing/paper") + ": its folder " + at("missing") + " does not exist"},
        {at("fifo"), at("fifo") + ": a FIFO that nobody reads"},
        {at("folder"), at("folder") + ": a folder, not a file"},
        {"pdf:" + at("missing/index.pdf"),
         "pdf:" + at("missing/index.pdf") + ": its folder " + at("missing") + " does not exist"},
        {"cups:kvtest", "cups:kvtest: "},  // what the scheduler (or its absence) says follows
    };
    // Points the CUPS library at a socket that does not exist, so the test cannot reach a
    // scheduler on the machine and send it a real job.
    environment.set("CUPS_SERVER", at("no-scheduler.sock"));
    for (const auto& c : cases) {
        environment.set("KVPRIEST_PRINTER", c.printer);
        outcome r = run(sand_caller({"--printer"}));
        EXPECT_EQ(r.status, 1) << c.printer;
        const std::string first = "kvpriest-index: Printer not ready !\nkvpriest-index: " + c.why;
        // The message is compared from both ends, its beginning here and the pointer below, so the
        // text from the scheduler in the middle may be anything.
        EXPECT_EQ(r.err.substr(0, first.size()), first) << c.printer;
        EXPECT_EQ(r.err.substr(r.err.size() - pointer.size()), pointer) << c.printer;
        // The heading, the reason and the pointer make three lines. The count also makes sure that
        // what the scheduler says is kept to a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The command may report the missing folder but must not create it.
    EXPECT_FALSE(fs::exists(at("missing")));
}

// --pdf and pdf:FILE: the printer form through the installation's kvpriest-pdf (here a filter
// that copies it), replacing the file only when the filter ended well. A filter that fails is
// reported with its own last message, and the earlier file stays whole.
TEST_F(index_cli, pdf_files_through_the_installed_filter) {
    const std::string printed = fixture_bytes("golden/sand_caller_doc_2col.printer");
    const std::string layout[] = {"--document", "--columns", "2"};
    // Puts the two-column document layout behind the arguments of a case, so that all the outputs
    // here are compared with the same golden file.
    auto arguments = [&](std::vector<std::string> more) {
        more.insert(more.end(), std::begin(layout), std::end(layout));
        return sand_caller(more);
    };
    // Runs before any filter is installed. Which message is right depends on the build: one names
    // the places searched, the other says that PDF printing was left out.
    outcome no_filter = run(arguments({"--pdf", "index.pdf"}));
    EXPECT_EQ(no_filter.status, 1);
    EXPECT_EQ(no_filter.err,
              "kvpriest-index: index.pdf: " +
                  (KVPRIEST_PDF_BUILT ? "kvpriest-pdf was not found beside " + at("prefix/bin") +
                                            ", nor in ../libexec/kvpriest/ or ../installation/ from there\n"
                                      : std::string("this kvpriest was built without printing to PDF (configured "
                                                    "with -DKVPRIEST_PDF=OFF)\n")));

    install_pdf_filter("exec cat\n");
    outcome direct = run(arguments({"--pdf", "index.pdf"}));
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(file_bytes(at("work/index.pdf")), printed);
    environment.set("KVPRIEST_PRINTER", "pdf:" + at("work/printed.pdf"));
    outcome printer = run(arguments({"--printer"}));
    EXPECT_EQ(printer.status, 0) << printer.err;
    EXPECT_EQ(file_bytes(at("work/printed.pdf")), printed);

    // The script reads all its input first, so the command can finish writing and sees the failure
    // in the exit status. It then prints two lines, of which only the last may appear in the
    // message.
    install_pdf_filter(
        "cat >/dev/null\necho 'kvpriest-pdf: working' >&2\n"
        "echo 'kvpriest-pdf: KVPRIEST_PAPER=B5: the paper is A4, Letter, Legal or A5' >&2\nexit 1\n");
    const std::string why =
        "the PDF filter failed: kvpriest-pdf: KVPRIEST_PAPER=B5: the paper is A4, Letter, Legal or A5";
    outcome failed = run(arguments({"--pdf", "index.pdf"}));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "kvpriest-index: index.pdf: " + why + "\n");
    outcome failed_printer = run(arguments({"--printer"}));
    EXPECT_EQ(failed_printer.status, 1);
    // The same reason reaches the user by the way of the printer, under the heading "Printer not
    // ready !" and with the full name of the destination.
    EXPECT_NE(failed_printer.err.find("Printer not ready !\nkvpriest-index: pdf:" + at("work/printed.pdf") + ": " +
                                      why + "\n"),
              std::string::npos)
        << failed_printer.err;
    EXPECT_EQ(file_bytes(at("work/index.pdf")), printed) << "the earlier file stays whole";
    EXPECT_EQ(file_bytes(at("work/printed.pdf")), printed);
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"index.pdf", "printed.pdf"})) << "nothing left behind";

    // An unnamed class is printed without its title, as on the printer.
    install_pdf_filter("exec cat\n");
    // An empty class name is accepted here because --pdf renders the printer form, which can do
    // without a title; only an index file insists on a name.
    outcome unnamed = run({"--database", example_database, "--class", "", "--spheres", "Ef", "--document", "--columns",
                           "2", "--pdf", "unnamed.pdf"});
    EXPECT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_EQ(file_bytes(at("work/unnamed.pdf")), fixture_bytes("golden/sand_caller_doc_2col_unnamed.printer"));
}

// A read of the database that fails part way is an error: the file and the reason, exit status 1,
// and an earlier output file whole; a PDF is not made of the shorter index either.
TEST_F(index_cli, a_read_error_of_the_database) {
    write_file(at("work/OUT.TXT"), "the earlier index\r\n");
    install_pdf_filter("exec cat\n");
    write_file(at("work/index.pdf"), "the earlier PDF");
    const std::string failing = "kvpriest-index: " + example_database + ": Input/output error\n";
    // Three destinations: a file and a PDF that are replaced only at the end, and standard output,
    // which has no earlier content to keep.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--output", "OUT.TXT"}, {"--pdf", "index.pdf"}, {}}) {
        // EIO is the error that the system describes as "Input/output error", the text expected in
        // the message. The setting works because run() without a size limit calls the command in
        // this process.
        memory_fail_file_reads(200, EIO);
        outcome r = run(sand_caller(more));
        // Turned off right after the run, so the test's own reads of the output files below do not
        // fail as well.
        memory_fail_file_reads(0, 0);
        std::string shown = more.empty() ? "standard output" : more[0];
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err, failing) << shown;
    }
    EXPECT_EQ(file_bytes(at("work/OUT.TXT")), "the earlier index\r\n");
    EXPECT_EQ(file_bytes(at("work/index.pdf")), "the earlier PDF");
    EXPECT_EQ(names_in(at("work")), std::vector<std::string>({"OUT.TXT", "index.pdf"})) << "nothing left behind";
    memory_fail_file_reads(200, EIO);
    // The check reads the same database by way of its own report, so it is tried separately: a
    // read that fails must not end as a report of a shorter file.
    outcome check = run({"--check", "--database", example_database});
    memory_fail_file_reads(0, 0);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, failing);
}

// /dev/full accepts being opened, but each write to it fails with ENOSPC, as on a full disk. It
// takes the place of standard output, so the command is called directly and not through run().
TEST_F(index_cli, standard_output_that_cannot_be_written) {
    FILE* full = fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    FILE* err = tmpfile();
    int status = run_index_command(sand_caller(), "1.0", fileno(full), fileno(err));
    EXPECT_EQ(status, 1);
    // Reading the message closes err, which is why the second half of the test opens a new file
    // for it.
    EXPECT_EQ(contents(err), "kvpriest-index: write error: No space left on device\n");
    // The check's report too, written as it goes: the first write that fails ends it.
    err = tmpfile();
    // A database with problems and a class are given, so that the check has a report and a listing
    // to write. One message is expected all the same, not one for each line that could not be
    // written.
    status = run_index_command(
        {"--check", "--database", fixture_path("problems_spells.txt"), "--class", "Sand Caller", "--spheres", "Ef"},
        "1.0", fileno(full), fileno(err));
    fclose(full);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(contents(err), "kvpriest-index: write error: No space left on device\n");
}

// ---- The check ------------------------------------------------------------------------------

TEST_F(index_cli, check_reports_the_problems_of_the_database) {
    // Each line of the golden report begins with the name of the file as it was given, so the
    // database is copied to work/ under a short name that is the same everywhere.
    fs::copy_file(fixture_path("problems_spells.txt"), at("work/problems.txt"));
    outcome problems = run({"--check", "--database", "problems.txt"});
    // The check finished and its report is the result, yet the status is 1 because problems were
    // found. Standard error stays empty: a problem in the database is no failure of the command.
    EXPECT_EQ(problems.status, 1);
    EXPECT_EQ(problems.out, fixture_bytes("golden/problems_check.file"));
    EXPECT_EQ(problems.err, "");

    outcome shipped = run({"--check", "--database", std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT"});
    EXPECT_EQ(shipped.status, 0);
    EXPECT_EQ(shipped.out, std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT: no problems found\n")
        << "the file read is named";

    // The database found by the default rule is named as it was found.
    make_installation("work/inst", fixture_path("problems_spells.txt"));
    fs::current_path(at("work/inst"));
    outcome found = run({"--check"});
    EXPECT_EQ(found.status, 1);
    // "DATA/KVSPELLS.TXT" has 17 characters and ":1: " four more, which makes the 21 compared: the
    // relative name, then the number of the line with the first problem.
    EXPECT_EQ(found.out.substr(0, 21), "DATA/KVSPELLS.TXT:1: ") << found.out;
    fs::create_directories(at("kvhome/DATA"));
    // The user folder now has a database as well. The next check runs in the same installation
    // folder, but reports on the user's file, by its full path and without problems.
    fs::copy_file(shipped_database, at("kvhome/DATA/KVSPELLS.TXT"));
    outcome users = run({"--check"});
    EXPECT_EQ(users.status, 0);
    EXPECT_EQ(users.out, at("kvhome") + "/DATA/KVSPELLS.TXT: no problems found\n");
}

TEST_F(index_cli, check_with_a_class_lists_its_spells) {
    fs::copy_file(example_database, at("work/spells.txt"));
    // Brine Knot is left out at level 4 because the class has only minor access to it, which ends
    // at level 3, while Pebble Chorus at the same level is listed. The count of problems is
    // separate from this: the one problem is the long underline line.
    const std::string listing =
        "spells.txt:5: underline line longer than 40 characters (two columns print only its first 40)\n"
        "spells.txt: 1 problem found\n"
        "\n"
        "Sand Caller, sphere code Ef\n"
        "level 1: Level 1\n"
        "  listed    Whisper of Sand\n"
        "  listed    Ember Ward\n"
        "level 2: Level 2\n"
        "  listed    Cinder Veil\n"
        "level 3: Level 3\n"
        "level 4: Level 4\n"
        "  listed    Pebble Chorus\n"
        "  left out  Brine Knot\n"
        "4 spells listed, 1 left out: minor access ends at level 3\n";
    outcome by_options = run({"--check", "--database", "spells.txt", "--class", "Sand Caller", "--spheres", "Ef"});
    EXPECT_EQ(by_options.status, 1) << by_options.err;
    EXPECT_EQ(by_options.out, listing);
    write_file(at("work/SAND_CAL.KVP"), "Sand Caller\r\nEf\r\n");
    outcome by_profile = run({"--check", "--database", "spells.txt", "SAND_CAL.KVP"});
    // The same class read from a profile must give the same listing, title and sphere code
    // included.
    EXPECT_EQ(by_profile.out, listing);
    outcome shipped = run({"--check", "--database", shipped_database, "SAND_CAL.KVP"});
    // The status follows the problems alone, so a database without any gives 0 even with a listing
    // after the report.
    EXPECT_EQ(shipped.status, 0) << "a listing is no problem";
    const std::string start = shipped_database + ": no problems found\n\nSand Caller, sphere code Ef\nlevel 1: ";
    // Only the beginning is compared, up to the first level, so changes to the spells of the
    // shipped database do not break this test.
    EXPECT_EQ(shipped.out.substr(0, start.size()), start);
}

}  // namespace
