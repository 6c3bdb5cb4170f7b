// SPDX-License-Identifier: MIT
// The whole program on the memory backend: start-up, the desktop, the main loop's keys and
// clicks, the Info box and the Type menu.
#include "app/shell.h"

#include "app/index_output_command.h"
#include "app/profile_dialogs.h"
#include "harness.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/frame.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The desktop exactly as start-up paints it.
void expect_desktop(const screen_snapshot& s) {
    // Column c shows bar[c - 1], so the titles start at columns 4, 11, 18, 26 and 33. The string
    // ends at column 36, and the rest of the row must be blank.
    const std::string bar = "   Info   File   Print   Edit   Type";
    for (int c = 1; c <= 80; ++c) {
        // Blanks may be code 0: the closing cell of a label, such as a menu title written again.
        int expected = c <= static_cast<int>(bar.size()) ? static_cast<unsigned char>(bar[c - 1]) : ' ';
        int seen = s.char_at(c, 1) == 0 ? ' ' : s.char_at(c, 1);
        // A failed ASSERT returns from this helper only. The calling test goes on, so one wrong
        // cell ends the scan instead of reporting hundreds.
        ASSERT_EQ(seen, expected) << describe_cell(s, c, 1);
        ASSERT_EQ(background_of(s.attr_at(c, 1)), colour_light_grey) << describe_cell(s, c, 1);
    }
    // These are the first letters of the five titles, painted red. The next line takes the second
    // letter of each title and the blank at column 1, which must be black.
    for (int c : {4, 11, 18, 26, 33}) EXPECT_EQ(s.attr_at(c, 1), red_on_light_grey) << describe_cell(s, c, 1);
    for (int c : {5, 12, 19, 27, 34, 1}) EXPECT_EQ(s.attr_at(c, 1), black_on_light_grey) << describe_cell(s, c, 1);
    // Rows 2 to 24 lie between the menu bar and the key bar. A window that was not fully taken
    // down shows up here as a cell without the desktop pattern or colour.
    for (int r = 2; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_TRUE(desktop_shows_at(s, c, r)) << describe_cell(s, c, r);
            ASSERT_EQ(s.attr_at(c, r), blue_on_light_grey) << describe_cell(s, c, r);
        }
    // The text fills columns 1 to 33: F2 at 2 and 3, F3 at 13 and 14, Alt-X at 24 to 28. Those
    // nine key-name cells are the ones checked for red below.
    const std::string keys = " F2 Save    F3 Open    Alt-X Quit";
    EXPECT_EQ(s.text(25, 1, 33), keys);
    for (int c = 34; c <= 80; ++c) {
        EXPECT_TRUE(s.char_at(c, 25) == ' ' || s.char_at(c, 25) == 0) << describe_cell(s, c, 25);
        EXPECT_EQ(background_of(s.attr_at(c, 25)), colour_light_grey) << describe_cell(s, c, 25);
    }
    for (int c : {2, 3, 13, 14, 24, 25, 26, 27, 28})
        EXPECT_EQ(s.attr_at(c, 25), red_on_light_grey) << describe_cell(s, c, 25);
    for (int c : {1, 4, 9, 12, 15, 29, 33}) EXPECT_EQ(s.attr_at(c, 25), black_on_light_grey) << describe_cell(s, c, 25);
    // Shape 0 goes with the desktop; the sphere editor switches to shape 1 while it runs and must
    // set 0 again on leaving.
    EXPECT_EQ(s.cursor_shape, 0);
}

// Inside this namespace the fixture's name hides the program's global object of the same name, so
// the tests write ::shell when they mean the program's state.
class shell : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files written by one test are not seen by
    // the next. Several runs inside one test do share this directory.
    temp_installation installation;
    memory_run run(const std::vector<memory_event>& script, bool mouse = true) {
        return run_in(installation.root, script, mouse);
    }
};

TEST_F(shell, desktop_cell_by_cell) {
    memory_run r = run({snap_at(100, "desktop")});
    // The script simply runs out here. The run then ends without the program having exited, which
    // is how a test tells a program still waiting for input from one that quit.
    EXPECT_FALSE(r.exited);
    expect_desktop(shot(r, "desktop"));
    // The depth is 0 with nothing open and 1 with one menu open, so a value above 0 on the bare
    // desktop means that a window was not taken off.
    EXPECT_EQ(screen_state.screen_depth, 0);
    EXPECT_EQ(pointer.mouse_present, 1);
    EXPECT_EQ(mouse_visibility_counter(), 0) << "pointer shown while waiting";
}

