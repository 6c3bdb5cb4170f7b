// SPDX-License-Identifier: MIT
// Profiles on the whole program: the File menu, saving and loading profile files, and the Open
// dialog's file picker by keys and by mouse.
#include "app/open_dialog.h"
#include "app/profile_dialogs.h"
#include "app/shell.h"
#include "harness.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "profile/profile_file_format.h"
#include "profile/sphere_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Fixture for tests that run the whole program on a scripted list of timed events. GoogleTest
// builds a new fixture for each test, so each one starts with its own installation folder. A test
// puts files in KORVALEN, calls run, then checks the named screen snapshots, the files on disk and
// the program's globals, such as current_class and profile_folder, which still hold the run's last
// values.
class profiles : public ::testing::Test {
protected:
    temp_installation installation;
    std::string korvalen() const { return installation.root + "/KORVALEN"; }
    // The name may hold folders, as in "DEEP/DEEPER/LOW.KVP", but they must exist already:
    // ofstream creates none and fails silently here. Binary mode keeps "\r\n" exactly as given.
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(korvalen() + "/" + name, std::ios::binary) << bytes;
    }
    memory_run run(const std::vector<memory_event>& script) { return run_in(installation.root, script); }
    // The entry the Open dialog's list gives back over the profile folder, after these events.
    std::optional<std::string> picked(const std::vector<memory_event>& script) {
        // These are static so that the lambda below can use them without a capture. They outlive
        // the call, so both are set afresh each time; without the reset, a run that chose nothing
        // could give back the previous call's choice.
        static std::string folder;
        static std::optional<std::string> choice;
        folder = korvalen() + "/";
        choice.reset();
        memory_run_program(
            [] {
                platform_start();
                reset_shell_state();
                std::vector<std::string> entries = picker_entries(folder + "*.*");
                // This skips the menus and the dialog around the list, so the result is the entry
                // itself with its whole file name, which the screen shows cut.
                choice = file_picker(entries);
            },
            script);
        return choice;
    }
    // Gives the time 50 past the script's last event. The script must not be empty, since back()
    // needs an element. In script.push_back(key_at(after(script), ...)) the argument is worked out
    // before the push, so it still refers to the event before the new one.
    static long after(const std::vector<memory_event>& s) { return s.back().at + 50; }
};

// Mind the argument order in the screen checks: text takes the row and then the first and last
// column, while attr_at and char_at take the column first. So text(3, 11, 14) and attr_at(11, 3)
// look at the same place.
TEST_F(profiles, file_menu_contents_and_a_disabled_save) {
    memory_run r = run({ext_at(10, scan_alt_f), snap_at(50, "menu")});
    const screen_snapshot& s = shot(r, "menu");
    ASSERT_TRUE(file_menu_open(s));
    EXPECT_EQ(s.text(3, 11, 14), "Open");
    EXPECT_EQ(s.attr_at(11, 3), red_on_light_grey);
    EXPECT_EQ(s.text(5, 11, 14), "Save");
    // An item that can be used has one letter in red, the O of Open at column 11 and the x of Exit
    // at column 12. With no class to save, all four letters of Save are grey, its S included, so
    // the whole word is checked.
    for (int c = 11; c <= 14; ++c) EXPECT_EQ(s.attr_at(c, 5), dark_grey_on_light_grey) << "Save is dark grey";
    EXPECT_EQ(s.char_at(10, 6), cp437_single_tee_right);
    EXPECT_EQ(s.char_at(19, 6), cp437_single_tee_left);
    EXPECT_EQ(s.text(7, 11, 14), "Exit");
    EXPECT_EQ(s.attr_at(12, 7), red_on_light_grey);
    EXPECT_EQ(s.text(25, 1, 27), " File management commands. ");
}

// The counterpart of the disabled Save above: one raised sphere and a name are enough to give the
// S at column 11 its red back.
TEST_F(profiles, save_enabled_for_a_named_class_with_spheres) {
    // In the edit text "+" raises the sphere under the cursor, "-" lowers it and "v" goes one
    // sphere down. The saved code has a capital for a raised sphere and a small letter for a
    // lowered one, so "+vv-" gives "Af".
    auto script = class_script(10, "+", "dune");
    script.push_back(ext_at(after(script), scan_alt_f));
    script.push_back(snap_at(after(script), "menu"));
    memory_run r = run(script);
    EXPECT_EQ(shot(r, "menu").attr_at(11, 5), red_on_light_grey);
}

TEST_F(profiles, disabled_save_does_nothing_and_the_menu_stays) {
    // Each way of asking for Save from the keyboard is tried in its own run, followed by a click
    // on the Save row, so one snapshot at 300 covers both the key and the mouse.
    for (auto trigger :
         {std::vector<memory_event>{key_at(100, 's')}, std::vector<memory_event>{ext_at(100, scan_f2)}}) {
        std::vector<memory_event> script = {ext_at(10, scan_alt_f)};
        script.insert(script.end(), trigger.begin(), trigger.end());
        add_click(script, 200, 12, 5);
        script.push_back(snap_at(300, "after"));
        memory_run r = run(script);
        EXPECT_TRUE(file_menu_open(shot(r, "after")));
        // The menu staying open is not enough: an action left pending here could still be carried
        // out once the menu closes.
        EXPECT_EQ(shell.pending_file_action, file_action::none);
    }
}

TEST_F(profiles, f2_with_an_unnamed_class_leaves_the_menu_open) {
    // The first F2 comes from the desktop and opens the File menu by itself; the second arrives
    // with the menu already open. Neither may get as far as the save dialog.
    memory_run r = run({ext_at(10, scan_f2), snap_at(100, "after"), ext_at(200, scan_f2), snap_at(300, "again")});
    EXPECT_TRUE(file_menu_open(shot(r, "after")));
    EXPECT_TRUE(file_menu_open(shot(r, "again")));
    EXPECT_EQ(shell.pending_file_action, file_action::none);
}

// Covers the ways out: Alt-X, the menu letter in both cases, a click on the Exit row, a click on
// the key bar and Ctrl-C. Each must end with the same code and the same blank screen.
TEST_F(profiles, exit_ends_with_code_zero_and_a_cleared_screen) {
    struct {
        std::vector<memory_event> script;
    } cases[] = {
        {{ext_at(10, scan_alt_x)}},
        {{ext_at(10, scan_alt_f), key_at(100, 'x')}},
        {{ext_at(10, scan_alt_f), key_at(100, 'X')}},
        {{ext_at(10, scan_alt_f), mouse_at(100, 1, 12, 7), mouse_at(100, 0, 12, 7)}},
        {{mouse_at(10, 1, 25, 25), mouse_at(10, 0, 25, 25)}},
        {{key_at(10, key_ctrl_c)}},  // Ctrl-C at the top level
    };
    for (auto& c : cases) {
        memory_run r = run(c.script);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0);
        // No script here asks for a snapshot called "end"; the run supplies it with the final
        // screen.
        const screen_snapshot& s = shot(r, "end");
        // Cells lie row by row, 80 to a row, with the attribute in the high byte and the character
        // in the low one. Column 12 of row 7 is index 6 * 80 + 11 = 491. ASSERT ends the test at
        // the first wrong cell instead of reporting up to 2000 of them.
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(s.cells[(row - 1) * 80 + col - 1], light_grey_on_black << 8 | ' ') << col << "," << row;
    }
}

