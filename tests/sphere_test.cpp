// SPDX-License-Identifier: MIT
// The sphere model (file stems, sphere codes and levels) and the sphere editor of the Edit
// command, by keys and by mouse, on the whole program.
#include "app/shell.h"
#include "app/sphere_editor.h"
#include "app/sphere_window.h"
#include "harness.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "profile/sphere_model.h"

#include <gtest/gtest.h>

namespace {

// The name is cut to eight characters, blanks become underscores, and one underscore in the eighth
// place is dropped. "Seven   x" is cut to "Seven" and three blanks, which gives "Seven___" and
// then "Seven__". Two blanks alone stay "__", because the last underscore is not in the eighth
// place.
TEST(sphere_model, file_stem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sand Caller", "Sand_Cal"},
        {"Templar One", "Templar"},
        {"Dune", "Dune"},
        {"Ab  cd  ef", "Ab__cd_"},
        {"", ""},
        {"Abcdefgh", "Abcdefgh"},
        {"Abcdefg_", "Abcdefg"},
        {"Abcdefghijk", "Abcdefgh"},
        {"  ", "__"},
        {"Seven  Rays", "Seven__R"},
        {"Seven   x", "Seven__"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_stem(c.first), c.second) << c.first;
}

// The five flags stand for Air, Earth, Fire, Water and Cosmos, in that order. 2 gives a capital, 1
// a small letter and 0 nothing, so {2, 0, 1, 0, 1} gives "Afc".
TEST(sphere_model, sphere_code_from_flags) {
    const std::pair<std::vector<int>, const char*> cases[] = {
        {{0, 0, 0, 0, 0}, ""},      {{2, 0, 1, 0, 1}, "Afc"}, {{1, 1, 1, 1, 1}, "aefwc"},
        {{2, 2, 2, 2, 2}, "AEFWC"}, {{0, 2, 0, 0, 0}, "E"},   {{0, 0, 0, 1, 2}, "wC"},
    };
    for (const auto& c : cases) {
        // All five flags are overwritten for each case, so nothing carries over from the one
        // before.
        for (int i = 0; i < 5; ++i) current_class.sphere_flags[i] = static_cast<sphere_access>(c.first[i]);
        sphere_code_from_flags();
        EXPECT_EQ(current_class.sphere_code, c.second);
    }
}

// The function handed to memory_run_program takes no arguments, so the test passes the code
// through this variable and must set it before each run.
std::string loaded_code;
void load_code_and_show() {
    platform_start();
    reset_shell_state();
    console_set_line_wrap(0);
    // The code is set after the state has been reset, then turned into flags, and only then drawn,
    // since the marks on the screen come from the flags.
    current_class.sphere_code = loaded_code;
    sphere_flags_from_code();
    show_sphere_access();
}

TEST(sphere_model, flags_from_sphere_code) {
    // The order of the letters is free and other characters are skipped. When a sphere appears
    // twice the last letter counts: "aA" gives 2 and "Aa" gives 1.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"wAx", {2, 0, 0, 1, 0}}, {"aA", {2, 0, 0, 0, 0}},    {"Aa", {1, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0}},    {"C ef!", {0, 1, 1, 0, 2}}, {"FWEAC", {2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        loaded_code = c.first;
        memory_run r = memory_run_program(load_code_and_show, {});
        EXPECT_EQ(sphere_levels(), c.second) << c.first;
        // Reading the flags must not tidy the code: "aA" stays "aA" and is not shortened to "A".
        EXPECT_EQ(current_class.sphere_code, c.first) << "the code itself is kept";
        EXPECT_EQ(current_class.sphere_window_pending, 0);
        const screen_snapshot& s = shot(r, "end");
        // Column and row of each mark cell, in the order of the flags: four boxes below each other
        // at column 37, and Cosmos beside the first one at column 60.
        const int cells[5][2] = {{37, 6}, {37, 7}, {37, 8}, {37, 9}, {60, 6}};
        for (int i = 0; i < 5; ++i) {
            int expected = c.second[i] == 2 ? '+' : c.second[i] == 1 ? '-' : ' ';
            EXPECT_EQ(s.char_at(cells[i][0], cells[i][1]), expected) << c.first << " sphere " << i;
            EXPECT_EQ(s.attr_at(cells[i][0], cells[i][1]), yellow_on_blue) << c.first << " sphere " << i;
        }
    }
}