TEST_F(shell, start_up_records_the_installation_paths_and_stays_in_the_profile_directory) {
    // Taken before the run and compared after it: the program moves to another directory, but the
    // test process must be back where it was, or later relative paths would resolve elsewhere.
    std::string before = std::filesystem::current_path().string();
    run({snap_at(10, "x")});
    // The canonical form resolves symbolic links, so the comparison also holds where the temporary
    // directory is reached through one.
    std::string root = std::filesystem::canonical(installation.root).string();
    EXPECT_EQ(::shell.start_dir, root);
    // The forms differ on purpose of use: the start directory and the database file have no
    // closing slash, while the two folders below end in one, so that a file name can be appended
    // directly.
    EXPECT_EQ(::shell.database_path, root + "/DATA/KVSPELLS.TXT");
    EXPECT_EQ(::shell.index_dir, root + "/SPECIALT/");
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/");
    EXPECT_EQ(::shell.drive_prefix, "/");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
}

// The four flags go to temp_installation in this order and say which pieces exist; message is the
// first line the program must print.
struct failure_case {
    bool data, database, specialt, korvalen;
    const char* message;
};

TEST_F(shell, start_up_failures) {
    // The rows also fix the order of the checks. With both SPECIALT and KORVALEN absent the
    // message names SPECIALT, so that one is looked for first. A DATA folder without the database
    // gives the same message as no DATA folder at all.
    const failure_case cases[] = {
        {false, false, true, true, "ERROR: Cannot find spells data file!\n"},
        {true, false, true, true, "ERROR: Cannot find spells data file!\n"},
        {true, true, false, true, "ERROR: Cannot find SPECIALT directory!\n"},
        {true, true, true, false, "ERROR: Cannot find KORVALEN directory!\n"},
        {true, true, false, false, "ERROR: Cannot find SPECIALT directory!\n"},
    };
    for (const failure_case& c : cases) {
        temp_installation broken(c.data, c.database, c.specialt, c.korvalen);
        memory_run r = run_in(broken.root, {key_at(10, key_enter)});
        EXPECT_TRUE(r.exited) << c.message;
        EXPECT_EQ(r.exit_code, 1) << c.message;
        // The whole output is compared, so the error must appear once, followed by a blank line,
        // the advice and one more blank line.
        EXPECT_EQ(r.standard_output, std::string(c.message) + "\nPlease re-install from the original file.\n\n");
        // The snapshot "end" is not in the script; the harness supplies it for the screen as the
        // run left it.
        const screen_snapshot& end = shot(r, "end");
        EXPECT_FALSE(desktop_shows_at(end, 1, 2)) << "no desktop painted";
    }
}

// The directory after a failed check is the start-up one again: the program's shutdown, not the
// test harness, must take it back there.
std::string directory_at_exit;
// Leaving the program arrives here as an exception. The directory is read while it passes through,
// before the harness can change it, and the exception is thrown on so that the harness still
// records the exit and its code.
void program_recording_directory() {
    try {
        kvpriest_main();
    } catch (...) {
        directory_at_exit = std::filesystem::current_path().string();
        throw;
    }
}

TEST_F(shell, failed_check_returns_to_the_start_up_directory) {
    // Only KORVALEN is absent, so the program has already got past the DATA and SPECIALT checks
    // when it fails.
    temp_installation broken(true, true, true, false);
    std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(broken.root);
    // Read back after the move rather than copied from broken.root, so that both sides of the
    // later comparison have the form current_path gives.
    std::string root = std::filesystem::current_path().string();
    memory_run r = memory_run_program(program_recording_directory, {});
    // The test process goes back before the checks, so a failed expectation does not leave it
    // inside the temporary installation.
    std::filesystem::current_path(before);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(directory_at_exit, root);
}

TEST_F(shell, database_name_found_whatever_its_letter_case) {
    // On a file system that tells letter case apart, the names the program asks for no longer
    // exist after these two renames. Start-up must find them by a comparison that ignores case.
    std::filesystem::rename(installation.root + "/DATA/KVSPELLS.TXT", installation.root + "/DATA/kvspells.txt");
    std::filesystem::rename(installation.root + "/KORVALEN", installation.root + "/Korvalen");
    memory_run r = run({snap_at(10, "desktop")});
    EXPECT_FALSE(r.exited);
    expect_desktop(shot(r, "desktop"));
}

