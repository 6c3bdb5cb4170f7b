// SPDX-License-Identifier: MIT
// The printer destinations: status bytes of devices; which destinations are ready (the check
// creating nothing) and what those that are not say; stuck and vanished readers; PDF files through
// the filter and the filter's own message when it fails; the bytes a print run sends,
// untranslated.
#include "build_features.h"
#include "harness.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/pc/replacing_file.h"
#include "platform/printer/printer_devices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The status byte of a printer that can take a printout: not busy (0x80) and selected (0x10). The
// cases below show the two bits apart: a busy port gives 0x10, an unselected one 0x80.
const int ready = 0x90;
const int short_stall_limit_ms = 200;  // instead of the 10 s a real printer gets
// Serves as both user and group number when a child process drops root's privileges.
const uid_t nobody = 65534;

// The cases start from 0xD8, an idle and selected port, and change one line at a time. Acknowledge
// and error are active low, so they come out inverted: the results equal (value & 0xF8) ^ 0x48.
// For example 0xD0 ^ 0x48 = 0x98, the ready byte 0x90 with the error bit 0x08 added.
TEST(printer, status_bytes_of_devices) {
    // Parallel port lines: busy (bit 7 low means busy), acknowledge, paper out, select, error.
    EXPECT_EQ(bios_status_from_parallel(0xD8), 0x90);
    EXPECT_EQ(bios_status_from_parallel(0xDF), 0x90) << "the unused low bits play no part";
    EXPECT_EQ(bios_status_from_parallel(0x58), 0x10) << "busy";
    EXPECT_EQ(bios_status_from_parallel(0xC8), 0x80) << "not selected";
    EXPECT_EQ(bios_status_from_parallel(0xF8), 0xB0) << "out of paper";
    EXPECT_EQ(bios_status_from_parallel(0x98), 0xD0) << "acknowledge";
    EXPECT_EQ(bios_status_from_parallel(0xD0), 0x98) << "error";
    // The USB byte has no busy line, so 0x80 is set in all four results. Its error bit is active
    // low as well: 0x18 has it high and gives plain 0x90, while 0x10 has it low and gives 0x98.
    EXPECT_EQ(bios_status_from_usb(0x18), 0x90);
    EXPECT_EQ(bios_status_from_usb(0x38), 0xB0) << "paper empty";
    EXPECT_EQ(bios_status_from_usb(0x08), 0x80) << "not selected";
    EXPECT_EQ(bios_status_from_usb(0x10), 0x98) << "error";
}

