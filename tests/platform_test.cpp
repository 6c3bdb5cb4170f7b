// SPDX-License-Identifier: MIT
// The mouse driver's queue and visibility counter, pauses on the virtual clock, the keyboard's
// extended keys, and the DOS services: directory search, letter case, text-mode files, reads that
// fail, the file that replaces another only once complete (with the signal path of a program
// without a terminal), and the write loop's limits.
#include "platform/platform.h"

#include "harness.h"
#include "platform/keys.h"
#include "platform/pc/replacing_file.h"
#include "pointer/mouse_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs a test body as the program of a memory run, so that it can poll the scripted input.
std::function<void()> body;
// A plain function that calls whatever run_with stored last, so that a lambda with captures can be
// run where only this function's name is passed.
void run_body() { body(); }
// The lambda is stored before the run starts and called inside it. It stays in body after the
// return, still holding references to the finished test's locals, so run_body must not be called
// again before another run_with has replaced it.
memory_run run_with(const std::vector<memory_event>& script, std::function<void()> f, bool mouse = true) {
    body = std::move(f);
    return memory_run_program(run_body, script, mouse);
}

// The counter is -1 after a reset, when the pointer is hidden, and 0 when it is visible. Showing
// stops at 0, but hiding goes on below -1, so each extra hide needs a show of its own. Here the
// two hides take 0 to -2, the first show gives -1 (still hidden) and the second gives 0.
TEST(mouse, visibility_counter_nests) {
    run_with({}, [] {
        platform_start();
        ASSERT_EQ(mouse_reset(), 0);
        EXPECT_EQ(mouse_visibility_counter(), -1);
        show_pointer();
        EXPECT_EQ(mouse_visibility_counter(), 0);
        show_pointer();  // already visible: no change
        EXPECT_EQ(mouse_visibility_counter(), 0);
        hide_pointer();
        hide_pointer();
        show_pointer();
        EXPECT_EQ(mouse_visibility_counter(), -1) << "inner pair leaves it hidden";
        show_pointer();
        EXPECT_EQ(mouse_visibility_counter(), 0);
    });
}

// The last argument of run_with leaves the driver out although the script holds a press at time 0.
// The reset must answer -1, show and hide must do no harm, and the press must not reach
// read_pointer.
TEST(mouse, no_driver_answers_without_a_mouse) {
    run_with(
        {mouse_at(0, 1, 5, 5)},
        [] {
            platform_start();
            EXPECT_EQ(mouse_reset(), -1);
            show_pointer();
            hide_pointer();
            int x = 7, y = 9;
            EXPECT_EQ(read_pointer(x, y), 0);
        },
        false);
}

// A click whose press and release arrive together must not be lost to a caller that polls. The
// press is reported first, and the release only by a later read, which gives the states 3, 3, 0.
TEST(mouse, press_and_release_in_one_read_are_both_seen_in_order) {
    std::vector<memory_event> script;
    add_click(script, 0, 80, 25, 3);
    std::vector<int> states;
    int x = 0, y = 0;
    run_with(script, [&] {
        platform_start();
        mouse_reset();
        states.push_back(read_pointer(x, y));
        // Cells count from 1 and are 8 units wide and high: column 80 gives (80 - 1) * 8 = 632 and
        // row 25 gives (25 - 1) * 8 = 192.
        EXPECT_EQ(x, 632);
        EXPECT_EQ(y, 192);
        states.push_back(read_pointer(x, y));  // the release is held back for a moment
        // The clock moves only as the program pauses or waits, so without this pause the third
        // read would come at the same moment as the second and still answer 3.
        pause_ms(40);
        states.push_back(read_pointer(x, y));
    });
    EXPECT_EQ(states, (std::vector<int>{3, 3, 0}));
}

TEST(mouse, drag_moves_the_held_position_and_release_wait_ends_on_release) {
    std::vector<memory_event> script = {mouse_at(0, 1, 1, 1), mouse_at(5, 1, 10, 3), mouse_at(7, 1, 12, 4),
                                        mouse_at(500, 0, 12, 4)};
    run_with(script, [&] {
        platform_start();
        mouse_reset();
        pointer.mouse_present = 1;
        int x = 0, y = 0;
        EXPECT_EQ(read_pointer(x, y), 1);
        EXPECT_EQ(x, 0);
        pause_ms(10);
        EXPECT_EQ(read_pointer(x, y), 1);
        EXPECT_EQ(x, 88);
        EXPECT_EQ(y, 24);
        wait_for_release();
        EXPECT_GE(platform_clock_ms(), 500);
        EXPECT_EQ(read_pointer(x, y), 0);
    });
}