TEST_F(shell, top_level_keys_that_run_nothing) {
    // Plain letters open no menu without Alt, and Alt+R, Alt+O and F1 belong to no title. Alt+P
    // leads to printing in a later test that first adds a class, but straight after start-up it
    // must leave the desktop as it was.
    std::vector<memory_event> script = {key_at(10, key_esc), key_at(10, key_enter),  key_at(20, 'i'),
                                        key_at(30, 'T'),     ext_at(40, scan_alt_r), ext_at(50, scan_alt_o),
                                        ext_at(60, scan_f1), ext_at(80, scan_alt_p)};
    add_click(script, 100, 40, 12);  // the desktop
    // "Info" ends at column 7 and "File" starts at column 11, so column 9 belongs to neither.
    add_click(script, 110, 9, 1);    // the menu bar between titles
    add_click(script, 120, 60, 1);   // the menu bar right of the titles
    // "Save" ends at column 8 and "F3" starts at column 13.
    add_click(script, 130, 11, 25);  // the key bar between labels
    script.push_back(snap_at(200, "after"));
    memory_run r = run(script);
    expect_desktop(shot(r, "after"));
    EXPECT_EQ(::shell.pending_file_action, file_action::none);
}

// Holds a key bar label pressed, so that the lit label can be seen.
void click_held_on_quit_label() {
    // There is no main loop in this function, so it sets up by hand what the click code needs: the
    // platform, the shell state, the mouse and a painted key bar.
    platform_start();
    reset_shell_state();
    console_set_line_wrap(0);
    mouse_reset();
    pointer.mouse_present = 1;
    // The bar must be on the screen before the click is handled. The loop after it fills pointer.x
    // and pointer.y and ends once the left button is down, since bar_click_letter works from a
    // press that has already been read.
    show_hint(hint_line::key_bar);
    while (read_pointer(pointer.x, pointer.y) != 1) key_waiting();
    bar_click_letter();
}

TEST(key_bar, label_lights_while_the_button_is_held) {
    // The button goes down at 10 ms on column 25, inside "Alt-X", and comes up at 100 ms. The
    // snapshot at 50 ms therefore falls while it is held.
    memory_run r = memory_run_program(click_held_on_quit_label,
                                      {mouse_at(10, 1, 25, 25), snap_at(50, "held"), mouse_at(100, 0, 25, 25)});
    const screen_snapshot& held = shot(r, "held");
    // The lit label is twelve cells wide: its text at columns 24 to 33 and one blank on each side.
    EXPECT_EQ(held.text(25, 23, 34), " Alt-X Quit ");
    for (int c = 23; c <= 34; ++c) EXPECT_EQ(held.attr_at(c, 25), white_on_blue) << describe_cell(held, c, 25);
    const screen_snapshot& end = shot(r, "end");
    // After the release the label has its normal colours again, red for the key name and black for
    // the blank before it.
    EXPECT_EQ(end.attr_at(24, 25), red_on_light_grey);
    EXPECT_EQ(end.attr_at(23, 25), black_on_light_grey);
    // The click only leaves the request behind. Nothing here carries it out, because that is left
    // to the main loop.
    EXPECT_EQ(::shell.pending_file_action, file_action::exit);
    EXPECT_GE(r.clock, 100) << "waited for the release";
}