class editor : public ::testing::Test {
protected:
    temp_installation installation;
    memory_run run(std::vector<memory_event> script) { return run_in(installation.root, script); }
    // Alt+E at 10 ms, then the given events.
    memory_run edit(std::vector<memory_event> events) {
        // Alt+E goes in front of the given events, so their times must be later than 10 ms.
        events.insert(events.begin(), ext_at(10, scan_alt_e));
        return run(events);
    }
    static std::vector<int> flags() { return sphere_levels(); }
};

TEST_F(editor, no_sphere_window_before_the_first_edit) {
    memory_run r = run({snap_at(10, "start")});
    // This cell is the upper left corner of the sphere window once it is drawn.
    EXPECT_TRUE(desktop_shows_at(shot(r, "start"), 35, 5));
}

TEST_F(editor, the_first_edit_draws_the_sphere_window) {
    memory_run r = edit({snap_at(50, "editing"), key_at(100, key_esc), snap_at(150, "left")});
    const screen_snapshot& s = shot(r, "editing");
    EXPECT_TRUE(sphere_window_open(s));
    EXPECT_EQ(s.attr_at(35, 5), white_on_blue);
    // The brackets at 36 and 38 enclose Air's mark cell at 37, and those at 59 and 61 enclose the
    // one of Cosmos at 60.
    EXPECT_EQ(s.text(6, 36, 68), "[ ] Air                [ ] Cosmos");
    EXPECT_EQ(s.text(7, 36, 44), "[ ] Earth");
    EXPECT_EQ(s.text(8, 36, 43), "[ ] Fire");
    EXPECT_EQ(s.text(9, 36, 44), "[ ] Water");
    EXPECT_EQ(s.text(12, 36, 51), "Character Class:");
    EXPECT_EQ(s.attr_at(36, 6), yellow_on_blue);
    EXPECT_EQ(s.attr_at(36, 12), yellow_on_blue);
    // The name field is 20 cells wide, from column 53 to 72, and shows as a light grey strip on
    // the blue window; column 73 is already blue again.
    for (int c = 53; c <= 72; ++c) {
        EXPECT_EQ(s.char_at(c, 12), ' ');
        EXPECT_EQ(background_of(s.attr_at(c, 12)), colour_light_grey) << c;
    }
    EXPECT_EQ(background_of(s.attr_at(73, 12)), colour_blue);
    EXPECT_EQ(s.text(25, 1, 26), " Spell editing by sphere. ");
    // The arguments are column and row, so this is the blank before "Edit" in the menu bar: the
    // title is lit while the editor runs.
    EXPECT_EQ(background_of(s.attr_at(25, 1)), colour_green);
    // The cursor starts on Air's mark cell, ready for a mark.
    EXPECT_EQ(s.cursor_column, 37);
    EXPECT_EQ(s.cursor_row, 6);
    EXPECT_EQ(s.cursor_shape, 1);
    const screen_snapshot& after = shot(r, "left");
    EXPECT_TRUE(sphere_window_open(after)) << "the sphere window stays";
    EXPECT_EQ(after.text(25, 1, 33), " F2 Save    F3 Open    Alt-X Quit");
    // The "E" of "Edit" in the menu bar, back in its normal colours.
    EXPECT_EQ(after.attr_at(26, 1), red_on_light_grey);
    EXPECT_EQ(after.cursor_shape, 0);
    EXPECT_EQ(current_class.sphere_code, "");
}

