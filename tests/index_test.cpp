// SPDX-License-Identifier: MIT
// The spell index: line kinds and the selection rule, the index in every layout to a file and to
// the printer (byte for byte against golden files of the example database), reading edge cases,
// and the Print menu with its errors.
#include "harness.h"
#include "index/spell_database.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "profile/sphere_model.h"
#include "screen/input_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A line is a level line when it contains Level with a capital L, even inside a spell name such as
// Levelled Ground. Otherwise the length decides, line feed included: "x" with its line feed is two
// characters and ignored, "xy" with its line feed is three and an entry, and "xy" alone is ignored
// again.
TEST(selection, line_kinds) {
    const std::pair<std::string, line_kind> cases[] = {
        {"Level 1\n", line_kind::level},
        {"  Level\n", line_kind::level},
        {database_entry("Levelled Ground", "E"), line_kind::level},
        {"level 1\n", line_kind::entry},
        {"\n", line_kind::ignored},
        {"x\n", line_kind::ignored},
        {"xy\n", line_kind::entry},
        {"xy", line_kind::ignored},
        {database_entry("Ember Ward", "F"), line_kind::entry},
        {std::string(50, '_') + "\n", line_kind::entry},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_line(c.first), c.second) << c.first;
    EXPECT_TRUE(is_underline_line(std::string(50, '_') + "\n"));
    EXPECT_TRUE(is_underline_line(database_entry("", "", "", '_')));
    EXPECT_FALSE(is_underline_line(database_entry("Ember Ward", "F")));
    EXPECT_FALSE(is_underline_line("__ short\n")) << "missing positions count as empty";
    EXPECT_TRUE(is_reversible(database_entry("Ember Ward", "F W", "(R)")));
    EXPECT_FALSE(is_reversible(database_entry("Ember Ward", "F W")));
}