// Only at the top level is Ctrl-C the way out: in a menu, a dialog, the editor or a name field it
// is a key like any other that the place does not take.
TEST_F(profiles, ctrl_c_anywhere_else_ends_nothing) {
    struct {
        const char* place;
        std::vector<memory_event> script;
        // The check for this place's own window. That the program has not exited does not show
        // that the window ignored the key, so both are tested.
        bool (*still_open)(const screen_snapshot&);
    } cases[] = {
        {"File menu", {ext_at(10, scan_alt_f)}, file_menu_open},
        {"Info box", {ext_at(10, scan_alt_i)}, info_box_open},
        {"Type menu", {ext_at(10, scan_alt_t)}, type_menu_open},
        {"Open dialog", {ext_at(10, scan_f3)}, open_dialog_open},
        {"sphere editor", {ext_at(10, scan_alt_e)}, sphere_window_open},
        {"class name field", {ext_at(10, scan_alt_e), key_at(50, key_tab), key_at(60, 'a')}, sphere_window_open},
    };
    // In an empty folder the dialog shows "No file." and closes on a key press, so without this
    // file Ctrl-C would close it and the case would fail for another reason.
    write("DUNE.KVP", "Dune\r\nE\r\n");  // the Open dialog has a list to show
    for (auto& c : cases) {
        // Taken before anything is added, so both new events count from the script's own last one.
        // For the name field that is 60, giving Ctrl-C at 110 and the snapshot at 160.
        long at = c.script.back().at + 50;
        c.script.push_back(key_at(at, key_ctrl_c));
        c.script.push_back(snap_at(at + 50, "after"));
        memory_run r = run(c.script);
        EXPECT_FALSE(r.exited) << c.place;
        EXPECT_TRUE(c.still_open(shot(r, "after"))) << c.place;
    }
    // The name field keeps what was typed, and goes on.
    memory_run r = run({ext_at(10, scan_alt_e), key_at(50, key_tab), key_at(60, 'a'), key_at(70, key_ctrl_c),
                        key_at(80, 'b'), key_at(90, key_enter), key_at(100, key_esc), snap_at(150, "desktop")});
    // Had Ctrl-C ended the field the name would be "A", and had it been taken as a character it
    // would stand between the two letters. The capital comes from the field, which was given a
    // small "a".
    EXPECT_EQ(current_class.class_name, "Ab");
    EXPECT_FALSE(r.exited);
}

// Alt-X leaves the program from the desktop and a plain x leaves it from the menu, but Alt-X
// within the menu does neither: the menu reads its own keys and this is not one of them.
TEST_F(profiles, alt_x_inside_the_menu_is_discarded) {
    memory_run r = run({ext_at(10, scan_alt_f), ext_at(100, scan_alt_x), snap_at(200, "after")});
    EXPECT_FALSE(r.exited);
    EXPECT_TRUE(file_menu_open(shot(r, "after")));
}

// A click can do three things to the open menu: close it, leave it as it is, or swap it for
// another menu. The frame's right line at column 19 counts as outside although it is drawn as part
// of the menu, so the items' clickable width ends at column 18.
TEST_F(profiles, menu_clicks) {
    struct {
        int column, row;
        bool menu_stays, type_menu_opens;
    } cases[] = {
        {11, 4, false, false},   // New
        {19, 4, false, false},   // the frame's right line: outside
        {30, 15, false, false},  // the desktop
        {12, 1, true, false},    // the File title itself
        {34, 1, false, true},    // the Type title
        {12, 6, true, false},    // the separator
        {50, 25, true, false},   // the key bar
    };
    for (const auto& c : cases) {
        std::vector<memory_event> script = {ext_at(10, scan_alt_f)};
        add_click(script, 100, c.column, c.row);
        script.push_back(snap_at(300, "after"));
        memory_run r = run(script);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_EQ(file_menu_open(s), c.menu_stays) << c.column << "," << c.row;
        EXPECT_EQ(type_menu_open(s), c.type_menu_opens) << c.column << "," << c.row;
    }
}

TEST_F(profiles, new_starts_an_empty_class) {
    // The class needs a raised sphere, a lowered one and a name, so that each check after New sees
    // something that really had to be cleared.
    auto script = class_script(10, "+v-", "dune");
    for (int letter : {'n', 'N'}) {
        // Each letter gets its own copy, because the events added below would otherwise pile up
        // and the second run would choose New twice.
        auto s = script;
        s.push_back(ext_at(after(s), scan_alt_f));
        s.push_back(key_at(after(s), letter));
        s.push_back(snap_at(after(s), "new"));
        memory_run r = run(s);
        EXPECT_EQ(current_class.class_name, "");
        EXPECT_EQ(current_class.sphere_code, "");
        EXPECT_EQ(current_class.class_unnamed, 1);
        // One level for each of the five spheres, zero meaning neither raised nor lowered.
        EXPECT_EQ(sphere_levels(), std::vector<int>(5, 0));
        const screen_snapshot& shown = shot(r, "new");
        EXPECT_FALSE(file_menu_open(shown));
        // Column 37 of row 6 holds the first sphere's sign, and column 53 of row 12 is where the
        // class name begins. Both had content before New, so blanks show that the window was
        // redrawn and not just the data reset.
        EXPECT_EQ(shown.char_at(37, 6), ' ');
        EXPECT_EQ(shown.text(12, 53, 56), "    ");
    }
    // A second run without any class: no sphere window has been drawn yet when New is chosen, so
    // the one in the snapshot can only come from New itself.
    memory_run r = run({ext_at(10, scan_alt_f), key_at(100, 'n'), snap_at(200, "drawn")});
    EXPECT_TRUE(sphere_window_open(shot(r, "drawn"))) << "New draws the sphere window";
    EXPECT_EQ(current_class.sphere_window_pending, 1);
}