// An environment variable set for one test and put back after it.
struct scoped_env {
    // The earlier value counts only while had_previous is true; otherwise it stays empty.
    std::string name, previous;
    // Tells a variable that was unset from one set to an empty string, so that the destructor can
    // remove the first instead of leaving it defined.
    bool had_previous;
    scoped_env(const std::string& variable, const std::string& value) : name(variable) {
        const char* old = getenv(name.c_str());
        had_previous = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (old) previous = old;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~scoped_env() {
        if (had_previous) setenv(name.c_str(), previous.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// The printer functions under the memory backend with the real printer code, with a home and a
// CUPS scheduler address of the test's own (a socket that is not there: never the machine's
// CUPS), a short stall limit, and SIGPIPE ignored as the program ignores it.
struct real_printer {
    // As members these are set before the constructor's body runs and put back after the
    // destructor's body, so the printer code sees the test's environment for as long as it is
    // attached.
    scoped_env printer, home, cups_server;
    void (*previous_sigpipe)(int);
    real_printer(const std::string& where, const std::string& scratch)
        : printer("KVPRIEST_PRINTER", where),
          home("HOME", scratch),
          cups_server("CUPS_SERVER", scratch + "/no-scheduler.sock") {
        // Without this, writing to a pipe whose reader is gone would kill the test program instead
        // of returning EPIPE, which several tests expect as a result.
        previous_sigpipe = signal(SIGPIPE, SIG_IGN);
        // The limit shows up in an expected message as well ("took nothing for 200 ms"), so
        // changing the constant means changing that text.
        printer_set_stall_limit_ms(short_stall_limit_ms);
        memory_backend_attach({}, false);
        memory_printer_use_real(true);
    }
    // Undoes process-wide settings, so that one test's printer does not reach into the next. Tests
    // that check files after a run put this object in an inner block, so that it is gone before
    // they look.
    ~real_printer() {
        memory_printer_use_real(false);
        memory_backend_detach();
        printer_set_stall_limit_ms(0);
        // Cleared here although the constructor sets no filter: tests name one after they have
        // built this object.
        printer_set_pdf_filter("");
        signal(SIGPIPE, previous_sigpipe);
    }
};

// The names directly inside a folder, hidden ones among them, so a temporary file left behind
// shows up. A set makes the comparison independent of the order in which the directory lists them.
std::set<std::string> entries_of(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Replaces what the file held. A failed ASSERT leaves just this helper, not the test that called
// it, which goes on with its fatal failure recorded.
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    // Set by chmod after the file is closed, because the umask would take bits from a mode given
    // at creation, and a mode such as 0444 is wanted exactly.
    chmod(path.c_str(), mode);
}

// The status as a user without privileges: root passes every permission check, so there the check
// runs in a child process as "nobody". -1 when that child could not drop its privileges.
int status_without_privileges() {
    if (geteuid() != 0) return printer_status();
    pid_t child = fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Exit status 1 is kept for a failure here, so it cannot be mistaken for an answer
        // about the printer.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
        // The status byte itself does not cross the process boundary, just ready (0) or not (2).
        // _exit skips the exit handlers and the buffered output copied from the parent, which
        // would otherwise run or appear twice.
        _exit(printer_status() == ready ? 0 : 2);
    }
    int status = 0;
    // A child that could not be started or waited for, or that died by a signal, also counts as a
    // check that did not run.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 1) return -1;
    // The 0 stands for "not ready" and is no real status byte, so callers may compare the result
    // with ready and -1 but not read its bits.
    return WEXITSTATUS(status) == 0 ? ready : 0;
}

// Each destination is asked for its status under a fresh real_printer, and the folders are
// compared afterwards with what they held before.
TEST(printer, which_destinations_are_ready) {
    temp_installation dir(false, false, false, false);
    const std::string root = dir.root;
    chmod(root.c_str(), 0755);  // "nobody" must reach the folders below
    for (const char* folder : {"/writable", "/shared", "/locked"}) fs::create_directory(root + folder);
    // Open to everybody, so that the read-only file's own mode is what refuses the write and not
    // its folder's.
    chmod((root + "/shared").c_str(), 0777);
    write_file(root + "/shared/read-only", "earlier", 0444);
    chmod((root + "/locked").c_str(), 0555);
    const std::string lonely_fifo = root + "/writable/lonely-fifo", read_fifo = root + "/writable/read-fifo";
    ASSERT_EQ(mkfifo(lonely_fifo.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(read_fifo.c_str(), 0666), 0);
    // With O_NONBLOCK, opening the read end succeeds at once though no writer exists; a blocking
    // open would wait for one. The descriptor stays open until the end of the test, because it is
    // what makes this the FIFO with a reader.
    int reader = open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct destination {
        const char* name;
        std::string where;
        // Has the same name as the constant ready; in the loop below, c.ready is the expectation
        // and plain ready the status byte.
        bool ready;
        bool without_privileges;  // a permission test: run as a user who has none
    };
    // The cases marked as permission tests would come out ready for root, who is not bound by file
    // modes, and so go through status_without_privileges. The writable PDF case depends on the
    // build: where PDF printing was left out, the same path is not ready.
    std::vector<destination> cases = {
        {"a missing file in a folder this user may write", root + "/writable/paper", true, false},
        {"a missing file in a missing folder", root + "/missing/paper", false, false},
        {"a missing file in a folder this user may not write", root + "/locked/paper", false, true},
        {"a file this user may not write", root + "/shared/read-only", false, true},
        {"a folder", root + "/writable", false, false},
        {"a FIFO without a reader", lonely_fifo, false, false},
        {"a FIFO with a reader", read_fifo, true, false},
        {"/dev/null: a device that answers no printer status", "/dev/null", true, false},
        {"pdf: in a folder this user may write", "pdf:" + root + "/writable/index.pdf", KVPRIEST_PDF_BUILT != 0, false},
        {"pdf: in a folder this user may not write", "pdf:" + root + "/locked/index.pdf", false, true},
        {"pdf: over a file this user may not write", "pdf:" + root + "/shared/read-only", false, true},
        {"pdf: in a missing folder", "pdf:" + root + "/missing/index.pdf", false, false},
        {"pdf: naming a folder", "pdf:" + root + "/writable", false, false},
        {"pdf: without a file name", "pdf:" + root + "/writable/", false, false},
        {"cups: with no scheduler reachable", "cups:kvtest", false, false},
        {"cups: (the default destination) with no scheduler reachable", "cups:", false, false},
        {"cups-raw: with no scheduler reachable", "cups-raw:kvtest", false, false},
    };
    // A device node of a driver that is not there (root may make one).
    if (mknod((root + "/no-driver").c_str(), S_IFCHR | 0666, makedev(240, 0)) == 0)
        cases.push_back({"a device that cannot be opened", root + "/no-driver", false, false});

    // Taken after the FIFOs and the read-only file are made, so that a difference later can come
    // just from the status checks.
    const auto before = entries_of(root + "/writable"), shared_before = entries_of(root + "/shared");
    for (const destination& c : cases) {
        real_printer printer(c.where, root);
        int status = c.without_privileges ? status_without_privileges() : printer_status();
        // -1 has to stop the test: compared with ready it would look like "not ready", and the
        // permission cases would pass without having been checked.
        ASSERT_NE(status, -1) << c.name << ": the check could not run without privileges";
        EXPECT_EQ(status == ready, c.ready) << c.name;
    }
    EXPECT_EQ(entries_of(root + "/writable"), before) << "a status check creates nothing";
    EXPECT_EQ(entries_of(root + "/shared"), shared_before);
    EXPECT_TRUE(entries_of(root + "/locked").empty());
    EXPECT_EQ(file_bytes(root + "/shared/read-only"), "earlier");
    close(reader);
}

// A destination that is not ready says what is wrong with it, in words a message can show.
TEST(printer, a_destination_that_is_not_ready_says_why) {
    // These jobs are made directly from a destination, without real_printer, so the scheduler
    // address is the one setting the test has to replace.
    temp_installation dir(false, false, false, false);
    const std::string root = dir.root;
    fs::create_directory(root + "/folder");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    scoped_env cups_server("CUPS_SERVER", root + "/no-scheduler.sock");
    // The expected words depend on the build: with CUPS support the missing socket is named,
    // without it the configure option that left it out.
    const std::string no_scheduler =
        KVPRIEST_CUPS_BUILT ? "the CUPS scheduler " + root + "/no-scheduler.sock does not answer"
                            : "this kvpriest was built without printing to CUPS queues (configured with -DKVPRIEST_CUPS=OFF)";
    std::vector<std::pair<std::string, std::string>> cases = {
        {root + "/missing/paper", "its folder " + root + "/missing does not exist"},
        {root + "/fifo", "a FIFO that nobody reads"},
        {root + "/folder", "a folder, not a file"},
        {"pdf:" + root + "/missing/index.pdf", "its folder " + root + "/missing does not exist"},
        {"pdf:" + root + "/folder", "a folder, not a file"},
        {"pdf:" + root + "/folder/", "a folder, not a file"},
        {"cups:kvtest", no_scheduler},
        {"cups-raw:kvtest", no_scheduler},
        {"", "no printer named"},
    };
    // Where PDF printing was left out, a PDF file that could be written is not ready either.
    if (!KVPRIEST_PDF_BUILT)
        cases.push_back({"pdf:" + root + "/index.pdf",
                         "this kvpriest was built without printing to PDF (configured with -DKVPRIEST_PDF=OFF)"});
    for (const auto& c : cases) {
        printer_job job(printer_destination_named(c.first));
        // The status is asked first, and the problem is then read from the same job.
        EXPECT_NE(job.status(), ready) << c.first;
        EXPECT_EQ(job.problem(), c.second) << c.first;
    }
    // The counterpart of the cases above: a ready destination has an empty problem.
    printer_job null_device(printer_destination_named("/dev/null"));
    EXPECT_EQ(null_device.destination().kind, printer_kind::device);
    EXPECT_EQ(null_device.status(), ready);
    EXPECT_EQ(null_device.problem(), "");
}

TEST(printer, where_kvpriest_printer_is_unset_a_printer_is_looked_for) {
    temp_installation dir(false, false, false, false);
    scoped_env unset("KVPRIEST_PRINTER", "");
    scoped_env cups_server("CUPS_SERVER", dir.root + "/no-scheduler.sock");
    printer_destination found = printer_destination_from_environment();
    EXPECT_TRUE(found.found);
    // A real device's status would depend on the hardware and its paper, so the test goes on just
    // where the search fell through to CUPS.
    if (found.kind != printer_kind::cups) GTEST_SKIP() << "this machine has a printer device: " << found.where;
    printer_job job(found);
    EXPECT_NE(job.status(), ready);
    // rfind with position 0 tests for a prefix. The rest of the sentence is left open, and is
    // printed if the check fails.
    EXPECT_EQ(job.problem().rfind("no printer found: no /dev/usb/lp0 or /dev/lp0, and ", 0), 0u) << job.problem();
}

// A job that ends without its close delivers nothing it holds: a PDF file is not replaced.
TEST(printer, an_abandoned_pdf_run_leaves_the_earlier_file) {
    if (!KVPRIEST_PDF_BUILT) GTEST_SKIP() << "built without printing to PDF (-DKVPRIEST_PDF=OFF)";
    temp_installation dir(false, false, false, false);
    const std::string pdf = dir.root + "/index.pdf";
    write_file(pdf, "the earlier PDF");
    replacing_files_may_be_unnamed(false);  // its temporary file is seen beside it
    {
        // The job lives in this block and is destroyed at its end without close(), which is the
        // abandoned run under test.
        printer_job job(printer_destination_named("pdf:" + pdf));
        ASSERT_EQ(job.open(), 0);
        EXPECT_EQ(job.write("Level 1\n", 8), 0);
        // Two entries: index.pdf and the temporary file beside it. Without the named way set
        // above, a file system with unnamed files would show one.
        EXPECT_EQ(entries_of(dir.root).size(), 2u) << "its temporary file";
    }
    replacing_files_may_be_unnamed(true);
    EXPECT_EQ(file_bytes(pdf), "the earlier PDF");
    EXPECT_EQ(entries_of(dir.root), std::set<std::string>{"index.pdf"});
}

TEST(printer, a_plain_file_takes_the_bytes_untranslated) {
    temp_installation dir(false, false, false, false);
    std::string path = dir.root + "/printer.out";
    real_printer printer(path, dir.root);
    EXPECT_EQ(printer_status(), ready);
    ASSERT_EQ(printer_open(), 0);
    // Holds bytes that a text-mode writer or reader would change or stop at: line feeds, a
    // carriage return and a 26. The zero byte is added as a string of length 1 because inside a
    // literal it would end the text early.
    const std::string bytes = std::string("\x1bl\x08\x1bM") + "Level 1\n\n" + std::string(1, '\0') + "\r\x1a";
    EXPECT_EQ(printer_write(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(printer_close(), 0);
    EXPECT_EQ(file_bytes(path), bytes);
    // A second run to the same path must append: the file then holds the first run's bytes
    // followed by "more".
    ASSERT_EQ(printer_open(), 0);
    EXPECT_EQ(printer_write("more\n", 5), 0);
    EXPECT_EQ(printer_close(), 0);
    EXPECT_EQ(file_bytes(path), bytes + "more\n") << "a printer's paper keeps what was printed before";
}

TEST(printer, a_fifo_reader_sees_one_writer_from_the_status_check_to_the_end_of_the_run) {
    temp_installation dir(false, false, false, false);
    std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    real_printer printer(fifo, dir.root);
    // Zeroed so that the four bytes read later are followed by a terminator, which EXPECT_STREQ
    // needs.
    char got[8] = {0};
    EXPECT_EQ(printer_status(), ready);
    // A reader such as cat would end at an end of file here, before the printout came.
    EXPECT_EQ(read(reader, got, sizeof got), -1) << "an end of file after the status check";
    // On an empty FIFO a non-blocking read gives EAGAIN while a writer has it open, and 0 once
    // none has. So the write end must still be open after the status check.
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_EQ(printer_open(), 0);
    EXPECT_EQ(printer_write("abc\n", 4), 0);
    EXPECT_EQ(printer_close(), 0);
    // The bytes written stay in the FIFO after the writer has closed it. They are read first, and
    // just then does the next read return 0.
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "abc\n");
    EXPECT_EQ(read(reader, got, sizeof got), 0) << "the end of the run is the reader's end of file";
    close(reader);
}

TEST(printer, a_reader_that_goes_away_is_a_failed_write) {
    temp_installation dir(false, false, false, false);
    std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    real_printer printer(fifo, dir.root);
    EXPECT_EQ(printer_status(), ready);
    ASSERT_EQ(printer_open(), 0);
    EXPECT_EQ(printer_write("abc\n", 4), 0);
    close(reader);
    // The first write succeeded because a reader was there; this one finds none. The error comes
    // back as a value since real_printer ignores SIGPIPE, and both the next write and the close
    // repeat it.
    EXPECT_EQ(printer_write("def\n", 4), -EPIPE);
    EXPECT_EQ(printer_write("ghi\n", 4), -EPIPE) << "the run stays failed";
    EXPECT_EQ(printer_close(), -EPIPE);
}

TEST(printer, a_fifo_nobody_reads_fails_the_run_at_the_stall_limit) {
    temp_installation dir;
    std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The printout fills these 4096 bytes, and as the test does not read during the run, the
    // writer then waits until the 200 ms stall limit ends it.
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);  // a FIFO that holds less than the printout
    std::vector<memory_event> s;
    long at = add_class(s, 10, "+v+v+v+v+", "Every Sphere");
    at = add_print(s, at, 'p');
    // The add_ helpers return the script time they reached, so the snapshot falls 100 ms after the
    // print command's keys and the Enter that answers the message 500 ms after that.
    s.push_back(snap_at(at + 100, "message"));
    s.push_back(key_at(at + 600, key_enter));
    // Declared outside the block so that the screens can be checked after the real printer has
    // been detached.
    memory_run r;
    {
        real_printer printer(fifo, dir.root);
        r = run_in(dir.root, s);
    }
    EXPECT_EQ(shot(r, "message").text(25, 1, 26), "ERROR: Printer not ready !");
    char some[16];
    // Bytes in the FIFO show that the run failed while writing; a refusal at the status check
    // would give the same message with nothing sent.
    EXPECT_EQ(read(reader, some, sizeof some), static_cast<ssize_t>(sizeof some)) << "the printout had begun";
    close(reader);
}

TEST(printer, a_cups_queue_without_a_scheduler_takes_no_printout) {
    temp_installation dir(false, false, false, false);
    for (const char* where : {"cups:kvtest", "cups-raw:kvtest"}) {
        real_printer printer(where, dir.root);
        // Neither open nor write reports the missing scheduler here, so the close's result is the
        // one that tells whether the printout was delivered.
        ASSERT_EQ(printer_open(), 0) << where << ": a CUPS printout is sent whole at its end";
        EXPECT_EQ(printer_write("abc\n", 4), 0);
        EXPECT_EQ(printer_close(), -EIO) << where;
    }
}

// The kvpriest-pdf of this build, in the installation folder beside the tests' folder.
std::string built_pdf_filter() {
    char self[PATH_MAX + 1];
    // readlink writes no terminator, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    if (length <= 0) return "";
    // The folder holding the test program is dropped as well as its name: /b/tests/printer_test
    // leads to /b/installation/kvpriest-pdf.
    std::string filter = fs::path(std::string(self, length)).parent_path().parent_path() / "installation/kvpriest-pdf";
    // An empty result means no executable filter, and the caller then skips its test.
    return access(filter.c_str(), X_OK) == 0 ? filter : "";
}

// Returns what the command wrote to standard output. Its exit status is not looked at, so a
// command that fails shows up as missing text.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

TEST(printer, a_pdf_file_shows_the_printout) {
    std::string filter = built_pdf_filter();
    if (filter.empty()) GTEST_SKIP() << "kvpriest-pdf was not built (cairo missing)";
    temp_installation dir;
    dir.use_fixture_database("example_spells.txt");
    fs::create_directory(dir.root + "/out");
    std::string pdf = dir.root + "/out/index.pdf";
    scoped_env cache("XDG_CACHE_HOME", dir.root + "/cache");  // the filter's font cache
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_type_option(s, at, 'd');
    at = add_print(s, at, 'p');
    s.push_back(snap_at(at + 100, "done"));
    s.push_back(ext_at(at + 200, scan_alt_x));
    memory_run r;
    {
        real_printer printer("pdf:" + pdf, dir.root);
        printer_set_pdf_filter(filter);
        r = run_in(dir.root, s);
    }
    EXPECT_EQ(shot(r, "done").text(25, 1, 9), " F2 Save ") << "no error";
    EXPECT_EQ(file_bytes(pdf).substr(0, 5), "%PDF-");
    // The whole of standard error is compared, so one more line from the program or the filter
    // fails the test. The path is made canonical to match the one reported, even where the
    // temporary folder is reached through a link.
    EXPECT_EQ(r.standard_error, "kvpriest: wrote " + fs::canonical(pdf).string() + "\n") << "named at the end";
    EXPECT_EQ(entries_of(dir.root + "/out"), std::set<std::string>{"index.pdf"}) << "no temporary file is left";
    // pdftotext is optional: without it the test still checks the header, the message and the
    // folder, but not the words on the page.
    if (system("command -v pdftotext >/dev/null 2>&1") == 0) {
        // The layout option pads columns with blanks, so runs of them are squeezed to one before
        // the names are searched.
        std::string text = command_output("pdftotext -layout '" + pdf + "' - | tr -s ' '");
        EXPECT_NE(text.find("Sand Caller"), std::string::npos) << text;
        EXPECT_NE(text.find("Whisper of Sand"), std::string::npos) << text;
    }
}

// A relative pdf:FILE or plain file is taken from the folder the program was started in, after the
// Open dialog has entered a folder of KORVALEN: it never lands among the profiles.
TEST(printer, a_relative_printer_file_is_in_the_start_up_folder) {
    const std::pair<const char*, const char*> settings[] = {{"pdf:printed.pdf", "printed.pdf"},
                                                            {"printed.prn", "printed.prn"}};
    for (const auto& [setting, name] : settings) {
        temp_installation dir;
        dir.use_fixture_database("example_spells.txt");
        // The sole entry in KORVALEN, so that the dialog has a folder to enter and anything else
        // found there afterwards must come from the printing.
        fs::create_directory(dir.root + "/KORVALEN/SUB");
        // A filter that copies its input, so that the "PDF" holds the printout itself and both
        // settings can be compared with the same golden bytes.
        write_file(dir.root + "/filter", "#!/bin/sh\nexec cat\n", 0755);
        // F3 opens the dialog, Enter goes into SUB, and Esc leaves the dialog without opening a
        // profile. The change of folder has to come before the printing, or a relative name would
        // have nothing to go wrong with.
        std::vector<memory_event> s = {ext_at(10, scan_f3), key_at(60, key_enter), key_at(150, key_esc)};
        long at = add_sand_caller(s, 200);
        at = add_print(s, at, 'p');
        s.push_back(snap_at(at + 100, "printed"));
        s.push_back(ext_at(at + 200, scan_alt_x));
        memory_run r;
        {
            real_printer printer(setting, dir.root);
            printer_set_pdf_filter(dir.root + "/filter");
            r = run_in(dir.root, s);
        }
        std::string printed = dir.root + "/" + name;
        EXPECT_EQ(shot(r, "printed").text(25, 1, 9), " F2 Save ") << setting << ": no error";
        EXPECT_EQ(file_bytes(printed), fixture_bytes("golden/sand_caller_txt_1col.printer")) << setting;
        // A name resolved at printing time against the folder entered would put the file here.
        EXPECT_TRUE(entries_of(dir.root + "/KORVALEN/SUB").empty()) << setting;
        EXPECT_EQ(entries_of(dir.root + "/KORVALEN"), std::set<std::string>{"SUB"}) << setting;
    }
}

TEST(printer, a_pdf_file_is_replaced_only_by_a_whole_rendering) {
    temp_installation dir(false, false, false, false);
    const std::string pdf = dir.root + "/out/index.pdf", filters = dir.root + "/filters/";
    fs::create_directory(dir.root + "/out");
    fs::create_directory(filters);
    // The size makes the writer depend on the filter: one that stops reading leaves the pipe full,
    // so the stall limit is reached instead of the bytes vanishing into the pipe's buffer.
    const std::string printout = std::string("\x1b@Level 1\n") + std::string(1 << 20, 'x');  // more than a pipe holds
    // The scripts stand in for kvpriest-pdf and end in different ways. Where a script writes two
    // messages, the last is the reason reported: "reading" is passed over for "no font found".
    struct rendering {
        const char* name;
        std::string script;  // the filter; "" is no filter at all
        mode_t mode;
        bool replaces;
        std::string why;  // the problem, after the filter's path where it starts with a blank
    } cases[] = {
        {"a filter that copies", "#!/bin/sh\nexec cat\n", 0755, true, ""},
        {"no filter", "", 0, false, " cannot be started"},
        {"a filter that is not a program", "#!/bin/sh\nexec cat\n", 0644, false, " cannot be started"},
        {"a filter that fails after half a PDF", "#!/bin/sh\ncat >/dev/null\nprintf '%%PDF-half'\nexit 1\n", 0755,
         false, "the PDF filter failed: kvpriest-pdf ended with exit status 1"},
        {"a filter that fails with a message",
         "#!/bin/sh\ncat >/dev/null\necho 'kvpriest-pdf: reading' >&2\necho 'kvpriest-pdf: no font found' >&2\nexit "
         "1\n",
         0755, false, "the PDF filter failed: kvpriest-pdf: no font found"},
        {"a filter killed by a signal", "#!/bin/sh\ncat >/dev/null\nkill -KILL $$\n", 0755, false,
         "the PDF filter failed: kvpriest-pdf was killed by signal 9"},
        {"a filter that stops reading", "#!/bin/sh\nexec sleep 60\n", 0755, false,
         "kvpriest-pdf took nothing for 200 ms"},
        // The filter of a full disk ends with its reason before it has read the printout: the
        // printout meets a closed pipe, and the filter's own message is the problem.
        {"a filter that ends early with a message",
         "#!/bin/sh\nhead -c 100 >/dev/null\necho 'kvpriest-pdf: cannot write the PDF: No space left on device' "
         ">&2\nexit 1\n",
         0755, false, "the PDF filter failed: kvpriest-pdf: cannot write the PDF: No space left on device"},
        {"a filter that closes its input and goes on", "#!/bin/sh\nexec sleep 60 <&-\n", 0755, false,
         "kvpriest-pdf: Broken pipe"},
    };
    int number = 0;
    for (const rendering& c : cases) {
        // A new name for each case, so that no script is left over from the one before. The second
        // case writes none, which leaves filter2 as a path with nothing there.
        std::string filter = filters + "filter" + std::to_string(++number);
        if (!c.script.empty()) write_file(filter, c.script, c.mode);
        // Written anew each time, because the first case replaces it and the later ones must find
        // the earlier bytes.
        write_file(pdf, "the earlier PDF");
        real_printer printer("pdf:" + pdf, dir.root);
        printer_set_pdf_filter(filter);
        // Made after real_printer has set KVPRIEST_PRINTER, which this call reads.
        printer_job job(printer_destination_from_environment());
        // Ready even where the filter is missing or not executable: the status speaks of the
        // target file, and a filter that cannot start is reported later.
        EXPECT_EQ(job.status(), ready) << c.name;
        ASSERT_EQ(job.open(), 0) << c.name;
        // Returns 0 in each of these cases, the failing ones too; the failure comes out at
        // close(), so a caller that ignores that result would miss it.
        EXPECT_EQ(job.write(printout.data(), printout.size()), 0) << c.name;
        int closed = job.close();
        EXPECT_EQ(closed == 0, c.replaces) << c.name;
        EXPECT_LE(closed, 0) << c.name;
        // For the second case this gives the filter's path ending in "filter2", followed by "
        // cannot be started". With an empty text, index 0 is the string's terminator, so nothing
        // is put in front.
        EXPECT_EQ(job.problem(), (c.why[0] == ' ' ? filter : "") + c.why) << c.name;
        // The path is given just for a file that was really replaced; after a failure it is empty,
        // and the earlier PDF is still whole.
        EXPECT_EQ(job.file_written(), c.replaces ? fs::canonical(pdf).string() : "") << c.name;
        EXPECT_EQ(file_bytes(pdf), c.replaces ? printout : "the earlier PDF") << c.name;
        EXPECT_EQ(entries_of(dir.root + "/out"), std::set<std::string>{"index.pdf"}) << c.name;
    }
}

}  // namespace