// The cases mark out the sphere field: an E in column 37 is found, one in column 31 lies before
// the field, and nothing after column 47 is read. A capital in the code still matches at level 9,
// a small letter only up to level 3, so f takes Cinder Veil at 3 and not at 4. With the field "W
// F" and the code fW at level 4, the W alone admits the line. Letters in the field itself must be
// capitals.
TEST(selection, rule) {
    struct {
        const char* name;
        std::string line;
        int level;
        const char* code;
        // Zero is Underline off. It only stops underline lines from being listed as such; they
        // still go through the letter rule, so one with an E in its field is listed for the code
        // E.
        int underline;
        bool selected;
    } cases[] = {
        {"major, level 1", database_entry("Whisper of Sand", "E"), 1, "Ef", 1, true},
        {"major, level 9", database_entry("Whisper of Sand", "E"), 9, "E", 1, true},
        {"minor, level 0", database_entry("Cinder Veil", "F"), 0, "f", 1, true},
        {"minor, level 3", database_entry("Cinder Veil", "F"), 3, "f", 1, true},
        {"minor, level 4", database_entry("Cinder Veil", "F"), 4, "f", 1, false},
        {"minor and major, level 4", database_entry("Brine Knot", "W F"), 4, "fW", 1, true},
        {"no sphere of the class", database_entry("Gust Lantern", "A"), 1, "Ef", 1, false},
        {"several spheres, separators", database_entry("Twin", "F/W"), 1, "W", 1, true},
        {"comma", database_entry("Twin", "F,W"), 1, "w", 1, true},
        {"run together", database_entry("Twin", "FW"), 1, "F", 1, true},
        {"lower case in the field admits nothing", database_entry("Odd", "f"), 1, "fF", 1, false},
        {"repeated letter", database_entry("Cinder Veil", "F"), 1, "ff", 1, true},
        {"stray character as major access", database_entry("Odd", "E"), 5, "x", 1, false},
        {"a space admits a field with a space", database_entry("Odd", "E C"), 5, " ", 1, true},
        {"empty code selects nothing", database_entry("Whisper of Sand", "E"), 1, "", 1, false},
        {"underline, Underline on", std::string(50, '_') + "\n", 5, "c", 1, true},
        {"underline, Underline off", std::string(50, '_') + "\n", 1, "c", 0, false},
        {"underline with Underline off but a matching letter", database_entry("", "E", "   ", '_'), 1, "E", 0, true},
        {"sphere field beyond column 47 not read", database_entry("Far", "", "  E"), 1, "E", 1, false},
        {"short line: field ends with the line", "__ Short line, then E\n", 1, "E", 1, false},
        {"field ending inside the columns", std::string(36, ' ') + "E\n", 1, "E", 1, true},
        {"short line: a letter before the field is not in it", std::string(30, ' ') + "E" + std::string(9, ' ') + "\n",
         1, "E", 1, false},
        {"a code of many letters: in the field", database_entry("Many", "J"), 1, "ABCDFGHIKJ", 1, true},
        {"a code of many letters: not in the field", database_entry("Many", "E"), 1, "ABCDFGHIKJ", 1, false},
        {"a code of many letters: minor, level 4", database_entry("Many", "J"), 4, "ABCDFGHIKj", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(select_entry(c.line, c.level, c.code, c.underline), c.selected) << c.name;
}

// Each test plays a script of timed keys, clicks, snapshots and actions through the program, then
// looks at the screen, the index directory or the printer bytes. The script helpers take a start
// time and return the time for the next step, so the value has to be passed on from call to call
// or events would overlap.
class spell_index : public ::testing::Test {
protected:
    temp_installation installation;
    void SetUp() override { installation.use_fixture_database("example_spells.txt"); }
    memory_run run(const std::vector<memory_event>& script) { return run_in(installation.root, script); }
    std::string index_file(const std::string& name) { return file_bytes(installation.specialt() + "/" + name); }
};

struct golden_case {
    const char* golden;
    bool document, two_columns;
};

const golden_case layouts[] = {
    {"sand_caller_txt_1col", false, false},
    {"sand_caller_txt_2col", false, true},
    {"sand_caller_doc_1col", true, false},
    {"sand_caller_doc_2col", true, true},
};

TEST_F(spell_index, to_file_in_every_layout) {
    for (const golden_case& c : layouts) {
        std::vector<memory_event> s;
        long at = add_sand_caller(s, 10);
        // One column of plain text is the starting layout, so a case with neither flag presses no
        // option key.
        if (c.document) at = add_type_option(s, at, 'd');
        if (c.two_columns) at = add_type_option(s, at, '2');
        at = add_print(s, at, 'f');
        s.push_back(snap_at(at, "prompt"));
        s.push_back(key_at(at + 20, key_enter));
        s.push_back(snap_at(at + 100, "done"));
        memory_run r = run(s);
        // The proposed name is the first eight characters of Sand Caller in capitals, with the
        // space as an underscore. The document option decides the extension; the number of columns
        // does not show in the name.
        std::string name = c.document ? "SAND_CAL.DOC" : "SAND_CAL.TXT";
        EXPECT_EQ(index_file(name), fixture_bytes(std::string("golden/") + c.golden + ".file")) << c.golden;
        const screen_snapshot& prompt = shot(r, "prompt");
        EXPECT_EQ(prompt.text(13, 2, 19), "Filename: SAND_CAL") << c.golden;
        EXPECT_TRUE(file_name_dialog_open(prompt));
        const screen_snapshot& done = shot(r, "done");
        EXPECT_EQ(done.text(25, 1, 9), " F2 Save ") << "the key bar is back";
        EXPECT_TRUE(file_name_dialog_closed(done)) << "the dialog is gone";
        EXPECT_TRUE(print_menu_closed(done)) << "the menu is gone";
        int entries = 0;
        for (const auto& e : fs::directory_iterator(installation.specialt())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1) << "no temporary file left behind";
        // Two layouts share each name, so the file is removed: the next round cannot pass on an
        // old index, and its count of one directory entry holds.
        fs::remove(installation.specialt() + "/" + name);
    }
}

TEST_F(spell_index, underline_off) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_type_option(s, at, 'u');
    at = add_print(s, at, 'f');
    s.push_back(key_at(at, key_enter));
    run(s);
    EXPECT_EQ(index_file("SAND_CAL.TXT"), fixture_bytes("golden/sand_caller_txt_1col_no_underline.file"));
}

TEST_F(spell_index, to_printer) {
    struct {
        const char* golden;
        // Empty for a class without a name, which can go to the printer though not to a file.
        std::string name;
        bool document, two_columns;
    } cases[] = {
        {"sand_caller_txt_1col", "Sand Caller", false, false},
        {"sand_caller_doc_2col", "Sand Caller", true, true},
        {"sand_caller_doc_2col_unnamed", "", true, true},
        {"sand_caller_txt_2col_unnamed", "", false, true},
    };
    for (const auto& c : cases) {
        std::vector<memory_event> s;
        long at = add_sand_caller(s, 10, c.name);
        if (c.document) at = add_type_option(s, at, 'd');
        if (c.two_columns) at = add_type_option(s, at, '2');
        at = add_print(s, at, 'p');
        s.push_back(snap_at(at + 50, "done"));
        memory_run r = run(s);
        EXPECT_EQ(r.printer_bytes, fixture_bytes(std::string("golden/") + c.golden + ".printer")) << c.golden;
        EXPECT_EQ(r.printer_runs, 1);
        EXPECT_EQ(shot(r, "done").text(25, 1, 9), " F2 Save ");
    }
}

// The progress line ("Working..." and a dot per Level line) shows while the database is read; the
// memory backend takes no snapshot then: tests/e2e/print_test.sh sees it in a real terminal.
TEST_F(spell_index, after_the_run_the_key_bar_alone_is_on_the_bottom_row) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'f');
    // The key bar comes back at the end of the run; look at the cells that it leaves alone.
    s.push_back(key_at(at, key_enter));
    s.push_back(snap_at(at + 50, "done"));
    memory_run r = run(s);
    const screen_snapshot& done = shot(r, "done");
    // The key bar's text ends at column 33 and its return leaves these cells alone, so a leftover
    // dot would still be seen here.
    EXPECT_EQ(done.text(25, 35, 63), std::string(29, ' ')) << "the progress line was blanked to column 62";
    EXPECT_EQ(done.text(25, 1, 33), " F2 Save    F3 Open    Alt-X Quit");
    EXPECT_EQ(done.text(25, 35, 80), std::string(46, ' ')) << "nothing of the progress line is left";
}