// Follows one save from start to end: the name offered, the bytes written, the screen afterwards
// and what is left in the folder.
TEST_F(profiles, save_writes_the_two_lines) {
    auto script = class_script(10, "+vv-", "sand caller");
    script.push_back(ext_at(after(script), scan_f2));
    script.push_back(snap_at(after(script), "dialog"));
    script.push_back(key_at(after(script), key_enter));
    script.push_back(snap_at(after(script), "saved"));
    memory_run r = run(script);
    const screen_snapshot& dialog = shot(r, "dialog");
    EXPECT_TRUE(save_dialog_open(dialog));
    EXPECT_EQ(dialog.text(10, 2, 19), "Current directory:");
    // The name offered comes from the class name: capitals, a blank turned into an underscore, cut
    // to eight characters, so "Sand caller" gives SAND_CAL. The label takes columns 2 to 11 and
    // the name 12 to 19, which makes column 20 the ninth cell, left free for the cursor.
    EXPECT_EQ(dialog.text(13, 2, 19), "Savename: SAND_CAL");
    EXPECT_EQ(dialog.attr_at(2, 13), yellow_on_blue);
    EXPECT_EQ(dialog.attr_at(12, 13), black_on_light_grey);
    EXPECT_EQ(background_of(dialog.attr_at(20, 13)), colour_light_grey) << "the field's ninth cell";
    // Class name first, sphere code second, each ended by CR LF, the last line too. The loader
    // also takes other line ends, but the writer has this one form.
    EXPECT_EQ(file_bytes(korvalen() + "/SAND_CAL.KVP"), "Sand caller\r\nAf\r\n");
    const screen_snapshot& saved = shot(r, "saved");
    EXPECT_FALSE(file_menu_open(saved));
    EXPECT_TRUE(save_dialog_closed(saved));
    EXPECT_EQ(saved.text(25, 1, 9), " F2 Save ");
    EXPECT_EQ(fs::directory_iterator(korvalen()) == fs::directory_iterator(), false);
    // Counting the entries catches what a check of SAND_CAL.KVP alone would miss: a second file
    // left beside the finished profile.
    int files = 0;
    for (const auto& e : fs::directory_iterator(korvalen())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file left behind";
}

TEST_F(profiles, save_under_another_name_and_over_an_existing_one) {
    write("ROCK.KVP", "Old\r\nA\r\n");
    auto script = class_script(10, "v+", "dune");
    script.push_back(ext_at(after(script), scan_alt_f));
    script.push_back(key_at(after(script), 's'));
    // The field starts with DUNE from the class name, so four backspaces empty it before "rock" is
    // typed.
    for (int k = 0; k < 4; ++k) script.push_back(key_at(after(script), key_backspace));
    add_text(script, after(script), "rock" + byte_text(key_enter));
    run(script);
    // Only the file name changes: the first line is still the class name Dune. No further key is
    // in the script, so the existing file must be replaced without a question. The code is "E"
    // because "v+" raises the second sphere.
    EXPECT_EQ(file_bytes(korvalen() + "/ROCK.KVP"), "Dune\r\nE\r\n");
}

TEST_F(profiles, esc_and_f3_in_the_save_dialog_write_nothing) {
    // Both keys must leave the dialog without writing. Esc just leaves it, while F3 also has to
    // open the Open dialog, so only that run has something more to check.
    for (bool use_f3 : {false, true}) {
        auto script = class_script(10, "+", "dune");
        script.push_back(ext_at(after(script), scan_f2));
        if (use_f3) script.push_back(ext_at(after(script), scan_f3));
        else script.push_back(key_at(after(script), key_esc));
        script.push_back(snap_at(after(script) + 100, "after"));
        memory_run r = run(script);
        EXPECT_FALSE(fs::exists(korvalen() + "/DUNE.KVP"));
        if (use_f3) {
            EXPECT_TRUE(open_dialog_open(shot(r, "after"))) << "F3 went on to Open";
        }
    }
}

// The click does two jobs: it ends the name field and accepts the name. It must then be used up,
// for if it were still waiting when the sphere editor starts, the editor would close at once.
TEST_F(profiles, a_menu_bar_click_in_the_save_name_field_does_not_end_a_later_edit) {
    auto script = class_script(10, "+", "dune");
    script.push_back(ext_at(after(script), scan_f2));
    add_click(script, after(script), 60, 1);  // the menu bar right of the titles
    long at = after(script) + 100;
    script.push_back(ext_at(at, scan_alt_e));
    script.push_back(snap_at(at + 200, "editing"));
    memory_run r = run(script);
    EXPECT_TRUE(fs::exists(korvalen() + "/DUNE.KVP")) << "the click accepted the name";
    // The cursor's shape tells a running editor from a sphere window that is merely drawn, which a
    // check for the window alone could not do.
    EXPECT_EQ(shot(r, "editing").cursor_shape, 1) << "the editor is still running";
}

TEST_F(profiles, a_save_that_cannot_open_its_file_reports_it) {
    auto script = class_script(10, "+", "dune");
    script.push_back(ext_at(after(script), scan_f2));
    script.push_back(key_at(after(script), key_enter));
    script.push_back(snap_at(after(script) + 100, "error"));
    script.push_back(key_at(after(script) + 600, 'q'));
    script.push_back(snap_at(after(script) + 700, "dismissed"));
    // Made before run, although it stands below the script: building the script executes nothing.
    // The inner folder keeps this one from being empty, so neither a rename onto it nor a plain
    // remove can make it vanish, and its survival is checked below.
    fs::create_directory(korvalen() + "/DUNE.KVP");  // a directory where the profile should go
    fs::create_directory(korvalen() + "/DUNE.KVP/keep");
    memory_run r = run(script);
    const screen_snapshot& error = shot(r, "error");
    EXPECT_EQ(error.text(25, 1, 32), "ERROR: Cannot open output file !");
    // The message has two colours: "ERROR:" in red, and from column 8 on, where "Cannot" starts,
    // black.
    EXPECT_EQ(error.attr_at(1, 25), red_on_light_grey);
    EXPECT_EQ(error.attr_at(8, 25), black_on_light_grey);
    EXPECT_EQ(shot(r, "dismissed").text(25, 1, 9), " F2 Save ");
    EXPECT_TRUE(fs::is_directory(korvalen() + "/DUNE.KVP/keep"));
    int entries = 0;
    // The iterator does not go into folders, so "keep" is not counted and the one entry is the
    // DUNE.KVP folder itself.
    for (const auto& e : fs::directory_iterator(korvalen())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST_F(profiles, an_empty_save_name_is_refused) {
    auto script = class_script(10, "+", "dune");
    script.push_back(ext_at(after(script), scan_f2));
    // Takes away the four letters of the offered name DUNE, so Enter accepts an empty field.
    for (int k = 0; k < 4; ++k) script.push_back(key_at(after(script), key_backspace));
    script.push_back(key_at(after(script), key_enter));
    script.push_back(snap_at(after(script) + 100, "error"));
    memory_run r = run(script);
    EXPECT_EQ(shot(r, "error").text(25, 1, 32), "ERROR: Cannot open output file !");
    // The flag is not the same as an empty class name. Here the class is called Dune and the flag
    // is still 1, while loading an empty file gives an empty name and the flag 0.
    EXPECT_EQ(current_class.class_unnamed, 1);
    // An empty name with the extension added would make ".KVP", a hidden file that the Open
    // dialog's list leaves out.
    EXPECT_FALSE(fs::exists(korvalen() + "/.KVP"));
}

// Holds only if the old file is left alone until the new one has been written completely. Opening
// DUNE.KVP itself for writing would cut it to nothing before the failure shows.
TEST_F(profiles, a_failed_write_keeps_the_earlier_profile_whole) {
    write("DUNE.KVP", "Dune of old\r\nAEFWC\r\n");
    auto script = class_script(10, "+", "dune");
    script.push_back(ext_at(after(script), scan_f2));
    script.push_back(key_at(after(script), key_enter));
    script.push_back(snap_at(after(script) + 100, "error"));
    // Files may grow to 4 bytes only while the program runs: every profile write fails.
    memory_run r = run_with_file_size_limit(installation.root, script, 4);
    EXPECT_EQ(shot(r, "error").text(25, 1, 32), "ERROR: Cannot open output file !");
    EXPECT_EQ(file_bytes(korvalen() + "/DUNE.KVP"), "Dune of old\r\nAEFWC\r\n");
}

// Opens the first entry of the list (F3, Enter) and snapshots the sphere window.
std::vector<memory_event> open_first() { return {ext_at(10, scan_f3), key_at(100, key_enter), snap_at(200, "loaded")}; }

// Fixes how forgiving the loader is: CR LF or LF alone, a missing last line end, a missing code
// line and an empty file all load without an error. A name takes at most 254 characters. The rest
// of an overlong first line is then read as the code: of 300 characters, 46 are left over, and the
// real second line is not used.
TEST_F(profiles, load_round_trip_and_hand_made_files) {
    struct {
        const char* name;
        std::string bytes;
        std::string class_name, code;
    } cases[] = {
        {"as saved", "Sand caller\r\nAf\r\n", "Sand caller", "Af"},
        {"no final line end", "Dune\r\nEw", "Dune", "Ew"},
        {"line feeds alone", "Dune\nE\n", "Dune", "E"},
        {"one line only", "Lonely\r\n", "Lonely", ""},
        {"an empty file", "", "", ""},
        {"stray letters kept", "X\r\nwAx\r\n", "X", "wAx"},
        {"a 254-character name", std::string(254, 'n') + "\r\nAf\r\n", std::string(254, 'n'), "Af"},
        {"a 255-character first line", std::string(255, 'n') + "\r\nAf\r\n", std::string(254, 'n'), "n"},
        {"a 300-character first line", std::string(300, 'n') + "\r\nA\r\n", std::string(254, 'n'),
         std::string(46, 'n')},
    };
    for (const auto& c : cases) {
        write("ONE.KVP", c.bytes);
        // A name that no case expects, so a load that left the old name in place would show. This
        // matters most for the empty file, where the expected name is empty.
        current_class.class_name = "previous";
        memory_run r = run(open_first());
        EXPECT_EQ(current_class.class_name, c.class_name) << c.name;
        EXPECT_EQ(current_class.sphere_code, c.code) << c.name;
        EXPECT_EQ(current_class.class_unnamed, 0) << c.name;
        const screen_snapshot& s = shot(r, "loaded");
        EXPECT_TRUE(sphere_window_open(s)) << c.name;
        // The name field is columns 53 to 72, 20 characters. "Dune" is compared over 53 to 56 and
        // a 254-character name over its first 20. An empty name gives the range 53 to 52, which is
        // empty, as is the expected text.
        EXPECT_EQ(s.text(12, 53, 52 + static_cast<int>(std::min<size_t>(c.class_name.size(), 20))),
                  c.class_name.substr(0, 20))
            << c.name;
        EXPECT_EQ(s.char_at(73, 12), ' ') << c.name << ": a long name never runs past the field";
        EXPECT_FALSE(file_menu_open(s)) << c.name;
        std::string name, code;
        // The same bytes go through the reader that works from memory, and both ways must agree on
        // name and code, the cut at 254 included.
        read_profile_bytes(c.bytes, name, code);
        EXPECT_EQ(name, c.class_name) << c.name << ", read from memory";
        EXPECT_EQ(code, c.code) << c.name << ", read from memory";
    }
}

// Loading keeps the code "wAx" as it stands, while the screen shows only what it means: the first
// sphere raised on row 6, the fourth lowered on row 9. Entering and leaving the editor, with no
// change made, writes it again in sphere order and drops the letter that belongs to no sphere,
// giving "Aw".
TEST_F(profiles, a_loaded_code_is_shown_and_normalised_by_the_next_edit) {
    write("ONE.KVP", "Odd\r\nwAx\r\n");
    auto script = open_first();
    script.push_back(ext_at(300, scan_alt_e));
    script.push_back(key_at(400, key_esc));
    memory_run r = run(script);
    const screen_snapshot& s = shot(r, "loaded");
    EXPECT_EQ(s.char_at(37, 6), '+');
    EXPECT_EQ(s.char_at(37, 9), '-');
    EXPECT_EQ(current_class.sphere_code, "Aw");
}

TEST_F(profiles, save_then_open_gives_the_same_profile_back) {
    auto script = class_script(10, "+vv-v-", "kor of the deep");
    script.push_back(ext_at(after(script), scan_f2));
    script.push_back(key_at(after(script), key_enter));
    long at = after(script) + 100;
    script.push_back(ext_at(at, scan_alt_f));
    // New empties the class between saving and opening, so the name and code checked at the end
    // can only come from the file.
    script.push_back(key_at(at + 50, 'n'));
    script.push_back(ext_at(at + 100, scan_f3));
    // The blank chooses the highlighted entry just as Enter does in the other tests. The saved
    // profile is the only entry, so it is highlighted from the start.
    script.push_back(key_at(at + 200, ' '));
    run(script);
    EXPECT_EQ(current_class.class_name, "Kor of the deep");
    EXPECT_EQ(current_class.sphere_code, "Afw");
    // "Kor of the deep" gives KOR_OF_T: the cut at eight characters comes in the middle of the
    // third word, and the whole name survives only inside the file.
    EXPECT_EQ(file_bytes(korvalen() + "/KOR_OF_T.KVP"), "Kor of the deep\r\nAfw\r\n");
}

TEST_F(profiles, a_file_that_disappears_before_it_is_opened) {
    write("GONE.KVP", "Gone\r\nA\r\n");
    std::vector<memory_event> script = {ext_at(10, scan_f3), snap_at(50, "list")};
    // A first run shows that the list says GONE while the profile is there. After the rename the
    // list still says GONE, so the next run can choose an entry for which no KVP file exists.
    memory_run first = run(script);
    ASSERT_EQ(shot(first, "list").text(15, 4, 7), "GONE");
    // The picker lists names without extension and asks for ".KVP": a file of another type with
    // no profile beside it cannot be opened.
    fs::rename(korvalen() + "/GONE.KVP", korvalen() + "/GONE.TXT");
    script = {ext_at(10, scan_f3), key_at(100, key_enter), snap_at(700, "error")};
    add_click(script, 800, 30, 10, 2);  // a right click does not dismiss the message
    script.push_back(snap_at(900, "still"));
    add_click(script, 1000, 30, 10, 1);
    script.push_back(snap_at(1100, "dismissed"));
    memory_run r = run(script);
    EXPECT_EQ(shot(r, "error").text(25, 1, 31), "ERROR: Cannot open input file !");
    EXPECT_EQ(shot(r, "still").text(25, 1, 31), "ERROR: Cannot open input file !");
    EXPECT_EQ(shot(r, "dismissed").text(25, 1, 9), " F2 Save ");
    // A failed load must not pass for a loaded profile: the flag would be 0 after a successful
    // one.
    EXPECT_EQ(current_class.class_unnamed, 1);
}

// The "No file." message stands in the first row of the list, in plain colours and without the
// highlight, so there is nothing to choose. A right click changes nothing, while a key closes the
// dialog together with the File menu under it.
TEST_F(profiles, no_file_in_an_empty_profile_directory) {
    std::vector<memory_event> script = {ext_at(10, scan_f3), snap_at(100, "empty")};
    add_click(script, 200, 40, 15, 2);  // not the left button: the dialog stays
    script.push_back(snap_at(300, "still"));
    script.push_back(ext_at(400, scan_home));  // any key, both bytes read
    script.push_back(snap_at(500, "closed"));
    memory_run r = run(script);
    const screen_snapshot& s = shot(r, "empty");
    EXPECT_TRUE(open_dialog_open(s));
    EXPECT_EQ(s.text(15, 4, 11), "No file.");
    EXPECT_EQ(s.attr_at(4, 15), black_on_light_grey);
    EXPECT_TRUE(open_dialog_open(shot(r, "still")));
    EXPECT_TRUE(open_dialog_closed(shot(r, "closed")));
    EXPECT_FALSE(file_menu_open(shot(r, "closed")));
}

TEST_F(profiles, open_dialog_layout) {
    // An empty file will do, because the list needs only names and opens nothing until an entry is
    // chosen.
    write("B.KVP", "");
    memory_run r = run({ext_at(10, scan_f3), snap_at(100, "dialog")});
    const screen_snapshot& s = shot(r, "dialog");
    EXPECT_EQ(s.text(10, 2, 19), "Current directory:");
    EXPECT_EQ(s.attr_at(2, 10), yellow_on_blue);
    for (int c = 2; c <= 24; ++c) EXPECT_EQ(background_of(s.attr_at(c, 11)), colour_cyan) << c;
    EXPECT_EQ(s.text(13, 2, 14), "File to open:");
    // Column 20 is the scroll bar: arrows at rows 15 and 20, the ends of the six list rows, and
    // the shaded bar on the four rows between them.
    EXPECT_EQ(s.char_at(20, 15), cp437_arrow_up);
    for (int row = 16; row <= 19; ++row) EXPECT_EQ(s.char_at(20, row), cp437_medium_shade);
    EXPECT_EQ(s.char_at(20, 20), cp437_arrow_down);
    EXPECT_EQ(s.attr_at(20, 17), attribute_of(colour_cyan, colour_blue));
    EXPECT_EQ(s.text(15, 4, 15), "B           ");
    // The highlight covers all twelve columns of the list box, even though the name fills only the
    // first.
    for (int c = 4; c <= 15; ++c) EXPECT_EQ(s.attr_at(c, 15), white_on_green) << c;
    EXPECT_EQ(s.attr_at(4, 16), black_on_light_grey);
    EXPECT_TRUE(file_menu_open(s)) << "the dialog stands over the open File menu";
}

// Hands the path to the function below, which is passed to the runner as a plain function and so
// takes no arguments.
std::string shown_dir;
void run_show_current_directory() {
    platform_start();
    reset_shell_state();
    // The window's left, top, right and bottom are 2, 10, 24 and 21, which makes it 23 columns
    // wide, and the path goes on its second row, screen row 11. With wrapping off, text that
    // reaches the window's edge does not go on to the next row.
    console_set_line_wrap(0);
    profile_folder.profile_dir = shown_dir;
    console_window(2, 10, 24, 21);
    show_current_directory();
}

// Up to 20 characters are shown whole. A longer path becomes "..." and its last 19, 22 characters
// in all, so the end, which tells folders apart, stays readable. The cut ignores folder borders:
// "/abcdefghij/KORVALEN/" loses its slash and its "a".
TEST(picker, directory_path_shown_whole_or_by_its_end) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/KORVALEN/", "/a/KORVALEN/"},
        {"/abcdefgh/KORVALEN/", "/abcdefgh/KORVALEN/"},
        {"/abcdefghi/KORVALEN/", "/abcdefghi/KORVALEN/"},     // 20 characters: whole
        {"/abcdefghij/KORVALEN/", "...bcdefghij/KORVALEN/"},  // 21: "..." and the last 19
        {"/home/player/games/kvpriest/KORVALEN/", ".../kvpriest/KORVALEN/"},
    };
    for (const auto& c : cases) {
        shown_dir = c.first;
        memory_run r = memory_run_program(run_show_current_directory, {});
        const screen_snapshot& s = shot(r, "end");
        // The path starts at column 2, so one of n characters ends at column n + 1: 20 characters
        // fill columns 2 to 21.
        EXPECT_EQ(s.text(11, 2, 1 + static_cast<int>(c.second.size())), c.second) << c.first;
        EXPECT_EQ(s.attr_at(2, 11), black_on_cyan);
    }
}

// The name is cut at the first dot, not the last, so ARCHIVE.OLD.KVP shows as ARCHIVE. Entries
// passed with 16 are put in angle brackets as folders, and ".." is kept whole although it begins
// with a dot. Length is not limited here; the list does that when it draws.
TEST(picker, display_names) {
    EXPECT_EQ(display_name("SAND_CAL.KVP", 0), "SAND_CAL");
    EXPECT_EQ(display_name("README", 0), "README");
    EXPECT_EQ(display_name("ARCHIVE.OLD.KVP", 0), "ARCHIVE");
    EXPECT_EQ(display_name("OLD", 16), "<OLD>");
    EXPECT_EQ(display_name("..", 16), "<..>");
    EXPECT_EQ(display_name("a.very.long.directory", 16), "<a>");
    EXPECT_EQ(display_name("a_profile_name_longer_than_twelve.KVP", 0), "a_profile_name_longer_than_twelve");
}

// The list's state as the screen shows it: the name on the first list row and the row of the
// highlight.
struct list_view {
    std::string first;
    // Counts from 0 to 5 for screen rows 15 to 20; -1 means that no row is highlighted.
    int cursor_row;
};

list_view view_of(const screen_snapshot& s) {
    list_view v{"", -1};
    std::string row = s.text(15, 4, 15);
    // Cuts at the first blank, so it suits only names without one. A name that fills all twelve
    // columns has no blank, and substr then takes the whole row.
    v.first = row.substr(0, row.find(' '));
    for (int k = 0; k < 6; ++k)
        if (s.attr_at(4, 15 + k) == white_on_green) v.cursor_row = k;
    return v;
}

// The order is by character code of the name as displayed, brackets included: "9" comes before
// "<", that before the capitals, then "_", then small letters. Folders therefore stand between
// digits and letters instead of in a group at the top. b.KVP and B.KVP need a file system that
// tells case apart.
TEST_F(profiles, sort_order_of_the_list) {
    fs::create_directory(korvalen() + "/ZED");
    fs::create_directory(korvalen() + "/abc");
    for (const char* name : {"b.KVP", "B.KVP", "9LIVES.KVP", "_X.KVP", "A.TXT", "A.KVP"}) write(name, "");
    memory_run r = run({ext_at(10, scan_f3), snap_at(50, "list"), ext_at(60, scan_page_down), snap_at(100, "rest")});
    const screen_snapshot& s = shot(r, "list");
    std::vector<std::string> rows;
    for (int k = 0; k < 6; ++k) {
        std::string row = s.text(15 + k, 4, 15);
        rows.push_back(row.substr(0, row.find(' ')));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"9LIVES", "<ZED>", "<abc>", "A", "A", "B"}));
    const screen_snapshot& rest = shot(r, "rest");
    // There are eight entries for six rows. Page Down cannot move a full six, so it stops with the
    // third entry on top; the seventh and eighth, _X and b, then stand on rows 19 and 20.
    EXPECT_EQ(rest.text(19, 4, 5), "_X");
    EXPECT_EQ(rest.text(20, 4, 4), "b");
}