TEST_F(shell, info_box_contents) {
    memory_run r = run({ext_at(10, scan_alt_i), snap_at(50, "info")});
    const screen_snapshot& s = shot(r, "info");
    ASSERT_TRUE(info_box_open(s));
    // The lit title covers columns 3 to 8: a blank, the four letters at 4 to 7, and a closing cell
    // with code 0. Adding '\0' as a char keeps it in the string, where a literal would be cut off
    // at it.
    EXPECT_EQ(s.text(1, 3, 8), std::string(" Info") + '\0');
    EXPECT_EQ(s.attr_at(3, 1), attribute_of(colour_green, colour_black));  // light green counts by its low bits: green
    EXPECT_EQ(s.attr_at(4, 1), red_on_green);
    // The 26 cells from column 4 to 29 are one cell of code 0, 20 cells of text and five blanks.
    EXPECT_EQ(s.text(3, 4, 29), std::string(1, '\0') + "kvpriest version 1.0     ");
    EXPECT_EQ(s.text(4, 4, 29), std::string("   the kvpriest authors") + '\0' + "  ");
    EXPECT_EQ(s.text(5, 12, 17), "Priest");
    EXPECT_EQ(s.attr_at(12, 5), red_on_light_grey);
    EXPECT_EQ(s.attr_at(13, 5), black_on_light_grey);
    EXPECT_EQ(s.text(6, 14, 19), "Spells");
    // The length 19 is given because the literal holds codes 0 that would otherwise end it.
    // Counting from column 4, the "O" falls on column 8 and the "E" on column 16, the two red
    // letters checked below.
    EXPECT_EQ(s.text(7, 4, 22), std::string("    OK \0    Editor\0", 19));
    // The green button is wider than its text and covers columns 6 to 11, with "OK" at 8 and 9.
    for (int c = 6; c <= 11; ++c) EXPECT_EQ(background_of(s.attr_at(c, 7)), colour_green) << describe_cell(s, c, 7);
    EXPECT_EQ(s.attr_at(8, 7), red_on_green);
    EXPECT_EQ(s.attr_at(16, 7), red_on_light_grey);
    EXPECT_EQ(s.text(25, 1, 21), " Info about program. ");
    for (int c = 4; c <= 29; ++c) EXPECT_EQ(background_of(s.attr_at(c, 9)), colour_light_grey);
}

TEST_F(shell, info_box_keys) {
    // Enter, Esc and the letter O in either case close the box. Alt+O does not count as the
    // letter, and other keys leave the box open.
    struct {
        std::vector<memory_event> keys;
        bool closes;
    } cases[] = {
        {{key_at(100, key_enter)}, true}, {{key_at(100, key_esc)}, true},     {{key_at(100, 'o')}, true},
        {{key_at(100, 'O')}, true},       {{ext_at(100, scan_end)}, false},   {{ext_at(100, scan_f1)}, false},
        {{key_at(100, 'x')}, false},      {{ext_at(100, scan_alt_o)}, false},
    };
    for (auto& c : cases) {
        std::vector<memory_event> script = {ext_at(10, scan_alt_i)};
        script.insert(script.end(), c.keys.begin(), c.keys.end());
        script.push_back(snap_at(200, "after"));
        memory_run r = run(script);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_EQ(!info_box_open(s), c.closes) << c.keys[0].key;
        // Closing must give back every cell the box covered, so the whole desktop is compared and
        // not just the box's area.
        if (c.closes) expect_desktop(s);
    }
}

TEST_F(shell, info_box_clicks) {
    // Outside the box's text window a click closes it, the frame included, but the key bar and the
    // menu bar up to column 9 are exceptions. Inside, row 7 closes at the columns tried and row 5
    // does not. For the Info title the check sees only that a box is open at 300 ms.
    struct {
        int column, row;
        bool closes;
    } cases[] = {
        {6, 7, true},    // the OK button
        {25, 7, true},   // elsewhere on its row inside the box
        {3, 7, true},    // its row, on the frame: outside the box's text window
        {15, 5, false},  // inside the box
        {50, 12, true},  // outside the box
        {5, 25, false},  // the key bar
        {5, 1, false},   // the menu bar on the Info title
        {9, 1, false},   // the menu bar up to column 9
    };
    for (const auto& c : cases) {
        std::vector<memory_event> script = {ext_at(10, scan_alt_i)};
        add_click(script, 100, c.column, c.row);
        script.push_back(snap_at(300, "after"));
        memory_run r = run(script);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_EQ(!info_box_open(s), c.closes) << c.column << "," << c.row;
    }
}

TEST_F(shell, info_box_click_on_another_title_opens_it) {
    std::vector<memory_event> script = {ext_at(10, scan_alt_i)};
    // Column 34 is the "y" of "Type", so this also shows that a title reacts on more than its red
    // letter.
    add_click(script, 100, 34, 1);  // "Type"
    script.push_back(snap_at(300, "after"));
    memory_run r = run(script);
    const screen_snapshot& s = shot(r, "after");
    EXPECT_TRUE(info_box_closed(s));
    EXPECT_TRUE(type_menu_open(s));
    EXPECT_EQ(s.attr_at(33, 1), red_on_green) << "Type title on green";
    EXPECT_EQ(s.attr_at(4, 1), red_on_light_grey) << "Info title back to normal";
    // One level, not two: the Info box must be taken off before the Type menu opens, or closing
    // the menu would bring the box back.
    EXPECT_EQ(screen_state.screen_depth, 1);
}