// Only cells from 1,1 to 80,25 count. A press outside them is no click and leaves the place at
// 0,0. While a button is held, a report from outside keeps the last place inside, cell 10,5 or
// 72,32, but a release there still ends the hold.
TEST(mouse, reports_beyond_the_screen_are_neither_clicks_nor_held_buttons) {
    struct {
        const char* name;
        std::vector<memory_event> reports;
        int buttons;  // the state once every report is taken
        int x, y;
    } cases[] = {
        {"a press below row 25", {mouse_at(0, 1, 20, 30)}, 0, 0, 0},
        {"a press right of column 80", {mouse_at(0, 4, 81, 10)}, 0, 0, 0},
        {"a press on the last cell", {mouse_at(0, 1, 80, 25)}, 1, 632, 192},
        {"a drag off the screen keeps the last place inside",
         {mouse_at(0, 1, 10, 5), mouse_at(10, 1, 90, 30)},
         1,
         72,
         32},
        {"a release off the screen ends the hold there", {mouse_at(0, 1, 10, 5), mouse_at(50, 0, 90, 30)}, 0, 72, 32},
    };
    for (const auto& c : cases) {
        run_with(c.reports, [&] {
            platform_start();
            mouse_reset();
            int x = 0, y = 0, buttons = 0;
            // Twenty reads 10 ms apart cover 200 ms, well past the latest report at 50 ms and any
            // release that is held back for a moment. Only the answer of the last read is
            // compared.
            for (int i = 0; i < 20; ++i) {
                buttons = read_pointer(x, y);
                pause_ms(10);
            }
            EXPECT_EQ(buttons, c.buttons) << c.name;
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        });
    }
}

// A key arrives when the clock reaches its stamp. After the 400 ms pause 'a' (100) is waiting and
// 'b' (500) is still to come, so dropping the waiting keys discards 'a' alone.
TEST(clock, keys_stamped_inside_a_pause_arrive_during_it) {
    std::vector<int> keys;
    run_with({key_at(100, 'a'), key_at(500, 'b')}, [&] {
        platform_start();
        pause_ms(400);
        EXPECT_EQ(platform_clock_ms(), 400);
        EXPECT_TRUE(key_waiting());
        drop_waiting_keys();
        EXPECT_FALSE(key_waiting());
        // Nothing is waiting at 400 ms, so this read has to wait until 'b' arrives at 500 ms.
        keys.push_back(read_key());
    });
    EXPECT_EQ(keys, std::vector<int>{'b'});
}

// Two key events make three reads: F2 comes as key_extended followed by its scan code, and 'q' as
// a single value. A caller that reads key_extended must read once more to learn which key it was.
TEST(keyboard, extended_keys_are_two_bytes) {
    std::vector<int> keys;
    run_with({ext_at(0, scan_f2), key_at(0, 'q')}, [&] {
        platform_start();
        for (int i = 0; i < 3; ++i) keys.push_back(read_key());
    });
    EXPECT_EQ(keys, (std::vector<int>{key_extended, scan_f2, 'q'}));
}