// The list takes what links lead to (a profile, a folder) and leaves out what cannot be opened;
// a folder of nothing else has no file to show.
TEST_F(profiles, links_and_entries_that_are_no_profile) {
    // Makes three entries that must not be listed: a link to a file that does not exist, a named
    // pipe, which would hold up a reader until something writes to it, and a hidden file, left out
    // although its content is a valid profile.
    auto unlisted = [this] {
        fs::create_symlink("NOWHERE.KVP", korvalen() + "/BROKEN.KVP");
        // ASSERT leaves only this lambda when it fails, not the test around it.
        ASSERT_EQ(mkfifo((korvalen() + "/PIPE.KVP").c_str(), 0600), 0);
        write(".HIDDEN.KVP", "Hidden\r\nA\r\n");
    };
    struct {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> rows;
    } cases[] = {
        {"nothing that opens", unlisted, {"No file.", "", "", "", "", ""}},
        {"links beside a profile",
         [&] {
             unlisted();
             write("DUNE.KVP", "Dune\r\nE\r\n");
             // A relative link target is looked up from the folder the link is in, so this leads
             // to the DUNE.KVP beside it.
             fs::create_symlink("DUNE.KVP", korvalen() + "/LINKED.KVP");
             fs::create_directory(korvalen() + "/SUB");
             fs::create_directory_symlink("SUB", korvalen() + "/LINKDIR");
         },
         {"<LINKDIR>", "<SUB>", "DUNE", "LINKED", "", ""}},
    };
    for (const auto& c : cases) {
        // Both cases create the same three entries, and creating a link or pipe under an existing
        // name fails, so the folder is emptied first. For a link, remove_all removes the link and
        // not what it leads to.
        for (const auto& e : fs::directory_iterator(korvalen())) fs::remove_all(e.path());
        c.make();
        memory_run r = run({ext_at(10, scan_f3), snap_at(50, "list")});
        std::vector<std::string> rows;
        for (int k = 0; k < 6; ++k) {
            std::string row = shot(r, "list").text(15 + k, 4, 15);
            // Only the end of the row is trimmed, because "No file." has a blank inside. The
            // length 2 is needed, since without it the string would stop at the NUL. In a row with
            // nothing to keep, find_last_not_of gives npos, and npos + 1 is 0, which yields an
            // empty string.
            rows.push_back(row.substr(0, row.find_last_not_of(std::string(" \0", 2)) + 1));  // blank or never written
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
    // The last folder's link to a profile, chosen, opens the profile it leads to.
    run({ext_at(10, scan_f3), ext_at(60, scan_end), key_at(80, key_enter)});
    EXPECT_EQ(current_class.class_name, "Dune");
    // The list gives back the link's own name, not that of the file it leads to.
    EXPECT_EQ(picked({ext_at(60, scan_end), key_at(80, key_enter)}), "LINKED.KVP");
}

TEST_F(profiles, long_names_show_twelve_characters_and_open_whole) {
    write("a_profile_name_longer_than_twelve.KVP", "Long\r\nE\r\n");
    memory_run r = run({ext_at(10, scan_f3), snap_at(50, "list"), key_at(100, key_enter)});
    // The box ends at column 15. Column 16 must stay blank, or the name was drawn without its
    // limit of twelve characters.
    EXPECT_EQ(shot(r, "list").char_at(16, 15), ' ') << "nothing written past the list box";
    EXPECT_EQ(shot(r, "list").text(15, 4, 15), "a_profile_na");
    EXPECT_EQ(current_class.class_name, "Long");
    // The shortened text is for display only: the choice is the full file name, without which the
    // profile could not be opened.
    EXPECT_EQ(picked({key_at(100, 13)}), "a_profile_name_longer_than_twelve.KVP");
}

// One row of the key table: how many entries the folder has, the keys sent, and where the list
// must then stand.
struct key_case {
    int count;
    std::vector<int> scans;
    int first_index;  // entry on the first row (names are E01, E02, ...)
    int cursor_row;
};

// The highlight moves within the six rows first, and the list scrolls only when it is at an edge.
// Page keys move the list by six and keep the highlighted row. Page Down stops at the last full
// page: with 20 entries the top goes from 1 to 7, 13 and 15. Page Up with fewer than six entries
// above goes to the very first: after six Downs the top is E02 with row 5 lit, and Page Up gives
// E01 with row 0.
TEST_F(profiles, list_keys) {
    const key_case cases[] = {
        {1, {}, 1, 0},
        {1, {scan_down}, 1, 0},
        {1, {scan_page_down}, 1, 0},
        {1, {scan_end}, 1, 0},
        {1, {scan_up}, 1, 0},
        {6, {scan_page_down}, 1, 0},
        {6, {scan_end}, 1, 5},
        {6, {scan_end, scan_up}, 1, 4},
        {6, {scan_down, scan_down, scan_down, scan_down, scan_down, scan_down}, 1, 5},
        {7, {scan_end}, 2, 5},
        {7, {scan_down, scan_down, scan_down, scan_down, scan_down, scan_down}, 2, 5},
        {7, {scan_down, scan_down, scan_down, scan_down, scan_down, scan_down, scan_down}, 2, 5},
        {7, {scan_page_down}, 2, 0},
        {7, {scan_end, scan_home}, 1, 0},
        {7, {scan_end, scan_page_up}, 1, 0},
        {20, {scan_page_down}, 7, 0},
        {20, {scan_page_down, scan_page_down}, 13, 0},
        {20, {scan_page_down, scan_page_down, scan_page_down}, 15, 0},
        {20, {scan_down, scan_down, scan_page_down}, 7, 2},
        {20, {scan_end, scan_up, scan_up, scan_up, scan_up, scan_up, scan_up}, 14, 0},
        {20, {scan_page_down, scan_page_down, scan_page_up}, 7, 0},
        {20, {scan_page_down, scan_down, scan_page_up}, 1, 1},
        {20, {scan_down, scan_down, scan_down, scan_down, scan_down, scan_down, scan_page_up}, 1, 0},
        {20, {scan_end}, 15, 5},
        {20, {scan_end, scan_page_up}, 9, 5},
        {20, {scan_f1, scan_alt_e, scan_insert}, 1, 0},
    };
    for (const key_case& c : cases) {
        for (const auto& e : fs::directory_iterator(korvalen())) fs::remove_all(e.path());
        for (int i = 1; i <= c.count; ++i) {
            char name[32];  // room for any int, as newer compilers check
            // Two digits with a leading zero make the order by character the same as the order by
            // number; without it E10 would come before E2.
            snprintf(name, sizeof name, "E%02d.KVP", i);
            write(name, "");
        }
        std::vector<memory_event> script = {ext_at(10, scan_f3)};
        long at = 50;
        // Each key follows 10 after the one before, starting at 60. The snapshot comes 50 after
        // the last key, or at 100 when the case has none.
        for (int scan : c.scans) script.push_back(ext_at(at += 10, scan));
        script.push_back(snap_at(at + 50, "list"));
        memory_run r = run(script);
        list_view v = view_of(shot(r, "list"));
        char first[8];
        snprintf(first, sizeof first, "E%02d", c.first_index);
        EXPECT_EQ(v.first, first) << c.count << " entries, " << c.scans.size() << " keys";
        EXPECT_EQ(v.cursor_row, c.cursor_row) << c.count << " entries, " << c.scans.size() << " keys";
        EXPECT_TRUE(open_dialog_open(shot(r, "list"))) << "no key of these chooses or cancels";
    }
}

// List rows are 15 to 20 and react from column 2 to 18; column 19 does nothing and column 20 is
// the scroll bar. A left press on another row only moves the highlight there, and a press on the
// highlighted row chooses it. Presses elsewhere in the working area close the dialog, but those on
// the menu bar and the key bar are ignored.
TEST_F(profiles, list_clicks) {
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        snprintf(name, sizeof name, "E%02d.KVP", i);
        // Each file holds a class name with its own number, so the loaded name tells which entry
        // was really opened.
        write(name, std::string("Class ") + std::to_string(i) + "\r\nA\r\n");
    }
    struct {
        const char* name;
        std::vector<memory_event> clicks;
        // Decides which expectations count: with the dialog open the list position is compared,
        // and with it closed the class name, where an empty one means cancelled. That empty name
        // also relies on each run starting without the class an earlier case loaded.
        bool dialog_open;
        const char* first;
        int cursor_row;
        const char* loaded;
    } cases[] = {
        {"row three selects", {mouse_at(100, 1, 6, 17), mouse_at(100, 0, 6, 17)}, true, "E01", 2, ""},
        {"a second press on it chooses",
         {mouse_at(100, 1, 6, 17), mouse_at(100, 0, 6, 17), mouse_at(200, 1, 18, 17), mouse_at(200, 0, 18, 17)},
         false,
         "",
         0,
         "Class 3"},
        {"the cursor row chooses", {mouse_at(100, 1, 2, 15), mouse_at(100, 0, 2, 15)}, false, "", 0, "Class 1"},
        {"right button on a row", {mouse_at(100, 2, 6, 17), mouse_at(100, 0, 6, 17)}, true, "E01", 0, ""},
        {"column 19 of a row", {mouse_at(100, 1, 19, 17), mouse_at(100, 0, 19, 17)}, true, "E01", 0, ""},
        {"the label row", {mouse_at(100, 1, 5, 13), mouse_at(100, 0, 5, 13)}, true, "E01", 0, ""},
        {"row 21", {mouse_at(100, 1, 5, 21), mouse_at(100, 0, 5, 21)}, true, "E01", 0, ""},
        {"column 21", {mouse_at(100, 1, 21, 16), mouse_at(100, 0, 21, 16)}, true, "E01", 0, ""},
        {"down arrow", {mouse_at(100, 1, 20, 20), mouse_at(100, 0, 20, 20)}, true, "E01", 1, ""},
        {"bottom of the bar", {mouse_at(100, 1, 20, 19), mouse_at(100, 0, 20, 19)}, true, "E07", 0, ""},
        {"middle of the bar", {mouse_at(100, 1, 20, 17), mouse_at(100, 0, 20, 17)}, true, "E01", 0, ""},
        {"bar with the right button", {mouse_at(100, 2, 20, 19), mouse_at(100, 0, 20, 19)}, true, "E01", 0, ""},
        {"column 20 above the list", {mouse_at(100, 1, 20, 3), mouse_at(100, 0, 20, 3)}, true, "E01", 0, ""},
        {"down arrow held", {mouse_at(100, 1, 20, 20), mouse_at(455, 0, 20, 20)}, true, "E01", 4, ""},
        {"the frame cancels", {mouse_at(100, 1, 1, 15), mouse_at(100, 0, 1, 15)}, false, "", 0, ""},
        {"the desktop cancels, any button", {mouse_at(100, 4, 60, 15), mouse_at(100, 0, 60, 15)}, false, "", 0, ""},
        {"the dialog's top rows cancel", {mouse_at(100, 1, 5, 10), mouse_at(100, 0, 5, 10)}, false, "", 0, ""},
        {"the key bar does nothing", {mouse_at(100, 1, 5, 25), mouse_at(100, 0, 5, 25)}, true, "E01", 0, ""},
        {"the menu bar does nothing", {mouse_at(100, 1, 5, 1), mouse_at(100, 0, 5, 1)}, true, "E01", 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<memory_event> script = {ext_at(10, scan_f3)};
        script.insert(script.end(), c.clicks.begin(), c.clicks.end());
        // Counted from the last event, so that in the case of the held arrow the snapshot comes
        // after the button is let go. A short click on the arrow moves one row; holding it from
        // 100 to 455 moves four, so the press repeats.
        script.push_back(snap_at(c.clicks.back().at + 100, "after"));
        memory_run r = run(script);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_EQ(open_dialog_open(s), c.dialog_open) << c.name;
        if (c.dialog_open) {
            list_view v = view_of(s);
            EXPECT_EQ(v.first, c.first) << c.name;
            EXPECT_EQ(v.cursor_row, c.cursor_row) << c.name;
        } else {
            EXPECT_EQ(current_class.class_name, c.loaded) << c.name;
            EXPECT_FALSE(file_menu_open(s)) << c.name;
        }
    }
}

// Choosing a folder enters it and runs Open again from the File menu, which stays open throughout.
// Each list starts on its first entry. Below KORVALEN that is "<..>", so going deeper takes a Down
// first, while going back up takes Enter alone.
TEST_F(profiles, walking_down_and_back_up) {
    fs::create_directories(korvalen() + "/DEEP/DEEPER");
    write("DEEP/DEEPER/LOW.KVP", "Low\r\nc\r\n");
    std::vector<memory_event> script = {ext_at(10, scan_f3),   snap_at(50, "top"),     key_at(100, key_enter),
                                        snap_at(150, "deep"),  ext_at(160, scan_down), key_at(200, key_enter),
                                        snap_at(250, "deeper")};
    memory_run r = run(script);
    // The program keeps its folder as a resolved path, so the expected one has to be resolved too;
    // a temporary folder reached through a link would otherwise not compare equal.
    std::string root = fs::canonical(installation.root).string();
    EXPECT_EQ(shot(r, "top").text(15, 4, 9), "<DEEP>");
    EXPECT_EQ(shot(r, "deep").text(15, 4, 7), "<..>");
    EXPECT_EQ(shot(r, "deep").text(16, 4, 11), "<DEEPER>");
    EXPECT_TRUE(file_menu_open(shot(r, "deeper"))) << "the File menu stays and runs Open again";
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/DEEP/DEEPER/");
    // Counts the folders entered below KORVALEN. At 0 the list offers no parent entry, which keeps
    // the walk from going above KORVALEN.
    EXPECT_EQ(profile_folder.profile_dir_depth, 2);
    EXPECT_EQ(shot(r, "deeper").text(16, 4, 6), "LOW");

    script.push_back(key_at(300, key_enter));  // the parent entry
    script.push_back(snap_at(350, "back"));
    script.push_back(key_at(400, key_enter));  // and once more
    script.push_back(snap_at(450, "top again"));
    script.push_back(key_at(500, key_esc));
    script.push_back(snap_at(550, "closed"));
    // The longer script replays the whole walk from the top, so this run does not depend on where
    // the first one ended.
    r = run(script);
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/");
    EXPECT_EQ(profile_folder.profile_dir_depth, 0);
    EXPECT_EQ(shot(r, "top again").text(15, 4, 9), "<DEEP>") << "no parent entry at the top";
    EXPECT_TRUE(open_dialog_closed(shot(r, "closed")));
    EXPECT_FALSE(file_menu_open(shot(r, "closed")));
}

// The folder entered is deleted, or made unlistable, from elsewhere: the next Open lists the
// nearest folder above it that still exists, and a Save goes there.
TEST_F(profiles, a_folder_that_went_away_gives_way_to_the_nearest_one_left) {
    struct {
        const char* name;
        // Called in the middle of the run, through action_at at time 400, when the program has
        // already entered DEEPER and closed the dialog. It therefore still holds a folder that is
        // no longer there or can no longer be listed.
        std::function<void(const std::string& korvalen)> away;
        const char* folder_left;  // below KORVALEN
        int depth;
    } cases[] = {
        {"deleted", [](const std::string& k) { fs::remove_all(k + "/DEEP/DEEPER"); }, "DEEP/", 1},
        {"both deleted", [](const std::string& k) { fs::remove_all(k + "/DEEP"); }, "", 0},
        {"unlistable", [](const std::string& k) { chmod((k + "/DEEP/DEEPER").c_str(), 0); }, "DEEP/", 1},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "unlistable" && geteuid() == 0) continue;  // root lists it all the same
        // Each case starts from the full tree again, because the case before may have removed part
        // or all of DEEP.
        fs::remove_all(korvalen());
        fs::create_directories(korvalen() + "/DEEP/DEEPER");
        write("TOP.KVP", "Top\r\nA\r\n");
        std::vector<memory_event> script = {
            ext_at(10, scan_f3),    key_at(100, key_enter), ext_at(160, scan_down),
            key_at(200, key_enter), key_at(300, key_esc),   action_at(400, [&] { c.away(korvalen()); }),
            ext_at(500, scan_f3),   snap_at(600, "after"),  key_at(700, key_esc)};
        auto edit = class_script(800, "+", "dune");
        script.insert(script.end(), edit.begin(), edit.end());
        script.push_back(ext_at(after(script), scan_f2));
        script.push_back(key_at(after(script), key_enter));
        memory_run r = run(script);
        std::string root = fs::canonical(installation.root).string();
        EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/" + c.folder_left) << c.name;
        EXPECT_EQ(profile_folder.profile_dir_depth, c.depth) << c.name;
        EXPECT_TRUE(open_dialog_open(shot(r, "after"))) << c.name;
        // In DEEP the first entry is the parent. In KORVALEN, with DEEP gone, it is the one
        // profile TOP. The last column changes with the text expected, four characters or three.
        EXPECT_EQ(shot(r, "after").text(15, 4, c.depth ? 7 : 6), c.depth ? "<..>" : "TOP") << c.name;
        // The Save must land in the folder that Open fell back to. Had the program kept the old
        // path, the file could not have been written at all.
        EXPECT_TRUE(fs::exists(korvalen() + "/" + c.folder_left + "DUNE.KVP")) << c.name;
        // Gives the rights back so that the folder can be cleared afterwards. In the cases that
        // deleted DEEPER the call fails, and its result is not used.
        chmod((korvalen() + "/DEEP/DEEPER").c_str(), 0755);
    }
}

TEST_F(profiles, a_saved_profile_goes_to_the_directory_last_entered) {
    fs::create_directory(korvalen() + "/SUB");
    // The first Enter goes into SUB and Esc then closes the list shown there. Cancelling does not
    // undo the step into the folder, so the later save goes to SUB.
    std::vector<memory_event> script = {ext_at(10, scan_f3), key_at(100, key_enter), key_at(200, key_esc)};
    auto edit = class_script(300, "+", "dune");
    script.insert(script.end(), edit.begin(), edit.end());
    script.push_back(ext_at(after(script), scan_f2));
    script.push_back(key_at(after(script), key_enter));
    run(script);
    EXPECT_TRUE(fs::exists(korvalen() + "/SUB/DUNE.KVP"));
}

TEST_F(profiles, a_directory_that_cannot_be_entered_leaves_the_profile_directory) {
    fs::create_directory(korvalen() + "/OLD.DIR");  // listed as <OLD>, which does not exist
    std::vector<memory_event> script = {ext_at(10, scan_f3), key_at(100, key_enter), snap_at(200, "again"),
                                        key_at(300, key_esc)};
    memory_run r = run(script);
    std::string root = fs::canonical(installation.root).string();
    // The step into the folder has to succeed before the path and depth change. If they changed
    // first, the next list and the next save would be aimed at a folder that does not exist.
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/");
    EXPECT_EQ(profile_folder.profile_dir_depth, 0);
    EXPECT_EQ(shot(r, "again").text(15, 4, 8), "<OLD>");
}

}  // namespace