TEST_F(shell, info_box_by_click_and_closing_restores_the_desktop) {
    std::vector<memory_event> script;
    add_click(script, 10, 5, 1);
    script.push_back(snap_at(100, "open"));
    script.push_back(key_at(200, key_esc));
    script.push_back(snap_at(300, "closed"));
    memory_run r = run(script);
    EXPECT_TRUE(info_box_open(shot(r, "open")));
    // The box came from a click this time, so the restored desktop also shows that no lit title is
    // left behind by the mouse route.
    expect_desktop(shot(r, "closed"));
    EXPECT_EQ(screen_state.screen_depth, 0);
}

TEST_F(shell, type_menu_contents_after_start_up) {
    memory_run r = run({ext_at(10, scan_alt_t), snap_at(50, "type")});
    const screen_snapshot& s = shot(r, "type");
    ASSERT_TRUE(type_menu_open(s));
    // The mark stands at column 32, a code 0 at 33 and the item's text from column 34. An item
    // that is not chosen has two blanks there instead, as on the next line.
    EXPECT_EQ(s.text(3, 32, 43), byte_text(cp437_check_mark) + '\0' + "ASCII Text");
    EXPECT_EQ(s.text(4, 32, 41), "  Document");
    EXPECT_EQ(s.text(6, 32, 41), byte_text(cp437_check_mark) + '\0' + "1 Column");
    EXPECT_EQ(s.text(7, 32, 42), "  2 Columns");
    // The string has 16 characters for columns 32 to 47, with the state text starting at column
    // 44. The explicit length keeps the codes 0.
    EXPECT_EQ(s.text(9, 32, 47), std::string("\0 Underline\0ON  ", 16));
    // Separators cross the frame and join its side lines.
    for (int row : {5, 8}) {
        // The tee on the left side line points right into the menu and the one on the right side
        // line points left. Rows 5 and 8 split the items into the groups 3 to 4, 6 to 7 and 9.
        EXPECT_EQ(s.char_at(31, row), cp437_single_tee_right);
        for (int c = 32; c <= 48; ++c) EXPECT_EQ(s.char_at(c, row), cp437_single_horizontal) << c;
        EXPECT_EQ(s.char_at(49, row), cp437_single_tee_left);
        EXPECT_EQ(s.char_at(31, row + 1), cp437_single_vertical);
        EXPECT_EQ(s.attr_at(31, row), black_on_light_grey);
    }
    EXPECT_EQ(s.attr_at(40, 3), red_on_light_grey);  // "T" of Text
    EXPECT_EQ(s.attr_at(34, 4), red_on_light_grey);  // "D"
    EXPECT_EQ(s.attr_at(34, 6), red_on_light_grey);  // "1"
    EXPECT_EQ(s.attr_at(34, 9), red_on_light_grey);  // "U"
    EXPECT_EQ(s.attr_at(32, 3), black_on_light_grey);
    EXPECT_EQ(s.text(25, 1, 42), " Miscellaneous file impagination options. ");
}

TEST_F(shell, type_menu_choices) {
    // D, T, 1 and 2 set a value, so D twice still gives 1, while U flips one that starts at 1. A
    // choice closes the menu, which is why a second one needs Alt+T again. Enter and Up do nothing
    // here, as items are picked by letter.
    struct {
        std::vector<memory_event> keys;  // after Alt+T at 0
        int document, two_columns, underline;
        bool closes;
    } cases[] = {
        {{key_at(100, 'd')}, 1, 0, 1, true},
        {{key_at(100, 'D'), ext_at(200, scan_alt_t), key_at(300, 'D')}, 1, 0, 1, true},
        {{key_at(100, 'D'), ext_at(200, scan_alt_t), key_at(300, 't')}, 0, 0, 1, true},
        {{key_at(100, 't')}, 0, 0, 1, true},
        {{key_at(100, '2')}, 0, 1, 1, true},
        {{key_at(100, '2'), ext_at(200, scan_alt_t), key_at(300, '1')}, 0, 0, 1, true},
        {{key_at(100, 'u')}, 0, 0, 0, true},
        {{key_at(100, 'U'), ext_at(200, scan_alt_t), key_at(300, 'u')}, 0, 0, 1, true},
        {{key_at(100, 'x')}, 0, 0, 1, false},
        {{key_at(100, key_enter)}, 0, 0, 1, false},
        {{ext_at(100, scan_up)}, 0, 0, 1, false},
        {{key_at(100, key_esc)}, 0, 0, 1, true},
    };
    for (auto& c : cases) {
        // Each run must start from the default options. The case with a single "u" leaves
        // underline at 0, and the next case, which flips it twice, expects 1.
        std::vector<memory_event> script = {ext_at(10, scan_alt_t)};
        script.insert(script.end(), c.keys.begin(), c.keys.end());
        script.push_back(snap_at(500, "after"));
        memory_run r = run(script);
        EXPECT_EQ(layout_options.document, c.document) << c.keys[0].key;
        EXPECT_EQ(layout_options.two_columns, c.two_columns) << c.keys[0].key;
        EXPECT_EQ(layout_options.underline, c.underline) << c.keys[0].key;
        EXPECT_EQ(!type_menu_open(shot(r, "after")), c.closes) << c.keys[0].key;
    }
}