// Each test runs with a fresh temporary folder as its current folder, so relative names in the
// tests below lie there. TearDown runs before the members are destroyed, so the process has left
// the folder by the time dir goes.
class dos : public ::testing::Test {
protected:
    temp_installation dir{false, false, false, false};
    // Taken when the fixture is constructed, which is before SetUp changes the folder, so it holds
    // the place to return to.
    std::string before = fs::current_path().string();
    void SetUp() override { fs::current_path(dir.root); }
    void TearDown() override { fs::current_path(before); }
    static void write_file(const std::string& path, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file when the function returns. Binary mode keeps 13, 10 and 26 as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Steps through a search until the first answer that is not 0, be it the end or an error, so a
    // missing folder gives an empty set. Directories (attribute 16) are marked with a slash, and
    // the set makes the order of the entries irrelevant.
    static std::set<std::string> search(const std::string& pattern, int attribute) {
        std::set<std::string> names;
        dos_found_entry entry;
        for (int found = dos_find_first(pattern, attribute, entry); found == 0; found = dos_find_next(entry))
            names.insert(entry.name + (entry.attribute == 16 ? "/" : ""));
        return names;
    }
};

// Attribute 0 finds files only, and 16 adds directories to the files. Letter case is ignored, so
// "*.KVP" finds b.kvp, and names that begin with a dot are left out, apart from "." and "..".
TEST_F(dos, directory_search) {
    fs::create_directory("SUB");
    fs::create_directory(".hidden_dir");
    write_file("A.KVP", "x");
    write_file("b.kvp", "x");
    write_file("NOTES.TXT", "x");
    write_file("README", "x");
    write_file(".hidden.KVP", "x");
    fs::create_symlink("SUB", "LINKDIR");
    EXPECT_EQ(search("*.KVP", 0), (std::set<std::string>{"A.KVP", "b.kvp"}));
    // With 16 the two dot entries come although they do not match "*.KVP", while SUB, which does
    // not match either, stays out.
    EXPECT_EQ(search("*.KVP", 16), (std::set<std::string>{"./", "../", "A.KVP", "b.kvp"}));
    // "*.*" takes names without a dot as well, such as README and SUB, and a link to a directory
    // counts as a directory.
    EXPECT_EQ(search("*.*", 16),
              (std::set<std::string>{"./", "../", "A.KVP", "b.kvp", "NOTES.TXT", "README", "SUB/", "LINKDIR/"}));
    EXPECT_EQ(search("?.kvp", 0), (std::set<std::string>{"A.KVP", "b.kvp"}));
    EXPECT_EQ(search("SUB/*.*", 16), (std::set<std::string>{"./", "../"}));
    EXPECT_EQ(search("NOWHERE/*.*", 16), std::set<std::string>{});
}

// Links are followed (a broken one, or one to a FIFO, is no entry); the entry's type and size are
// those of what it leads to. A whole search holds the same entries in the same order, no sizes.
TEST_F(dos, entries_of_every_kind) {
    fs::create_directory("SUB");
    write_file("A.KVP", "four");
    write_file("NOTES.TXT", "x");
    fs::create_symlink("A.KVP", "LINK.KVP");
    fs::create_symlink("SUB", "LINKDIR");
    fs::create_symlink("MISSING.KVP", "BROKEN.KVP");
    // This FIFO, the link to it and the broken link all match "*.KVP" by name, yet none of them
    // may appear in the expected entries.
    ASSERT_EQ(mkfifo("PIPE.KVP", 0600), 0);
    fs::create_symlink("PIPE.KVP", "TOPIPE.KVP");
    using found = std::tuple<std::string, int, long>;
    // Each entry is a name, an attribute and a size. LINK.KVP is listed with 4, the length of
    // "four" in A.KVP, and not with the length of the link itself.
    struct {
        std::string pattern;
        int attribute;
        std::vector<found> entries;  // in name order; "." and ".." come first in a search
    } cases[] = {
        {"*.KVP", 0, {{"A.KVP", 0, 4}, {"LINK.KVP", 0, 4}}},
        {"L*", 0, {{"LINK.KVP", 0, 4}}},
        {"L*", 16, {{".", 16, 0}, {"..", 16, 0}, {"LINK.KVP", 0, 4}, {"LINKDIR", 16, 0}}},
        {"*.*",
         16,
         {{".", 16, 0},
          {"..", 16, 0},
          {"A.KVP", 0, 4},
          {"LINK.KVP", 0, 4},
          {"LINKDIR", 16, 0},
          {"NOTES.TXT", 0, 1},
          {"SUB", 16, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<found> searched, whole;
        dos_found_entry entry;
        for (int more = dos_find_first(c.pattern, c.attribute, entry); more == 0; more = dos_find_next(entry))
            searched.emplace_back(entry.name, entry.attribute, entry.size);
        std::vector<dos_found_entry> all;
        ASSERT_EQ(dos_find_all(c.pattern, c.attribute, all), 0) << c.pattern;
        for (const dos_found_entry& e : all) whole.emplace_back(e.name, e.attribute, e.size);
        // Both lists are compared in the order in which they were found, before any sorting; equal
        // sizes keep the index in the loop below within both.
        ASSERT_EQ(searched.size(), whole.size()) << c.pattern;
        for (size_t i = 0; i < searched.size(); ++i) {
            EXPECT_EQ(std::get<0>(whole[i]), std::get<0>(searched[i])) << c.pattern << " entry " << i;
            EXPECT_EQ(std::get<1>(whole[i]), std::get<1>(searched[i])) << c.pattern << " entry " << i;
            // The whole search gives 0 here even for files whose size the stepwise search reports,
            // so a caller that needs sizes cannot take them from dos_find_all.
            EXPECT_EQ(std::get<2>(whole[i]), 0) << c.pattern << " entry " << i;
        }
        // The two parts are sorted apart, so that "." and ".." must really be the first two found.
        // One sort over everything would hide a search that gave them later. The check before the
        // sorts keeps the iterators inside the list.
        size_t dots = c.attribute == 16 ? 2 : 0;
        ASSERT_GE(searched.size(), dots);
        std::sort(searched.begin(), searched.begin() + static_cast<long>(dots));
        std::sort(searched.begin() + static_cast<long>(dots), searched.end());
        EXPECT_EQ(searched, c.entries) << c.pattern << " " << c.attribute;
    }
    std::vector<dos_found_entry> none;
    // Here a missing folder has an error of its own, unlike a folder in which nothing matches.
    EXPECT_EQ(dos_find_all("NOWHERE/*.*", 16, none), -ENOENT);
}

// Every part of a path is matched without regard to case, and the folder entered keeps its
// spelling on disk: "DATA/SUB" leads to Data/Sub. "../../data" then climbs out of both folders and
// goes back into Data, where "SUB/SPELLS.TXT" is found.
TEST_F(dos, names_found_ignoring_letter_case) {
    fs::create_directories("Data/Sub");
    write_file("Data/Sub/Spells.txt", "x\n");
    EXPECT_EQ(dos_change_directory("DATA/SUB"), 0);
    EXPECT_EQ(fs::current_path().filename(), "Sub");
    EXPECT_EQ(dos_change_directory("../../data"), 0);
    int handle = text_open_read("SUB/SPELLS.TXT");
    EXPECT_GE(handle, 0);
    text_close(handle);
    EXPECT_EQ(dos_change_directory("MISSING"), -ENOENT);
    EXPECT_EQ(text_open_read("SUB"), -EISDIR) << "a directory is no file";
    // The DOS form of the current directory has no leading slash, hence the substr(1).
    EXPECT_EQ(dos_current_directory(), fs::current_path().string().substr(1));
}

// A text file's reads by each of the readers: copied (text_read_line), in place
// (text_read_line_view) with the word "Level" looked for on the way, in place seven at a time
// (text_read_lines), and the same bytes opened from memory. Each read comes with whether it holds
// the word ("+" before it, as the reader says and as the read itself shows).
enum class reader { copied, in_place, in_batches };

// Reads the handle to its end in one of three ways and closes it, so the caller must not use it
// again. Any answer other than a good read ends the loop, so a failure would show up as missing
// reads.
std::vector<std::string> reads_of(int handle, reader how) {
    std::vector<std::string> reads;
    // Copies the text at once, so that the list does not depend on how long a view stays valid. It
    // also checks the reader's word flag against the text itself.
    auto take = [&reads](std::string_view read, bool holds) {
        reads.push_back((holds ? "+" : "") + std::string(read));
        EXPECT_EQ(holds, read.find("Level") != std::string::npos) << "said of " << read;
    };
    std::string line;
    std::string_view view;
    bool holds = false;
    text_line batch[7];
    for (int got = 0; got >= 0;) {
        if (how == reader::copied) {
            got = text_read_line(handle, line, 254);
            // text_read_line says nothing about the word, so it is looked for here, and the check
            // in take matters only for the other two readers.
            if (got == 0) take(line, line.find("Level") != std::string::npos);
        } else if (how == reader::in_place) {
            got = text_read_line_view(handle, view, 254, "Level", holds);
            if (got == 0) take(view, holds);
        } else {
            got = text_read_lines(handle, batch, 7, 254, "Level");
            for (int i = 0; i < got; ++i) take(batch[i].text, batch[i].holds_word);
            // text_read_lines answers with the number of lines it filled. This turns it into the
            // convention of the other readers: 0 goes on, and -1 ends the loop once no line came.
            got = got > 0 ? 0 : -1;
        }
        if (got != 0) break;
    }
    EXPECT_EQ(text_close(handle), 0);
    return reads;
}

// Gives six lists for the same bytes: each of the three readers, first from a file and then from
// memory. IN.TXT is written into the current folder, so this belongs inside the dos fixture.
std::vector<std::vector<std::string>> reads_by_every_reader(const std::string& bytes) {
    std::ofstream("IN.TXT", std::ios::binary) << bytes;
    std::vector<std::vector<std::string>> reads;
    for (reader how : {reader::copied, reader::in_place, reader::in_batches}) {
        reads.push_back(reads_of(text_open_read("IN.TXT"), how));
        reads.push_back(reads_of(text_open_bytes(bytes), how));
    }
    return reads;
}

TEST_F(dos, text_files_read_in_text_mode) {
    // The literals around \x1a are split because a hex escape takes every hex digit that follows,
    // and the "a" of "after" would become part of it. In the last case 250 + 4 characters fill the
    // read, so "Level" is cut into "Leve" and "l" and neither read holds it.
    struct {
        std::string bytes;
        std::vector<std::string> lines;  // "+": the read holds "Level"
    } cases[] = {
        {"one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"one\ntwo", {"one\n", "two"}},
        {"a\rb\r\n", {"ab\n"}},
        {"a\r\r\nb\r", {"a\n", "b"}},
        {"before\n\x1a"
         "after\n",
         {"before\n"}},
        {"\x1a"
         "all hidden\n",
         {}},
        {"", {}},
        {"\n\r\n", {"\n", "\n"}},
        {"\tLevel\f1\r\nLe\rvel 2\r\nLeve\n", {"+\tLevel\f1\n", "+Level 2\n", "Leve\n"}},
        {std::string(300, 'x') + "\n", {std::string(254, 'x'), std::string(46, 'x') + "\n"}},
        // One read takes 254 characters, its line feed among them; a 13 before it is not one.
        {std::string(253, 'x') + "\r\n", {std::string(253, 'x') + "\n"}},
        {std::string(254, 'x') + "\r\n", {std::string(254, 'x'), "\n"}},
        {std::string(253, 'x') + "\n", {std::string(253, 'x') + "\n"}},
        {std::string(254, 'x') + "\n", {std::string(254, 'x'), "\n"}},
        {std::string(250, 'x') + "Level\r\n", {std::string(250, 'x') + "Leve", "l\n"}},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& reads : reads_by_every_reader(c.bytes))
            EXPECT_EQ(reads, c.lines) << c.bytes;
    }
}

// Text mode as a plain loop over the bytes: every 13 dropped, the data ended at the first 26, a
// read ended by a line feed or after 254 characters.
std::vector<std::string> text_mode_reads(const std::string& bytes) {
    std::vector<std::string> reads;
    std::string read;
    for (char ch : bytes) {
        // Skipped before the length is counted, so a 13 takes no room among the 254 characters:
        // 253 characters with 13 10 after them still fit one read.
        if (ch == 13) continue;
        if (ch == 26) break;
        read += ch;
        if (ch == '\n' || read.size() == 254) {
            reads.push_back(read);
            read.clear();
        }
    }
    // Data that stops without a line feed still gives its last piece. Data that ends with one
    // gives no extra empty read.
    if (!read.empty()) reads.push_back(read);
    return reads;
}

TEST_F(dos, every_reader_reads_as_text_mode_reads_across_the_read_ahead) {
    // Lines of every length up to past one read, with 13s alone, before line feeds and in pairs,
    // tabs and "Level" in them, over several read-aheads of the database (256 KiB each), so that
    // lines, 13 10 pairs and words are cut by the end of the buffer; the same bytes with a 26
    // near the end.
    std::mt19937 random(19);
    const char pieces[][8] = {"x", "Level", "L", "Le", "\r", "\r\n", "\n", "\t", " ", "\x0c", "\r\r"};
    std::string bytes;
    while (bytes.size() < 3 * (1 << 18)) {
        // About one line in eight may have up to 599 characters, which takes up to three reads;
        // the others stay below 90.
        size_t length = random() % 8 == 0 ? random() % 600 : random() % 90;
        std::string line;
        while (line.size() < length) line += random() % 4 ? "x" : pieces[random() % 11];
        bytes += line + (random() % 3 ? "\r\n" : "\n");
    }
    // The second data has the byte 1000 places before the end replaced by 26, so the 999 bytes
    // after it must not be read. No piece contains a 26, so the first data is read to its end.
    for (const std::string& data :
         {bytes, bytes.substr(0, bytes.size() - 1000) + "\x1a" + bytes.substr(bytes.size() - 999)}) {
        std::vector<std::string> expected;
        for (const std::string& read : text_mode_reads(data))
            expected.push_back((read.find("Level") != std::string::npos ? "+" : "") + read);
        std::vector<std::vector<std::string>> reads = reads_by_every_reader(data);
        for (size_t reader = 0; reader < reads.size(); ++reader) {
            // Readers are numbered as reads_by_every_reader lists them: 0 and 1 copied, 2 and 3 in
            // place, 4 and 5 in batches, the even ones from the file. The count is checked first
            // because the loop indexes both lists.
            ASSERT_EQ(reads[reader].size(), expected.size()) << "reader " << reader;
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(reads[reader][i], expected[i]) << "reader " << reader << ", read " << i;
        }
    }
}

// Each line feed is written as 13 10. The file is looked at only after the close has answered 0,
// and through a binary stream, so that the added 13s can be seen.
TEST_F(dos, text_files_written_with_carriage_returns) {
    int handle = text_open_write("OUT.TXT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(text_write(handle, "Sand Caller\nEf\n"), 0);
    EXPECT_EQ(text_close(handle), 0);
    std::ifstream in("OUT.TXT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "Sand Caller\r\nEf\r\n");
}

TEST_F(dos, write_errors_are_reported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    int handle = text_open_write("/dev/full");
    ASSERT_GE(handle, 0);
    // Every write to /dev/full fails with ENOSPC. The answer of this call is not checked, because
    // the point is that the close reports the failure in any case.
    text_write(handle, std::string(100000, 'x'));
    EXPECT_EQ(text_close(handle), -ENOSPC) << "the reason of the failed write";
}

TEST_F(dos, a_read_that_fails_is_told_from_the_end_of_the_data) {
    write_file("IN.TXT", "Level 1\r\n" + std::string(300, 'x') + "\r\nLevel 2\r\n");
    int handle = text_open_read("IN.TXT");
    std::string line;
    std::string_view view;
    // The two readers share the position of one handle. The four reads take "Level 1", the first
    // 254 x, the other 46 with their line feed, and "Level 2"; after that both readers keep
    // answering with the end of the data.
    EXPECT_EQ(text_read_line(handle, line, 254), 0);
    EXPECT_EQ(text_read_line_view(handle, view, 254), 0);
    EXPECT_EQ(text_read_line(handle, line, 254), 0);
    EXPECT_EQ(text_read_line(handle, line, 254), 0);
    EXPECT_EQ(text_read_line(handle, line, 254), text_end_of_data);
    EXPECT_EQ(text_read_line_view(handle, view, 254), text_end_of_data);
    text_close(handle);
    // The failure is set so that the first line still arrives whole and the second is cut. The cut
    // line must end in the error: handing out its first part would look like a complete last line.
    memory_fail_file_reads(20, EIO);
    handle = text_open_read("IN.TXT");
    EXPECT_EQ(text_read_line(handle, line, 254), 0);
    EXPECT_EQ(line, "Level 1\n");
    EXPECT_EQ(text_read_line_view(handle, view, 254), -EIO) << "the line the failure cut is not handed out";
    EXPECT_EQ(text_read_line(handle, line, 254), -EIO) << "the file stays failed";
    // The failure was set before the file was opened and belongs to no handle, so it is taken back
    // here for later reads. The checks above are EXPECTs, which go on when they fail, so this line
    // is reached.
    memory_fail_file_reads(0, 0);
    text_close(handle);
}

// The names in the current folder: what a replacing write left there.
std::set<std::string> names_here() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

// Whether the current folder's file system has unnamed files (O_TMPFILE).
bool unnamed_files_here() {
    int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Both ways: an unnamed file where the file system has them, and a hidden temporary name.
TEST_F(dos, a_replacing_file_takes_its_name_only_when_committed) {
    for (bool unnamed : {false, true}) {
        replacing_files_may_be_unnamed(unnamed);
        const size_t beside = unnamed && unnamed_files_here() ? 1 : 2;
        std::string way = unnamed ? "unnamed" : "named";
        write_file("OLD.TXT", "earlier");
        chmod("OLD.TXT", 0640);
        {
            replacing_file file;
            ASSERT_EQ(file.open("OLD.TXT"), 0) << way;
            EXPECT_EQ(file.write("new bytes\r\n"), 0) << way;
            EXPECT_EQ(names_here().size(), beside) << way << ": the temporary file beside its target, if named";
            EXPECT_EQ(file_bytes("OLD.TXT"), "earlier") << way << ": not before the commit";
            EXPECT_EQ(file.commit(), 0) << way;
        }
        EXPECT_EQ(file_bytes("OLD.TXT"), "new bytes\r\n") << way;
        EXPECT_EQ(names_here(), std::set<std::string>({"OLD.TXT"})) << way << ": no temporary name left";
        struct stat info;
        ASSERT_EQ(stat("OLD.TXT", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << way << ": the earlier file's permissions";
        EXPECT_EQ(info.st_nlink, 1u) << way;
        {
            replacing_file file;
            ASSERT_EQ(file.open("NEW.TXT"), 0) << way;
            EXPECT_EQ(file.write("never kept"), 0) << way;
        }
        EXPECT_EQ(names_here(), std::set<std::string>({"OLD.TXT"})) << way << ": one never committed is removed";
        {
            replacing_file file;
            ASSERT_EQ(file.open("OLD.TXT"), 0) << way;
            file.fail(ENOSPC);
            EXPECT_EQ(file.write("more"), -ENOSPC) << way << ": a failure sticks";
            EXPECT_EQ(file.commit(), -ENOSPC) << way;
        }
        EXPECT_EQ(file_bytes("OLD.TXT"), "new bytes\r\n") << way;
        EXPECT_EQ(names_here(), std::set<std::string>({"OLD.TXT"})) << way;
        {
            replacing_file file;
            ASSERT_EQ(file.open("NEW.TXT"), 0) << way;
            EXPECT_EQ(file.write("a new file\n"), 0) << way;
            EXPECT_EQ(file.commit(), 0) << way;
        }
        ASSERT_EQ(stat("NEW.TXT", &info), 0);
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << way << ": a new file's permissions";
        EXPECT_EQ(file_bytes("NEW.TXT"), "a new file\n") << way;
        unlink("NEW.TXT");
    }
    replacing_files_may_be_unnamed(true);
}

// A program killed outright in the middle of a write (SIGKILL, which no handler sees) leaves
// nothing beside the target where the file system has unnamed files.
TEST_F(dos, a_killed_write_leaves_nothing_behind_on_a_file_system_with_unnamed_files) {
    if (!unnamed_files_here()) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
    write_file("OUT.TXT", "earlier");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        replacing_file file;
        if (file.open("OUT.TXT") != 0 || file.write(std::string(1 << 20, 'x')) != 0) _exit(3);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        for (;;) pause();
    }
    close(ready[1]);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(names_here(), std::set<std::string>({"OUT.TXT"}));
    EXPECT_EQ(file_bytes("OUT.TXT"), "earlier");
}

// The temporary file's name is as long for every target: a name as long as the folder takes
// (255 bytes here) is written as any other, and one longer than that is refused as the folder
// refuses it.
TEST_F(dos, a_replacing_file_takes_any_name_the_folder_takes) {
    // A temporary name made by adding something to the target's name would exceed the limit at 250
    // or 255 characters. Each file is removed at the end of its round, because the next round
    // expects its own name alone.
    for (size_t length : {1, 12, 239, 250, 255}) {
        std::string name(length, 'n');
        replacing_file file;
        ASSERT_EQ(file.open(name), 0) << length;
        EXPECT_EQ(file.write("index\r\n"), 0) << length;
        EXPECT_EQ(file.commit(), 0) << length;
        EXPECT_EQ(file_bytes(name), "index\r\n") << length;
        EXPECT_EQ(names_here(), std::set<std::string>({name})) << length;
        fs::remove(name);
    }
    replacing_file too_long;
    EXPECT_EQ(too_long.open(std::string(256, 'n')), -ENAMETOOLONG);
    EXPECT_TRUE(names_here().empty());
}

TEST_F(dos, a_replacing_file_says_why_it_cannot_be_opened) {
    fs::create_directory("FOLDER");
    ASSERT_EQ(mkfifo("FIFO", 0600), 0);
    // An empty name is answered like ".", as a folder, and a trailing slash on a missing folder
    // gives ENOENT. A FIFO is refused with EINVAL, since replacing it would put a plain file in
    // its place.
    const std::pair<const char*, int> cases[] = {
        {"FOLDER", -EISDIR}, {"FOLDER/", -EISDIR},       {"MISSING/", -ENOENT}, {".", -EISDIR},
        {"FIFO", -EINVAL},   {"MISSING/X.TXT", -ENOENT}, {"", -EISDIR},
    };
    for (const auto& c : cases) {
        replacing_file file;
        EXPECT_EQ(file.open(c.first), c.second) << c.first;
        EXPECT_FALSE(file.is_open()) << c.first;
    }
    EXPECT_EQ(names_here(), std::set<std::string>({"FIFO", "FOLDER"}));
}

// A program without a terminal that is ended by a signal while it writes: the temporary file is
// gone, and the program ended by that signal.
TEST_F(dos, an_ending_signal_removes_the_temporary_file) {
    replacing_files_may_be_unnamed(false);  // the named way: the unnamed one leaves nothing anyway
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            signal(SIGINT, SIG_DFL);  // as a program started from a terminal has them
            signal(SIGQUIT, SIG_DFL);
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            platform_start_without_terminal();
            replacing_file file;
            if (file.open("OUT.TXT") != 0 || file.write("half") != 0) _exit(3);
            if (write(ready[1], "x", 1) != 1) _exit(4);
            for (;;) pause();
        }
        close(ready[1]);
        char got = 0;
        ASSERT_EQ(read(ready[0], &got, 1), 1);
        close(ready[0]);
        EXPECT_EQ(names_here().size(), 1u) << "the temporary file while the write goes on";
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by signal " << sig;
        EXPECT_TRUE(names_here().empty()) << "signal " << sig;
    }
    replacing_files_may_be_unnamed(true);
}

// The one write loop under each of its policies, on a pipe whose reader takes nothing, reads all,
// or is gone: a limit that runs out is -ETIMEDOUT, a reader gone is -EPIPE, and a slow reader
// gets every byte without a limit.
TEST(descriptors, the_write_loop_keeps_its_limits) {
    struct write_case {
        const char* name;
        int stall_ms;
        long deadline_in_ms;  // from now; -1: none
        int busy_pause_ms;
        bool reader_reads;
        bool reader_gone;
        int expected;
    };
    const write_case cases[] = {
        {"a stall limit, nothing read", 50, -1, 0, false, false, -ETIMEDOUT},
        {"a stall limit and a busy pause, nothing read", 50, -1, 20, false, false, -ETIMEDOUT},
        {"a deadline, nothing read", -1, 50, 0, false, false, -ETIMEDOUT},
        {"no limit, a reader that reads all", -1, -1, 0, true, false, 0},
        {"a stall limit, a reader that reads all", 5000, -1, 20, true, false, 0},
        {"no limit, the reader gone", -1, -1, 0, false, true, -EPIPE},
    };
    const std::string bytes(1 << 20, 'x');  // far more than a pipe holds
    void (*pipe_signal)(int) = signal(SIGPIPE, SIG_IGN);
    for (const write_case& c : cases) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        if (c.reader_gone) close(ends[0]);
        std::string received;
        pid_t reader = -1;
        if (c.reader_reads) {
            reader = fork();
            ASSERT_GE(reader, 0);
            if (reader == 0) {
                close(ends[1]);
                char chunk[4096];
                size_t total = 0;
                for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) {
                    total += static_cast<size_t>(got);
                    usleep(100);  // a slow reader: the writer must wait for it
                }
                _exit(total == bytes.size() ? 0 : 1);
            }
            close(ends[0]);
        }
        write_limits limits;
        limits.stall_ms = c.stall_ms;
        limits.deadline_ms = c.deadline_in_ms < 0 ? -1 : monotonic_clock_ms() + c.deadline_in_ms;
        limits.busy_pause_ms = c.busy_pause_ms;
        EXPECT_EQ(descriptor_write_all(ends[1], bytes.data(), bytes.size(), limits), c.expected) << c.name;
        close(ends[1]);
        if (!c.reader_reads && !c.reader_gone) close(ends[0]);
        if (reader > 0) {
            int status = 0;
            waitpid(reader, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": the reader got every byte";
        }
    }
    signal(SIGPIPE, pipe_signal);
}

}  // namespace