TEST_F(spell_index, proposed_name_edited_and_lower_case_kept) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'f');
    // SAND_CAL has eight characters, so eight backspaces, the last at 70, empty the field before
    // the typing starts at 100. The first letter typed becomes a capital and the rest stays as it
    // is: dune gives Dune.TXT.
    for (int k = 0; k < 8; ++k) s.push_back(key_at(at + 10 * k, key_backspace));
    add_text(s, at + 100, "dune" + byte_text(key_enter));
    run(s);
    EXPECT_FALSE(index_file("Dune.TXT").empty());
    EXPECT_TRUE(index_file("SAND_CAL.TXT").empty());
}

TEST_F(spell_index, esc_at_the_prompt_writes_nothing) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'f');
    s.push_back(key_at(at, key_esc));
    s.push_back(snap_at(at + 50, "after"));
    memory_run r = run(s);
    EXPECT_TRUE(fs::is_empty(installation.specialt()));
    const screen_snapshot& after = shot(r, "after");
    EXPECT_TRUE(print_menu_closed(after)) << "the menu closed";
    EXPECT_TRUE(file_name_dialog_closed(after)) << "the dialog closed";
}

TEST_F(spell_index, a_click_on_the_menu_bar_in_the_name_field_does_not_end_a_later_edit) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'f');
    // The click on row 1 accepts the proposed name, as Enter would, and must be used up by that.
    // If it stayed pending, it could end the editor that Alt+E opens later, and the cursor shape
    // checked below would no longer be the editor's.
    add_click(s, at, 60, 1);
    s.push_back(ext_at(at + 300, scan_alt_e));
    s.push_back(snap_at(at + 500, "editing"));
    memory_run r = run(s);
    EXPECT_FALSE(index_file("SAND_CAL.TXT").empty()) << "the click accepted the name";
    EXPECT_EQ(shot(r, "editing").cursor_shape, 1) << "the editor is still running";
}