TEST_F(shell, type_menu_shows_the_choices_when_opened_again) {
    memory_run r = run({ext_at(10, scan_alt_t), key_at(100, 'D'), ext_at(200, scan_alt_t), snap_at(300, "doc"),
                        key_at(400, key_esc), ext_at(500, scan_alt_t), key_at(600, '2'), ext_at(700, scan_alt_t),
                        key_at(800, 'U'), ext_at(900, scan_alt_t), snap_at(1000, "all")});
    // Choosing Document must move the mark: row 4 gains it and row 3 loses it.
    const screen_snapshot& doc = shot(r, "doc");
    EXPECT_EQ(doc.char_at(32, 3), ' ');
    EXPECT_EQ(doc.char_at(32, 4), cp437_check_mark);
    const screen_snapshot& all = shot(r, "all");
    EXPECT_EQ(all.char_at(32, 6), ' ');
    EXPECT_EQ(all.char_at(32, 7), cp437_check_mark);
    // The choices come from three separate visits to the menu, so each must survive the later
    // ones.
    EXPECT_EQ(all.text(9, 44, 46), "OFF");
}

TEST_F(shell, type_menu_underline_state_texts_cover_each_other) {
    memory_run r = run({ext_at(10, scan_alt_t), key_at(100, 'U'), ext_at(200, scan_alt_t), snap_at(300, "off"),
                        key_at(400, 'U'), ext_at(500, scan_alt_t), snap_at(600, "on")});
    EXPECT_EQ(shot(r, "off").text(9, 44, 46), "OFF");
    // "OFF" is one letter longer than "ON", so the shorter text needs a blank at column 46;
    // without it the third letter could stay and read "ONF".
    EXPECT_EQ(shot(r, "on").text(9, 44, 47), std::string("ON ") + ' ');
    EXPECT_EQ(layout_options.underline, 1);
}

TEST_F(shell, type_menu_clicks) {
    // The items' window covers columns 32 to 47, and within it the row alone decides the choice. A
    // click on the frame or the desktop closes the menu and changes no option, while the
    // separator, the key bar and the bar right of column 30 keep it open.
    struct {
        int column, row;
        int document, two_columns, underline;
        bool closes;
    } cases[] = {
        {40, 4, 1, 0, 1, true},                             // Document row
        {35, 7, 0, 1, 1, true},                             // 2 Columns row
        {32, 9, 0, 0, 0, true},                             // Underline row, first column of the items
        {47, 9, 0, 0, 0, true},                             // Underline row, last column of the items
        {40, 5, 0, 0, 1, false},                            // separator row inside the menu
        {48, 9, 0, 0, 1, true},                             // the frame's right part: outside the items' window
        {49, 4, 0, 0, 1, true},   {60, 15, 0, 0, 1, true},  // the desktop
        {40, 1, 0, 0, 1, false},                            // the menu bar right of column 30
        {60, 25, 0, 0, 1, false},                           // the key bar
        {31, 4, 0, 0, 1, true},                             // the frame's left line
    };
    for (const auto& c : cases) {
        std::vector<memory_event> script = {ext_at(10, scan_alt_t)};
        add_click(script, 100, c.column, c.row);
        script.push_back(snap_at(300, "after"));
        memory_run r = run(script);
        EXPECT_EQ(layout_options.document, c.document) << c.column << "," << c.row;
        EXPECT_EQ(layout_options.two_columns, c.two_columns) << c.column << "," << c.row;
        EXPECT_EQ(layout_options.underline, c.underline) << c.column << "," << c.row;
        EXPECT_EQ(!type_menu_open(shot(r, "after")), c.closes) << c.column << "," << c.row;
    }
}

