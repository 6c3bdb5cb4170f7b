// SPDX-License-Identifier: MIT
// The program around the edges of the terminal: nothing drawn on the screen row a window of 24 rows
// leaves out, pastes into name fields and nowhere else, names from the disk in any character set,
// a class name longer than its field kept whole, a long path in an error message, and profile
// names with angle brackets.
#include "harness.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fixture, so a fresh installation with the example spells in place before
// its body runs. A test writes profiles, plays a script of events, each with its time, through
// run, then checks three things: the labelled snapshots that shot finds in the result, the files
// left on disk, and the global current_class as the last run left it.
class fit : public ::testing::Test {
protected:
    temp_installation installation;
    void SetUp() override { installation.use_fixture_database("example_spells.txt"); }
    // The path is relative to the installation's root and its folder must exist already, since
    // ofstream creates none. Binary mode keeps CR LF and high bytes as given. The stream is a
    // temporary, closed at the end of the statement, so the file is complete before a run reads
    // it.
    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(installation.root + "/" + relative, std::ios::binary) << bytes;
    }
    memory_run run(const std::vector<memory_event>& script) { return run_in(installation.root, script); }
};

// Alt-E and Tab lead to the name field, and the paste arrives there as one event. In the second
// case the star, the Enter and Esc bytes and the newline drop out while the space stays, and the
// first letter becomes a capital: "Korofthe deep". In the third, 26 letters are cut to 19, a to s.
TEST_F(fit, a_paste_is_typed_into_a_name_field_under_its_rules) {
    struct {
        const char* name;
        std::string pasted;
        std::string class_name;
    } cases[] = {
        {"a name", "Sand Caller", "Sand Caller"},
        {"other characters left out, nothing ends the entry",
         "kor*of" + byte_text(key_enter) + "\nthe" + byte_text(key_esc) + " deep", "Korofthe deep"},
        {"cut at the field's limit", "abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnopqrs"},
    };
    for (const auto& c : cases) {
        memory_run r = run({ext_at(10, scan_alt_e), key_at(50, key_tab), paste_at(100, c.pasted),
                            snap_at(150, "pasted"), key_at(200, key_enter), key_at(250, key_esc)});
        EXPECT_EQ(current_class.class_name, c.class_name) << c.name;
        // The snapshot is taken before the script's own Enter at 200, so a field still open here
        // shows that the Enter and Esc bytes inside the paste did not act as keys.
        EXPECT_EQ(shot(r, "pasted").cursor_shape, 1) << c.name << ": still in the field";
    }
}

TEST_F(fit, a_paste_anywhere_else_is_dropped_whole) {
    // In the File menu "x" would be Exit; at the top level nothing of a paste is a command either.
    memory_run r = run({ext_at(10, scan_alt_f), paste_at(50, "x"), snap_at(100, "menu"), key_at(150, key_esc),
                        paste_at(200, byte_text(key_esc) + "t"), ext_at(300, scan_alt_i), snap_at(350, "info")});
    // The script holds no command to quit, so an exit could only come from the pasted "x" reaching
    // the menu.
    EXPECT_FALSE(r.exited);
    EXPECT_TRUE(file_menu_open(shot(r, "menu")));
    EXPECT_TRUE(info_box_open(shot(r, "info")));
    // The second paste is Esc followed by "t", the bytes many terminals send for Alt-T; taken as
    // keys, it could have opened the Type menu.
    EXPECT_TRUE(type_menu_closed(shot(r, "info")));
    // A paste before a name field opens is not kept for it.
    r = run({paste_at(10, "Early"), ext_at(50, scan_alt_e), key_at(100, key_tab), key_at(150, key_enter),
             key_at(200, key_esc)});
    // The paste comes at 10 and the field opens only after Tab at 100. Enter then accepts an empty
    // field, so a text held back in between would show up here as the name.
    EXPECT_EQ(current_class.class_name, "");
}