TEST_F(editor, cursor_moves) {
    // Down and Up walk through the boxes in flag order and stop at both ends, so four or five
    // times Down both end on Cosmos. Right goes to Cosmos from any row tried; Left goes from
    // Cosmos to Air but stays put in the first column. Home and End go to Air and Cosmos.
    struct {
        std::vector<int> scans;
        int column, row;
    } cases[] = {
        {{}, 37, 6},
        {{scan_down}, 37, 7},
        {{scan_down, scan_down, scan_down, scan_down}, 60, 6},
        {{scan_down, scan_down, scan_down, scan_down, scan_down}, 60, 6},
        {{scan_end, scan_up}, 37, 9},
        {{scan_up}, 37, 6},
        {{scan_down, scan_down, scan_right}, 60, 6},
        {{scan_end, scan_left}, 37, 6},
        {{scan_down, scan_left}, 37, 7},
        {{scan_end, scan_right}, 60, 6},
        {{scan_end, scan_home}, 37, 6},
        {{scan_end}, 60, 6},
        {{scan_down, scan_page_up, scan_f1}, 37, 7},  // other extended keys do nothing
    };
    for (const auto& c : cases) {
        std::vector<memory_event> events;
        long at = 50;
        // The time is raised before it is used, so the first key comes at 60 ms, well after Alt+E.
        for (int scan : c.scans) events.push_back(ext_at(at += 10, scan));
        events.push_back(snap_at(at + 50, "cursor"));
        memory_run r = edit(events);
        const screen_snapshot& s = shot(r, "cursor");
        EXPECT_EQ(s.cursor_column, c.column) << c.scans.size();
        EXPECT_EQ(s.cursor_row, c.row) << c.scans.size();
    }
}

TEST_F(editor, marks_by_key_and_the_code_on_leaving) {
    // Setting a mark does not move the cursor: after "+" on Air, two steps down reach Fire for the
    // first "-". End then leads to Cosmos for the second, and the "x" on Air must leave its "+"
    // alone.
    memory_run r = edit({key_at(50, '+'), ext_at(60, scan_down), ext_at(70, scan_down), key_at(80, '-'),
                         ext_at(90, scan_end), key_at(100, '-'), ext_at(110, scan_home), key_at(120, 'x'),
                         snap_at(150, "marked"), key_at(200, key_esc)});
    const screen_snapshot& s = shot(r, "marked");
    EXPECT_EQ(s.char_at(37, 6), '+');
    EXPECT_EQ(s.char_at(37, 8), '-');
    EXPECT_EQ(s.char_at(60, 6), '-');
    EXPECT_EQ(s.attr_at(37, 8), yellow_on_blue);
    EXPECT_EQ(s.cursor_column, 37);
    EXPECT_EQ(s.cursor_row, 6);
    EXPECT_EQ(flags(), (std::vector<int>{2, 0, 1, 0, 1}));
    // The code is built from the flags when the editor is left, here by Esc.
    EXPECT_EQ(current_class.sphere_code, "Afc");
}

TEST_F(editor, space_clears_a_mark_and_enter_leaves_like_esc) {
    // The blank must set Air back to 0, so only the "+" on Earth remains in the code.
    edit({key_at(50, '+'), key_at(60, ' '), ext_at(70, scan_down), key_at(80, '+'), key_at(90, key_enter)});
    EXPECT_EQ(current_class.sphere_code, "E");
}