TEST_F(shell, type_menu_click_on_another_title_opens_it) {
    std::vector<memory_event> script = {ext_at(10, scan_alt_t)};
    add_click(script, 100, 5, 1);  // "Info"
    script.push_back(snap_at(300, "after"));
    memory_run r = run(script);
    const screen_snapshot& s = shot(r, "after");
    EXPECT_TRUE(info_box_open(s));
    EXPECT_TRUE(type_menu_closed(s));
    // The Type title must lose its green when the menu gives way to the Info box.
    EXPECT_EQ(s.attr_at(33, 1), red_on_light_grey);
}

TEST_F(shell, works_from_the_keyboard_alone_without_a_mouse) {
    memory_run r =
        run({ext_at(10, scan_alt_t), key_at(100, '2'), ext_at(200, scan_alt_i), snap_at(300, "info")}, false);
    EXPECT_EQ(pointer.mouse_present, 0);
    EXPECT_EQ(layout_options.two_columns, 1);
    EXPECT_TRUE(info_box_open(shot(r, "info")));
}

// The program's end names on standard error each file it wrote in the run, once, in the order of
// their first writing; files it did not write whole are not named.
TEST_F(shell, the_end_names_each_file_written) {
    std::vector<memory_event> s;
    // add_sand_caller appends its own events and returns the time at which the script can go on.
    long at = add_sand_caller(s, 10);
    // Gives each event the next free time, 50 ms apart, so the zeros in the calls below do not
    // matter. The event is copied because the elements of an initializer_list are const.
    auto add = [&s, &at](std::initializer_list<memory_event> events) {
        for (memory_event event : events) {
            event.at = at;
            s.push_back(event);
            at += 50;
        }
    };
    add({ext_at(0, scan_f2), key_at(0, key_enter)});                                            // SAND_CAL.KVP
    add({ext_at(0, scan_alt_p), key_at(0, 'f'), key_at(0, key_enter)});                         // SAND_CAL.TXT
    // Writing the same file a second time must not add a second line to the list.
    add({ext_at(0, scan_f2), key_at(0, key_enter)});                                            // SAND_CAL.KVP again
    add({ext_at(0, scan_alt_p), key_at(0, 'f'), key_at(0, key_esc)});                           // cancelled
    // The field opens with the name ready and the cursor at its end: Backspace takes off the "L"
    // and "X" replaces it.
    add({ext_at(0, scan_f2), key_at(0, key_backspace), key_at(0, 'X'), key_at(0, key_enter)});  // SAND_CAX.KVP
    add({ext_at(0, scan_alt_p), key_at(0, 'p')});                                               // the printer
    add({key_at(0, key_ctrl_c)});
    memory_run r = run(s);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    std::string root = std::filesystem::canonical(installation.root).string();
    EXPECT_EQ(r.standard_error, "kvpriest: wrote " + root + "/KORVALEN/SAND_CAL.KVP\n" + "kvpriest: wrote " + root +
                                    "/SPECIALT/SAND_CAL.TXT\n" + "kvpriest: wrote " + root +
                                    "/KORVALEN/SAND_CAX.KVP\n");
    EXPECT_EQ(r.printer_runs, 1) << "printed, to a printer that is no file";
}