TEST_F(fit, a_class_name_longer_than_its_field_is_kept_whole) {
    // 40 characters, twice the field's 20 cells; the differing last letter tells the name's end
    // from its beginning in the snapshots.
    const std::string name = std::string(39, 'w') + "z";
    write("KORVALEN/LONG.KVP", name + "\r\nE\r\n");
    memory_run r = run({ext_at(10, scan_f3), key_at(60, key_enter), snap_at(120, "loaded"), ext_at(200, scan_alt_e),
                        key_at(250, key_tab), snap_at(300, "field"), key_at(350, key_enter), snap_at(400, "accepted"),
                        key_at(450, key_esc)});
    for (const char* label : {"field", "accepted"}) {
        const screen_snapshot& field = shot(r, label);
        // Columns 53 to 72 are the 20 cells. The cursor needs the last one, so 19 are left for the
        // name's end: 18 of the w and the z.
        EXPECT_EQ(field.text(12, 53, 72), std::string(18, 'w') + "z ") << label << ": the name's end, then the cursor";
        EXPECT_EQ(field.text(12, 36, 51), "Character Class:") << label;
        for (int column = 73; column <= 74; ++column)
            EXPECT_NE(field.char_at(column, 12), 'w') << label << ": nothing written past the field, column " << column;
        EXPECT_EQ(field.char_at(75, 12), cp437_double_vertical) << label << ": the window's frame";
    }
    EXPECT_EQ(shot(r, "loaded").text(12, 53, 72), std::string(20, 'w')) << "the window shows the field's 20 cells";
    // Opening the field and pressing Enter without typing must change nothing but the first
    // letter, though only part of the name was ever visible.
    EXPECT_EQ(current_class.class_name, "W" + name.substr(1)) << "the name is the user's, whole, with its capital once accepted";
}

// The name loaded from a profile is the name saved and the index's title, whatever its length and
// characters: the field's rule makes only the proposed file name.
TEST_F(fit, a_loaded_class_name_survives_the_field_into_the_profile_and_the_index) {
    for (const std::string& name : {std::string("Bard.Priest!"), std::string("Keeper of the Long Dunes (X)")}) {
        write("KORVALEN/HAND.KVP", name + "\r\nEf\r\n");
        memory_run r = run({ext_at(10, scan_f3), key_at(60, key_enter), ext_at(200, scan_alt_e), key_at(250, key_tab),
                            key_at(300, key_enter), key_at(350, key_esc), ext_at(400, scan_f2), snap_at(450, "save"),
                            key_at(500, key_enter), ext_at(600, scan_alt_p), key_at(650, 'f'), key_at(700, key_enter),
                            snap_at(800, "done")});
        EXPECT_EQ(current_class.class_name, name);
        // The proposed name has at most eight characters, in capitals: the dot in "Bard.Priest!"
        // is dropped, giving BARDPRIE, and a space becomes an underscore, so "Keeper of" gives
        // KEEPER_O.
        std::string stem = name == "Bard.Priest!" ? "BARDPRIE" : "KEEPER_O";
        // "Savename: " takes 10 cells from column 2, so a stem of 8 letters ends at column 11 + 8
        // = 19.
        EXPECT_EQ(shot(r, "save").text(13, 2, 11 + static_cast<int>(stem.size())), "Savename: " + stem) << name;
        EXPECT_EQ(file_bytes(installation.root + "/KORVALEN/" + stem + ".KVP"), name + "\r\nEf\r\n") << name;
        std::string index = file_bytes(installation.specialt() + "/" + stem + ".TXT");
        EXPECT_NE(index.find(name), std::string::npos) << name << ": the title\n" << index.substr(0, 200);
        // A saved profile left here would join the list from which F3 and Enter open HAND.KVP in
        // the next round.
        fs::remove(installation.root + "/KORVALEN/" + stem + ".KVP");
        fs::remove(installation.specialt() + "/" + stem + ".TXT");
    }
}

// A profile of the DOS program holds code page 437 bytes: the screen shows their glyphs in the
// sphere window and in the field, as kvpriest-index does, and a Save without an edit keeps them.
TEST_F(fit, a_code_page_437_class_name_looks_the_same_everywhere_and_is_kept) {
    const std::string name = "Pr\x88tre du Nord \x8f";  // "Pr\xc3\xaatre du Nord \xc3\x85"
    write("KORVALEN/DOS.KVP", name + "\r\nEf\r\n");
    memory_run r = run({ext_at(10, scan_f3), key_at(60, key_enter), ext_at(200, scan_alt_e), snap_at(230, "window"),
                        key_at(250, key_tab), snap_at(280, "field"), key_at(300, key_enter), key_at(350, key_esc),
                        ext_at(400, scan_f2), key_at(500, key_enter), ext_at(600, scan_alt_p), key_at(650, 'f'),
                        key_at(700, key_enter), snap_at(800, "done")});
    for (const char* label : {"window", "field"})
        EXPECT_EQ(shot(r, label).text(12, 53, 52 + static_cast<int>(name.size())), name) << label;
    EXPECT_EQ(current_class.class_name, name);
    // The byte 0x88 has no place in the proposed file name: "Pr?tre du" without it, with the space
    // as an underscore, makes the eight characters PRTRE_DU.
    EXPECT_EQ(file_bytes(installation.root + "/KORVALEN/PRTRE_DU.KVP"), name + "\r\nEf\r\n");
    std::string index = file_bytes(installation.specialt() + "/PRTRE_DU.TXT");
    // rfind with position 0 can match only at the very start, so this asks whether the index
    // begins with the title.
    EXPECT_EQ(index.rfind(name + " Spells", 0), 0u) << index.substr(0, 60);
}