TEST_F(editor, clicks) {
    // The buttons number is a set of bits: 1 is left and sets "+", 2 is right and sets "-", and 3
    // is both and clears. Only the mark cell itself reacts, not its brackets or label. Each case
    // starts with empty flags.
    struct {
        const char* name;
        int column, row, buttons;
        std::vector<int> flags;
        bool ends;
    } cases[] = {
        {"left on Water's mark cell", 37, 9, 1, {0, 0, 0, 2, 0}, false},
        {"right on Cosmos's mark cell", 60, 6, 2, {0, 0, 0, 0, 1}, false},
        {"left on Air's mark cell", 37, 6, 1, {2, 0, 0, 0, 0}, false},
        {"two buttons on Earth's mark cell", 37, 7, 3, {0, 0, 0, 0, 0}, false},
        {"the left bracket", 36, 6, 1, {0, 0, 0, 0, 0}, false},
        {"the right bracket", 38, 7, 1, {0, 0, 0, 0, 0}, false},
        {"the label", 40, 6, 1, {0, 0, 0, 0, 0}, false},
        {"below the Cosmos box", 60, 8, 1, {0, 0, 0, 0, 0}, false},
        {"an empty cell inside", 50, 8, 1, {0, 0, 0, 0, 0}, false},
        {"the bottom row", 50, 25, 1, {0, 0, 0, 0, 0}, false},
        {"the frame's top row outside the window", 20, 6, 1, {0, 0, 0, 0, 0}, false},
        {"the desktop", 10, 15, 1, {0, 0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        std::vector<memory_event> events;
        add_click(events, 50, c.column, c.row, c.buttons);
        events.push_back(snap_at(150, "after"));
        memory_run r = edit(events);
        EXPECT_EQ(flags(), c.flags) << c.name;
        const screen_snapshot& s = shot(r, "after");
        // Cursor shape 0 serves as the sign that the editor has ended.
        EXPECT_EQ(s.cursor_shape == 0, c.ends) << c.name;
        // Cosmos has a box only on row 6. Treating rows 7 to 9 of its column like those of the
        // first column would write a mark here.
        EXPECT_EQ(s.char_at(60, 8), ' ') << c.name << ": nothing written below the Cosmos box";
        if (c.ends) {
            // The click that ends the editor on the desktop must not be left over as a command for
            // the main loop.
            EXPECT_EQ(shell.command_letter, no_letter) << c.name;
        }
    }
}

TEST_F(editor, middle_click_clears_and_the_cursor_follows_the_click) {
    std::vector<memory_event> events = {key_at(50, '+')};
    // Button value 4 is the middle one and clears the "+" on Air. The two-button click after it
    // lands on the empty Fire box, where it changes no mark but still moves the cursor to row 8.
    add_click(events, 100, 37, 6, 4);
    add_click(events, 200, 37, 8, 3);
    events.push_back(snap_at(300, "after"));
    memory_run r = edit(events);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0, 0}));
    const screen_snapshot& s = shot(r, "after");
    EXPECT_EQ(s.char_at(37, 6), ' ');
    EXPECT_EQ(s.cursor_row, 8);
}

TEST_F(editor, class_name_by_tab_and_by_the_name_zone) {
    // Column 0 is not on the screen and stands for the Tab key; the other two values are clicks
    // inside the name zone on row 12.
    for (int column : {0, 48, 67}) {
        std::vector<memory_event> events;
        if (column == 0) events.push_back(key_at(50, key_tab));
        else add_click(events, 50, column, 12);
        add_text(events, 200, "sand caller" + byte_text(key_enter));
        events.push_back(snap_at(400, "named"));
        events.push_back(key_at(500, key_esc));
        memory_run r = edit(events);
        EXPECT_EQ(current_class.class_name, "Sand caller") << column;
        EXPECT_EQ(current_class.class_unnamed, 0) << column;
        const screen_snapshot& s = shot(r, "named");
        EXPECT_EQ(s.text(12, 53, 63), "Sand caller");
        EXPECT_EQ(s.cursor_column, 37) << "cursor back on the box";
        EXPECT_EQ(s.cursor_shape, 1);
    }
    std::vector<memory_event> outside;
    // One column to the right of the last click that worked. The "z" then goes to the boxes, which
    // ignore it, and the name stays empty even though the runs before had set one, because each
    // run starts afresh.
    add_click(outside, 50, 68, 12);
    outside.push_back(key_at(200, 'z'));
    outside.push_back(key_at(300, key_esc));
    edit(outside);
    EXPECT_EQ(current_class.class_name, "") << "column 68 is not the name zone";
}