// The database gone at print time, or one whose reading fails part way (a disk that fails): the
// same message, nothing printed, and no index written: an earlier one of that name stays whole.
TEST_F(spell_index, database_missing_or_unreadable_at_print_time) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> fault;
    } faults[] = {
        {"missing", [](const std::string& root) { fs::remove(root + "/DATA/KVSPELLS.TXT"); }},
        {"reads fail", [](const std::string&) { memory_fail_file_reads(200, EIO); }},
    };
    for (const auto& fault : faults) {
        for (int item : {'f', 'p'}) {
            // Written anew for each round, so that an index replaced or removed by a failed run
            // shows up in the checks below.
            std::ofstream(installation.specialt() + "/SAND_CAL.TXT", std::ios::binary) << "earlier index\r\n";
            std::string name = std::string(fault.name) + ", " + (item == 'f' ? "To File" : "To Printer");
            std::vector<memory_event> s;
            long at = add_sand_caller(s, 10);
            // The fault is set off inside the script, after the class has been entered, so the
            // program starts with a whole database and meets the fault only when printing. Holding
            // the fault by reference is enough, because the run ends within this round.
            s.push_back(action_at(at, [&] { fault.fault(installation.root); }));
            at = add_print(s, at + 10, item);
            if (item == 'f') s.push_back(key_at(at, key_enter));
            s.push_back(snap_at(at + 100, "error"));
            // The key comes well after the first 400 ms of the message, in which keys are dropped.
            s.push_back(key_at(at + 600, 'k'));
            s.push_back(snap_at(at + 700, "dismissed"));
            memory_run r = run(s);
            EXPECT_EQ(shot(r, "error").text(25, 1, 38), "ERROR: Cannot open file KVSPELLS.TXT !") << name;
            // attr_at takes the column first and the row second, the reverse of text. "ERROR: "
            // fills columns 1 to 7 and begins in red; the message proper starts in column 8 in
            // black.
            EXPECT_EQ(shot(r, "error").attr_at(1, 25), red_on_light_grey);
            EXPECT_EQ(shot(r, "error").attr_at(8, 25), black_on_light_grey);
            EXPECT_EQ(shot(r, "dismissed").text(25, 1, 9), " F2 Save ") << name;
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(installation.specialt()))
                names.push_back(e.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"SAND_CAL.TXT"}) << name << ": no index, no temporary file";
            EXPECT_EQ(index_file("SAND_CAL.TXT"), "earlier index\r\n") << name;
            EXPECT_EQ(r.printer_bytes, "") << name;
            // The first fault deletes the database, so it is put back for the next round.
            installation.use_fixture_database("example_spells.txt");
        }
    }
}

TEST_F(spell_index, index_file_that_cannot_be_created) {
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    // The directory goes away only after the class has been entered, so it is the creation of the
    // index that fails and not an earlier step.
    s.push_back(action_at(at, [this] { fs::remove_all(installation.specialt()); }));
    at = add_print(s, at + 10, 'f');
    s.push_back(key_at(at, key_enter));
    s.push_back(snap_at(at + 100, "error"));
    memory_run r = run(s);
    // The message shows the resolved path, which differs from installation.root where the
    // temporary directory is reached through a link.
    std::string root = fs::canonical(installation.root).string();
    std::string expected = "ERROR: Cannot write file " + root + "/SPECIALT/SAND_CAL.TXT !";
    // The bottom row has 80 columns. A longer message could not be compared as a whole, so a long
    // temporary path stops the test here.
    ASSERT_LE(expected.size(), 80u);
    EXPECT_EQ(shot(r, "error").text(25, 1, static_cast<int>(expected.size())), expected);
}

TEST_F(spell_index, a_failed_write_keeps_the_earlier_index) {
    std::ofstream(installation.specialt() + "/SAND_CAL.TXT", std::ios::binary) << "earlier index\r\n";
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'f');
    s.push_back(key_at(at, key_enter));
    s.push_back(snap_at(at + 100, "error"));
    // The index needs more than the limit of 100 bytes, so writing it fails part way. The earlier
    // index can only come through whole if the new one is not written straight over it.
    memory_run r = run_with_file_size_limit(installation.root, s, 100);
    EXPECT_EQ(shot(r, "error").text(25, 1, 25), "ERROR: Cannot write file ");
    EXPECT_EQ(index_file("SAND_CAL.TXT"), "earlier index\r\n");
}