// A window of 24 rows leaves screen row 24 out, so nothing may ever be drawn there: every window
// the program opens stays above it, and row 24 keeps the desktop's shading.
TEST_F(fit, no_window_reaches_screen_row_24) {
    write("KORVALEN/LONG.KVP", std::string(60, 'w') + "\r\nEf\r\n");
    // Twelve more profiles give the Open dialog a long list for its End key. LONG.KVP must stay
    // the entry that Enter picks at once, as the sphere window case relies on its long name.
    for (int i = 0; i < 12; ++i) write("KORVALEN/P" + std::to_string(i) + ".KVP", "P\r\nA\r\n");
    struct {
        const char* window;
        std::vector<memory_event> script;
        bool (*open)(const screen_snapshot&);
    } cases[] = {
        {"Info box", {ext_at(10, scan_alt_i)}, info_box_open},
        {"File menu", {ext_at(10, scan_alt_f)}, file_menu_open},
        {"Print menu", {ext_at(10, scan_alt_p)}, print_menu_open},
        {"Type menu", {ext_at(10, scan_alt_t)}, type_menu_open},
        {"Open dialog", {ext_at(10, scan_f3), ext_at(50, scan_end)}, open_dialog_open},
        {"sphere window with a long class name",
         {ext_at(10, scan_f3), key_at(50, key_enter), ext_at(100, scan_alt_e), key_at(150, key_tab), key_at(200, 'x'),
          key_at(250, key_backspace)},
         sphere_window_open},
        {"Save dialog", {ext_at(10, scan_f3), key_at(50, key_enter), ext_at(100, scan_f2)}, save_dialog_open},
        {"print-to-file dialog",
         {ext_at(10, scan_f3), key_at(50, key_enter), ext_at(100, scan_alt_p), key_at(150, 'f')},
         file_name_dialog_open},
        {"an error on row 25",
         {ext_at(10, scan_f3), key_at(50, key_enter), ext_at(100, scan_alt_p), key_at(150, 'p')},
         nullptr},
    };
    for (auto& c : cases) {
        // A null predicate marks the printer case. It stands last in the table, so the cases
        // before it run without this printer setting.
        if (!c.open) memory_printer_setup(0x10, false);  // not ready
        // The scripts differ in length, so the snapshot is timed from the last event: 100 after
        // it, when the window has been opened.
        c.script.push_back(snap_at(c.script.back().at + 100, "open"));
        memory_run r = run(c.script);
        const screen_snapshot& s = shot(r, "open");
        if (c.open) {
            EXPECT_TRUE(c.open(s)) << c.window;
        } else {
            EXPECT_EQ(s.text(25, 1, 6), "ERROR:") << c.window;
        }
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_TRUE(desktop_shows_at(s, column, 24)) << c.window << ": " << describe_cell(s, column, 24);
            // The colour is checked as well as the character, since a window's shadow or bar could
            // change one and leave the other.
            ASSERT_EQ(s.attr_at(column, 24), blue_on_light_grey) << c.window << ": " << describe_cell(s, column, 24);
        }
    }
}