// The names of the files written reach the terminal as text in the user's character set: a
// folder name with C1 control bytes (0x9B is CSI on an 8-bit terminal) and a broken sequence.
TEST_F(shell, the_end_names_files_as_text_of_the_character_set) {
    namespace fs = std::filesystem;
    // The literals are split because a hex escape takes in all the hex digits that follow, so
    // "\x9b31" would be a single escape. The parts are a lone byte 0x9B, the two-byte UTF-8 form
    // of the same control, the invalid byte 0xFF and a valid two-byte letter.
    const std::string folder = std::string("\x9b") + "31m-\xc2\x9b" + "32m-\xff-\xc3\xa9";
    std::string root = installation.root + "/" + folder;
    fs::create_directory(root);
    // The folder needs a complete installation of its own, or start-up would stop at the first
    // absent piece.
    for (const char* piece : {"DATA", "SPECIALT", "KORVALEN"})
        fs::copy(installation.root + "/" + piece, root + "/" + piece, fs::copy_options::recursive);
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    s.push_back(ext_at(at, scan_f2));
    s.push_back(key_at(at + 50, key_enter));
    s.push_back(key_at(at + 100, key_ctrl_c));
    std::string shown_root = fs::canonical(installation.root).string();
    // In the C locale each byte outside ASCII becomes one question mark, so the encoded control
    // gives two. In UTF-8 that control is one character and gives one, and the accented letter is
    // shown as it is.
    struct {
        const char* lang;
        std::string shown;
    } cases[] = {
        {"C", "?31m-??32m-?-??"},
        {"C.UTF-8", "?31m-?32m-?-\xc3\xa9"},
    };
    const char* lc_all = getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer is only tested for null, to tell an unset variable from an empty one.
    std::string saved_lc_all = lc_all ? lc_all : "";
    for (const auto& c : cases) {
        setenv("LC_ALL", c.lang, 1);
        memory_run r = run_in(root, s, true);
        ASSERT_TRUE(r.exited) << c.lang;
        EXPECT_EQ(r.standard_error, "kvpriest: wrote " + shown_root + "/" + c.shown + "/KORVALEN/SAND_CAL.KVP\n")
            << c.lang;
        EXPECT_TRUE(fs::exists(root + "/KORVALEN/SAND_CAL.KVP")) << c.lang;
    }
    if (lc_all) setenv("LC_ALL", saved_lc_all.c_str(), 1);
    else unsetenv("LC_ALL");
}

// Keys that arrive together (typing over ssh, an input method's word) are all kept in each of the
// three name fields: the class name, the Save name and the To File name.
TEST_F(shell, a_burst_of_keys_arrives_whole_in_each_name_field) {
    // All the characters get the same time, so they wait together in the input. A field that
    // dropped pending keys after reading one would lose the rest.
    auto burst = [](std::vector<memory_event>& script, long at, const std::string& text) {
        for (char ch : text) script.push_back(key_at(at, static_cast<unsigned char>(ch)));
    };
    // A suggested file stem has at most eight characters, so eight backspaces empty the field
    // whatever its length.
    const std::string enter = byte_text(key_enter), erase_stem(8, static_cast<char>(key_backspace));
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10, "");
    s.push_back(ext_at(at, scan_alt_e));
    s.push_back(key_at(at + 20, key_tab));
    // Enter is the last key of the burst itself, so the name must be complete before it is
    // confirmed.
    burst(s, at + 50, "o'neil (x)" + enter);
    s.push_back(snap_at(at + 80, "named"));
    s.push_back(key_at(at + 100, key_esc));
    s.push_back(ext_at(at + 150, scan_f2));
    burst(s, at + 250, erase_stem + "dunes" + enter);
    s.push_back(ext_at(at + 350, scan_alt_p));
    s.push_back(key_at(at + 400, 'f'));
    burst(s, at + 500, erase_stem + "lore" + enter);
    s.push_back(key_at(at + 700, key_ctrl_c));
    memory_run r = run(s);
    ASSERT_TRUE(r.exited);
    // The first letter typed is raised to a capital, here and in the two file names below, while
    // the others stay as typed.
    EXPECT_EQ(current_class.class_name, "O'neil (x)");
    std::string root = std::filesystem::canonical(installation.root).string();
    EXPECT_EQ(r.standard_error,
              "kvpriest: wrote " + root + "/KORVALEN/Dunes.KVP\nkvpriest: wrote " + root + "/SPECIALT/Lore.TXT\n");
}

TEST_F(shell, the_end_names_nothing_when_nothing_was_written) {
    // A directory already holds the name the save will use, so the file cannot be created and the
    // program must report an error.
    std::filesystem::create_directory(installation.root + "/KORVALEN/SAND_CAL.KVP");  // no profile can take the name
    std::vector<memory_event> s;
    long at = add_sand_caller(s, 10);
    s.push_back(ext_at(at, scan_f2));
    s.push_back(key_at(at + 50, key_enter));
    s.push_back(key_at(at + 600, key_esc));  // the error message
    s.push_back(ext_at(at + 700, scan_alt_x));
    memory_run r = run(s);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.standard_error, "");
    // The same installation is used again, this time with nothing but the command to quit.
    r = run({ext_at(10, scan_alt_x)});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.standard_error, "") << "a run that wrote nothing";
}

}  // namespace