// The 300 characters are read as 254 and 46. Each part is selected as a line of its own, and E
// throughout puts the letter in the sphere field of both; the first part has no line feed, so none
// is written between them and the index shows one line again. Carriage returns go before a line is
// classified, so a Level split by one is still a level line. A missing final line feed is not
// supplied, and an entry ahead of the first Level line is listed too.
TEST_F(spell_index, reading_edge_cases) {
    const std::string level = "Level 1\r\n";
    const std::string spell = database_entry("Whisper of Sand", "E");
    struct {
        const char* name;
        std::string database;
        std::string body;  // the index after its title block, line ends as in the file
    } cases[] = {
        {"no final line feed", level + spell.substr(0, spell.size() - 1),
         "Level 1\r\n\r\n" + spell.substr(0, spell.size() - 1)},
        {"Ctrl-Z ends the data", level + "\x1a" + spell, "Level 1\r\n\r\n"},
        {"an empty file", "", ""},
        {"carriage returns dropped anywhere", "Lev\rel 1\n" + spell,
         "Level 1\r\n\r\n" + spell.substr(0, spell.size() - 1) + "\r\n"},
        {"a 300-character line read as two", level + std::string(300, 'E') + "\n",
         "Level 1\r\n\r\n" + std::string(254, 'E') + std::string(46, 'E') + "\r\n"},
        {"entries before the first Level line", spell + level,
         spell.substr(0, spell.size() - 1) + "\r\nLevel 1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        installation.set_database(c.database);
        std::vector<memory_event> s;
        long at = add_sand_caller(s, 10);
        at = add_print(s, at, 'f');
        s.push_back(key_at(at, key_enter));
        run(s);
        // The title block is the title with its line end and four empty lines; an empty database
        // still gives this much. Bare line feeds in the database come out as carriage return and
        // line feed.
        EXPECT_EQ(index_file("SAND_CAL.TXT"), "Sand Caller Spells\r\n\r\n\r\n\r\n\r\n" + c.body) << c.name;
    }
}

TEST_F(spell_index, print_menu_items_enabled_and_disabled) {
    struct {
        const char* name;
        std::string class_name;  // "" unnamed
        bool spheres;
        // The colour of an item's letter tells its state: red for one that can be chosen, dark
        // grey for one that cannot.
        int file_attr, printer_attr;
    } cases[] = {
        {"nothing yet", "", false, dark_grey_on_light_grey, dark_grey_on_light_grey},
        {"spheres, no name", "", true, dark_grey_on_light_grey, red_on_light_grey},
        {"named with spheres", "Sand Caller", true, red_on_light_grey, red_on_light_grey},
    };
    for (const auto& c : cases) {
        std::vector<memory_event> s;
        long at = 10;
        if (c.spheres) at = add_sand_caller(s, 10, c.class_name);
        s.push_back(ext_at(at, scan_alt_p));
        s.push_back(snap_at(at + 50, "menu"));
        s.push_back(key_at(at + 100, 'f'));
        s.push_back(snap_at(at + 150, "after f"));
        memory_run r = run(s);
        const screen_snapshot& menu = shot(r, "menu");
        EXPECT_EQ(menu.text(3, 17, 23), "To File") << c.name;
        EXPECT_EQ(menu.text(4, 17, 26), "To Printer") << c.name;
        // Column 20 holds the F of To File and the P of To Printer, as both items start in column
        // 17.
        EXPECT_EQ(menu.attr_at(20, 3), c.file_attr) << c.name;
        EXPECT_EQ(menu.attr_at(20, 4), c.printer_attr) << c.name;
        EXPECT_TRUE(print_menu_open(menu));
        EXPECT_EQ(menu.text(25, 1, 42), " Spell index creation to file or printer. ");
        // The same key is pressed in each case, but the dialog may open only where the item was
        // red.
        bool file_possible = c.file_attr == red_on_light_grey;
        EXPECT_EQ(file_name_dialog_open(shot(r, "after f")), file_possible) << c.name;
    }
    std::vector<memory_event> s = {ext_at(10, scan_alt_p), key_at(50, 'p'), snap_at(100, "stays")};
    memory_run r = run(s);
    EXPECT_TRUE(print_menu_open(shot(r, "stays"))) << "a disabled To Printer leaves the menu open";
    EXPECT_EQ(r.printer_runs, 0);
}

TEST_F(spell_index, print_menu_clicks) {
    struct {
        int column, row;
        bool stays;
        bool type_opens;
    } cases[] = {
        {20, 3, false, false},   // To File: the dialog opens
        {34, 1, false, true},    // the Type title
        {20, 1, true, false},    // around the Print title
        {30, 3, false, false},   // the frame: outside the items
        {60, 12, false, false},  // the desktop
        {60, 25, true, false},   // the key bar
    };
    for (const auto& c : cases) {
        std::vector<memory_event> s;
        long at = add_sand_caller(s, 10);
        s.push_back(ext_at(at, scan_alt_p));
        add_click(s, at + 50, c.column, c.row);
        s.push_back(snap_at(at + 200, "after"));
        memory_run r = run(s);
        const screen_snapshot& after = shot(r, "after");
        // This is also true with the name dialog open, as the menu stays on the screen with it. So
        // the click on To File, whose own flag is false, is let in by its coordinates in the check
        // below.
        bool menu_or_dialog = print_menu_open(after);
        EXPECT_EQ(menu_or_dialog, c.stays || (c.column == 20 && c.row == 3)) << c.column << "," << c.row;
        EXPECT_EQ(type_menu_open(after), c.type_opens) << c.column << "," << c.row;
    }
}

TEST_F(spell_index, printer_not_ready) {
    // None of these is accepted. 0x91, 0xB0 and 0xD0 contain all the bits of 0x90, the value with
    // which the next test reaches the stream, so finding those bits set is not enough to call the
    // printer ready.
    for (int status : {0x80, 0x10, 0xB0, 0xD0, 0x91, 0x00}) {
        memory_printer_setup(status, false);
        std::vector<memory_event> s;
        long at = add_sand_caller(s, 10);
        at = add_print(s, at, 'p');
        s.push_back(key_at(at + 100, 'k'));  // during the first 400 ms: dropped
        s.push_back(snap_at(at + 300, "message"));
        // An extended key arrives as two bytes. Were the second left unread, the main loop would
        // take it for a key of its own.
        s.push_back(ext_at(at + 600, scan_f1));  // both bytes read
        s.push_back(snap_at(at + 700, "dismissed"));
        memory_run r = run(s);
        const screen_snapshot& message = shot(r, "message");
        EXPECT_EQ(message.text(25, 1, 26), "ERROR: Printer not ready !") << status;
        EXPECT_EQ(message.text(25, 27, 53), std::string(27, ' ')) << status;
        EXPECT_EQ(message.attr_at(3, 25), red_on_light_grey);
        EXPECT_EQ(message.attr_at(10, 25), black_on_light_grey);
        EXPECT_TRUE(print_menu_open(message)) << "the menu closes once the message is dismissed";
        const screen_snapshot& dismissed = shot(r, "dismissed");
        EXPECT_EQ(dismissed.text(25, 1, 9), " F2 Save ") << status;
        EXPECT_TRUE(print_menu_closed(dismissed)) << status;
        EXPECT_EQ(r.printer_runs, 0) << status;
        EXPECT_EQ(screen_state.last_key, key_extended) << "the extended key's first byte";
    }
}

TEST_F(spell_index, a_failing_printer_stream_is_reported_as_not_ready) {
    // The second argument makes the stream fail, so here the error comes from the printing itself
    // and not from the status, yet the user gets the same message.
    memory_printer_setup(0x90, true);
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'p');
    s.push_back(snap_at(at + 100, "message"));
    s.push_back(key_at(at + 600, key_enter));
    memory_run r = run(s);
    EXPECT_EQ(shot(r, "message").text(25, 1, 26), "ERROR: Printer not ready !");
}

TEST_F(spell_index, a_click_dismisses_the_message_without_reading_a_key) {
    memory_printer_setup(0x80, false);
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    at = add_print(s, at, 'p');
    // Sent after the first 400 ms, so it is the button and not the time that makes the message
    // stay.
    add_click(s, at + 600, 50, 12, 2);  // the right button does not dismiss it
    s.push_back(snap_at(at + 700, "still"));
    add_click(s, at + 800, 50, 12);
    // If the message still waited for a key after the left click, it would swallow this one and
    // the info box would not open.
    s.push_back(ext_at(at + 1000, scan_alt_i));  // Alt+I afterwards reaches the main loop
    s.push_back(snap_at(at + 1100, "info"));
    memory_run r = run(s);
    EXPECT_EQ(shot(r, "still").text(25, 1, 26), "ERROR: Printer not ready !");
    EXPECT_TRUE(info_box_open(shot(r, "info")));
}

}  // namespace