namespace {

// A profile named on the command line: the program starts with it loaded, the screen as Open
// leaves it after loading the same file; Open and Save start in its folder when it lies in
// KORVALEN or below, else in KORVALEN.
TEST_F(profiles, a_profile_named_at_start_is_loaded_as_open_loads_it) {
    write("SAND_CAL.KVP", "Sand Caller\r\nEf\r\n");
    // The picture to compare with has to be taken before DEEP exists. "<DEEP>" sorts before
    // SAND_CAL, so the Enter in open_first would otherwise go into the folder instead of loading
    // the profile.
    memory_run opened = run(open_first());
    std::string root = fs::canonical(installation.root).string();
    fs::create_directories(korvalen() + "/DEEP");
    write("DEEP/SAND_CAL.KVP", "Sand Caller\r\nEf\r\n");
    std::string elsewhere = installation.root + "/ELSEWHERE";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/SAND_CAL.KVP", std::ios::binary) << "Sand Caller\r\nEf\r\n";
    struct {
        std::string file;
        std::string folder;
        int depth;
    } cases[] = {
        {korvalen() + "/SAND_CAL.KVP", root + "/KORVALEN/", 0},
        {korvalen() + "/DEEP/SAND_CAL.KVP", root + "/KORVALEN/DEEP/", 1},
        {elsewhere + "/SAND_CAL.KVP", root + "/KORVALEN/", 0},
    };
    for (const auto& c : cases) {
        // Fills in what the program looks at when it starts: that a file was named, its resolved
        // path and its content already read. The path is what decides the starting folder.
        starting_profile.given = true;
        starting_profile.real_path = fs::canonical(c.file).string();
        read_profile_file(c.file, starting_profile.class_name, starting_profile.sphere_code);
        memory_run r = run({snap_at(50, "started"), ext_at(100, scan_f3), snap_at(200, "open")});
        // Cleared right after the run and before any check, since this global outlives the test
        // and would make later runs start with a profile loaded.
        starting_profile = start_profile();
        EXPECT_EQ(current_class.class_name, "Sand Caller") << c.file;
        EXPECT_EQ(current_class.sphere_code, "Ef") << c.file;
        EXPECT_FALSE(current_class.class_unnamed) << c.file;
        // Between the menu bar and the bottom line, which the File menu lit and put back.
        const std::vector<int>& started = shot(r, "started").cells;
        const std::vector<int>& loaded = shot(opened, "loaded").cells;
        // Leaves out the first and the last 80 cells, rows 1 and 25, and compares rows 2 to 24.
        // With three iterators std::equal does not check the second range's length; both are full
        // screens of equal size.
        EXPECT_TRUE(std::equal(started.begin() + screen_columns, started.end() - screen_columns,
                               loaded.begin() + screen_columns))
            << c.file;
        // The label takes columns 36 to 52, so the name begins at 53, the same column as in the
        // other tests. The capital C inside the name stays as it is in the file.
        EXPECT_EQ(shot(r, "started").text(12, 36, 63), "Character Class: Sand Caller");
        EXPECT_EQ(profile_folder.profile_dir, c.folder) << c.file;
        EXPECT_EQ(profile_folder.profile_dir_depth, c.depth) << c.file;
        // Only four characters are compared, so "<DEE" stands for the DEEP folder, the first entry
        // in KORVALEN. The file from ELSEWHERE gives the same list, since it lies outside
        // KORVALEN.
        EXPECT_EQ(shot(r, "open").text(15, 4, 7), c.depth ? "<..>" : "<DEE") << c.file;
    }
}

}  // namespace