TEST_F(editor, emptied_name_sets_class_unnamed) {
    // Esc at 90 ms leaves only the name field, and the one at 200 ms leaves the editor. Giving up
    // the field with Esc empties a name that was already there and marks the class as unnamed.
    edit({key_at(50, key_tab), key_at(60, 'k'), key_at(70, key_enter), key_at(80, key_tab), key_at(90, key_esc),
          snap_at(150, "cancelled"), key_at(200, key_esc)});
    EXPECT_EQ(current_class.class_name, "");
    EXPECT_EQ(current_class.class_unnamed, 1);
    // The other way to an empty name: the single letter is erased and the empty field confirmed
    // with Enter.
    edit({key_at(50, key_tab), key_at(60, 'k'), key_at(70, key_enter), key_at(80, key_tab), key_at(90, key_backspace),
          key_at(100, key_enter), key_at(200, key_esc)});
    EXPECT_EQ(current_class.class_name, "");
    EXPECT_EQ(current_class.class_unnamed, 1);
    // Same keys as in the first run, now for the screen: the letter must be gone from the field as
    // well as from the class.
    memory_run r = edit({key_at(50, key_tab), key_at(60, 'k'), key_at(70, key_enter), key_at(80, key_tab),
                         key_at(90, key_esc), snap_at(150, "cancelled"), key_at(200, key_esc)});
    const screen_snapshot& s = shot(r, "cancelled");
    for (int c = 53; c <= 72; ++c) {
        EXPECT_EQ(s.char_at(c, 12), ' ') << c;
        EXPECT_EQ(background_of(s.attr_at(c, 12)), colour_light_grey) << c;
    }
}

TEST_F(editor, a_typed_name_stops_at_nineteen_characters) {
    current_class.class_name = "";
    std::vector<memory_event> events = {key_at(50, key_tab)};
    // 23 letters are typed and 19 are kept, "a" to "s". The last of the field's 20 cells stays
    // blank.
    add_text(events, 60, "abcdefghijklmnopqrstuvw" + byte_text(key_enter));
    events.push_back(key_at(400, key_esc));
    // Taken after the editor has been left; the sphere window stays on the screen, so the name can
    // still be read there.
    events.push_back(snap_at(500, "named"));
    memory_run r = edit(events);
    EXPECT_EQ(current_class.class_name, "Abcdefghijklmnopqrs");
    EXPECT_EQ(shot(r, "named").text(12, 53, 72), "Abcdefghijklmnopqrs ");
}

TEST_F(editor, file_keys_end_the_editor_and_run_the_file_command) {
    // F2 and F3 must work the same from the boxes and from inside the name field, where Tab has
    // put the cursor in the last two cases.
    struct {
        std::vector<memory_event> events;
        bool open_dialog;
    } cases[] = {
        {{key_at(50, '+'), ext_at(60, scan_f2)}, false},
        {{key_at(50, '+'), ext_at(60, scan_f3)}, true},
        {{key_at(50, '+'), key_at(60, key_tab), ext_at(70, scan_f2)}, false},
        {{key_at(50, '+'), key_at(60, key_tab), ext_at(70, scan_f3)}, true},
    };
    for (auto& c : cases) {
        c.events.push_back(snap_at(200, "after"));
        memory_run r = edit(c.events);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_TRUE(file_menu_open(s)) << "the File menu is open";
        EXPECT_EQ(open_dialog_open(s), c.open_dialog) << "the Open dialog";
        // The "+" on Air must already be in the code when the file command starts, as that command
        // works on the class as it stands.
        EXPECT_EQ(current_class.sphere_code, "A") << "rebuilt before the file command";
        // The request left by the editor has been taken up by now; if it stayed set, the command
        // could run again.
        EXPECT_EQ(shell.pending_file_action, file_action::none);
        EXPECT_EQ(s.cursor_shape, 0);
    }
}

TEST_F(editor, a_click_on_a_menu_title_ends_the_editor_and_opens_that_menu) {
    // The second round has the cursor in the name field, so the click must end both the field and
    // the editor around it.
    for (bool in_name_field : {false, true}) {
        std::vector<memory_event> events = {key_at(50, '+')};
        if (in_name_field) events.push_back(key_at(60, key_tab));
        add_click(events, 100, 34, 1);  // "Type"
        events.push_back(snap_at(300, "after"));
        memory_run r = edit(events);
        const screen_snapshot& s = shot(r, "after");
        EXPECT_TRUE(type_menu_open(s)) << in_name_field << ": the Type menu is open";
        EXPECT_EQ(current_class.sphere_code, "A");
        // The click was handed over from the editor to the main loop and must be used up once the
        // menu is open.
        EXPECT_EQ(shell.menu_click_pending, 0);
    }
}

}  // namespace