TEST(error_line, paths_shortened_from_the_left) {
    // The width is 53: a path of exactly 53 stays as it is, while 54 + 6 = 60 characters become
    // three dots and the last 50, which are 44 of the p and "/X.TXT".
    const std::pair<std::string, std::string> cases[] = {
        {"/short/SAND_CAL.TXT", "/short/SAND_CAL.TXT"},
        {std::string(53, 'p'), std::string(53, 'p')},
        {std::string(54, 'p') + "/X.TXT", "..." + std::string(44, 'p') + "/X.TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortened_from_left(c.first, error_path_width), c.second) << c.first;
    // A width too small for the three dots gets the plain end of the text, so the result still
    // keeps to the width.
    EXPECT_EQ(shortened_from_left("abcdef", 2), "ef");
}

TEST(long_paths, an_error_never_runs_past_column_80_and_leaves_nothing_behind) {
    temp_installation outer(false, false, false, false);
    // This folder name alone is longer than the 53 cells a path gets in an error, so the path is
    // shortened wherever the temporary folder lies.
    std::string deep = outer.root + "/" + std::string(60, 'd');
    fs::create_directories(deep + "/DATA");
    fs::create_directories(deep + "/SPECIALT");
    fs::create_directories(deep + "/KORVALEN");
    fs::copy_file(std::string(KVPRIEST_FIXTURE_DIR) + "/example_spells.txt", deep + "/DATA/KVSPELLS.TXT");
    std::vector<memory_event> s;
    // t carries the script's clock: each helper appends its events and returns the time from which
    // the next ones are counted.
    long t = add_sand_caller(s, 10);
    t = add_print(s, t, 'f');
    s.push_back(key_at(t + 20, key_enter));
    s.push_back(snap_at(t + 100, "error"));
    s.push_back(key_at(t + 600, key_esc));
    s.push_back(snap_at(t + 700, "after"));
    // The folders exist, so it is the file size limit that makes writing the index fail and brings
    // up the error.
    memory_run r = run_with_file_size_limit(deep, s, 100);
    const screen_snapshot& error = shot(r, "error");
    std::string row = error.text(25);
    // The fixed text takes 25 cells and the three dots belong to the path's 53. With " !" that
    // makes 25 + 53 + 2 = 80, the full row.
    EXPECT_EQ(row.substr(0, 28), "ERROR: Cannot write file ...");
    // "/SAND_CAL.TXT" has 13 characters, so stepping back 13 from " !" shows that the file name
    // survived the shortening at the left.
    EXPECT_EQ(row.substr(row.find(" !") - 13, 15), "/SAND_CAL.TXT !");
    EXPECT_EQ(row.substr(0, 7) + row.substr(7, 2), "ERROR: Ca") << "the message's start is not overwritten";
    const screen_snapshot& after = shot(r, "after");
    EXPECT_EQ(after.text(25, 1, 33), " F2 Save    F3 Open    Alt-X Quit");
    // The error filled the row, while the key line ends at column 33; the rest must have been
    // wiped, and a cell counts as empty with a space or a zero.
    for (int column = 34; column <= 80; ++column)
        EXPECT_TRUE(after.char_at(column, 25) == ' ' || after.char_at(column, 25) == 0)
            << describe_cell(after, column, 25);
}

TEST_F(fit, a_profile_with_angle_brackets_in_its_name_opens) {
    write("KORVALEN/x<y>.KVP", "Bracket\r\nW\r\n");
    memory_run r = run({ext_at(10, scan_f3), snap_at(50, "list"), key_at(60, key_enter), snap_at(150, "loaded")});
    EXPECT_EQ(shot(r, "list").text(15, 4, 7), "x<y>");
    EXPECT_EQ(current_class.class_name, "Bracket");
    EXPECT_EQ(current_class.sphere_code, "W");
    EXPECT_TRUE(sphere_window_open(shot(r, "loaded")));
}

TEST_F(fit, names_from_the_disk_show_as_their_glyphs) {
    write("KORVALEN/\xc3\xa9l\xc3\xa8ve.KVP", "\xc3\x89lan \xe2\x82\xac\x07\r\nC\r\n");
    memory_run r = run({ext_at(10, scan_f3), snap_at(50, "list"), key_at(60, key_enter), snap_at(150, "loaded")});
    // The UTF-8 file name is shown in code page 437: é is 0x82 and è is 0x8A, one cell each.
    EXPECT_EQ(shot(r, "list").text(15, 4, 8), "\x82l\x8Ave");
    EXPECT_EQ(current_class.class_name, "\xc3\x89lan \xe2\x82\xac\x07") << "the name is kept as it is in the file";
    // É has a glyph at 0x90, but the euro sign has none in code page 437 and shows as a question
    // mark. Only the display is converted; the name in memory keeps its UTF-8 bytes.
    EXPECT_EQ(shot(r, "loaded").text(12, 53, 59), "\x90lan ?\x07");
}

}  // namespace
