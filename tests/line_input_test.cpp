// SPDX-License-Identifier: MIT
// The line input field: accepted characters, the limit, Backspace, Enter, Esc, F2, F3 and clicks
// on the menu bar, an initial text kept whole, and what it leaves on screen and gives back.
#include "screen/line_input.h"

#include "app/shell.h"
#include "harness.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/input_wait.h"

#include <gtest/gtest.h>

namespace {

// These two are the inputs of run_field, which takes no arguments because memory_run_program is
// handed it as a plain function. A test has to set both before each run, or the run uses the
// values of the one before.
std::string field_initial;
int field_limit;
field_result field_left;  // what the last run's field gave back

// The accepted text, or "***" for a cancelled entry, as the table writes it.
std::string field_text() { return field_left.text ? *field_left.text : "***"; }

// The field as the sphere window has it: column 18, row 7 of a window from screen column 36.
void run_field() {
    // The start and the reset come before anything is drawn, so each run begins from the same
    // shell state and no case depends on the ones before it.
    platform_start();
    reset_shell_state();
    // Cleared before the field opens, because a script may end while the field still waits for a
    // key. The assignment at the end is then not reached, and the test reads this empty result
    // instead of the one from the run before.
    field_left = field_result();
    console_set_line_wrap(0);
    if (mouse_reset() == 0) pointer.mouse_present = 1;
    // The tests check screen cells, while line_input takes cells of this window. Column 18 of a
    // window that starts at 36 is screen column 36 + 18 - 1 = 53, and row 7 from row 6 is 6 + 7 -
    // 1 = 12. A change to the window or the field position must be carried into every 53 and 12
    // below.
    console_window(36, 6, 74, 22);
    console_background(colour_light_grey);
    console_goto(18, 7);
    // Twenty blanks cover screen columns 53 to 72: the nineteen characters that limit 18 allows,
    // and one more cell for the cursor behind them.
    console_write(std::string(20, ' '));
    field_left = line_input(colour_light_grey, colour_black, 18, 7, field_initial, field_limit);
}

// One row of the table: how the field is opened, which keys it gets, and what must hold
// afterwards. The typed keys are sent before the extended ones, so a case cannot put a scan code
// between two characters.
struct field_case {
    const char* name;
    std::string initial;
    int limit;
    std::string typed;          // ordinary keys, 10 ms apart from 10 ms on
    std::vector<int> extended;  // scan codes after the typed keys
    // Compared with field_text(), so "***" stands for a cancelled entry. In the two cases that
    // send no closing key it is empty and not compared.
    std::string result;
    // Where the text is shorter than the field, most cases end in a blank here, which proves that
    // no old character is left behind the text.
    std::string on_screen;  // the field's cells from its first column, as many as given
    int unnamed;            // an empty text accepted, which leaves the class unnamed
    int editor_done;        // the field left by F2 or F3, which ends the sphere editor
    file_action pending;    // the file action chosen on leaving
};

// The keys the cases type, as text.
const std::string enter = byte_text(key_enter);
const std::string esc = byte_text(key_esc);
const std::string backspace = byte_text(key_backspace);

// A limit of n lets n + 1 characters in: a key is taken while the text holds at most n. The 21
// letters "a" to "u" at limit 18 show it: "z" is refused at 21, two Backspaces leave 19, and "z"
// is refused again; a third leaves 18, and "z" goes in. The capital is made when the text is
// accepted, so Esc and F3 leave "dune" and "kor" in lower case on screen. Backspace takes whole
// characters: three of them remove the three-byte euro sign, the blank and the "n".
const field_case cases[] = {
    {"enter on an empty field", "", 18, enter, {}, "", "                    ", 1, 0, file_action::none},
    {"typed name accepted with a capital", "", 18, "sand caller" + enter, {}, "Sand caller", "Sand caller ", 0, 0, file_action::none},
    {"escape keeps the typed text visible", "", 18, "dune" + esc, {}, "***", "dune ", 0, 0, file_action::none},
    {"limit 7 gives eight characters", "", 7, "abcdefghij" + enter, {}, "Abcdefgh", "Abcdefgh ", 0, 0, file_action::none},
    {"limit 18 gives nineteen",
     "",
     18,
     "abcdefghijklmnopqrstuv" + enter,
     {},
     "Abcdefghijklmnopqrs",
     "Abcdefghijklmnopqrs ",
     0,
     0,
     file_action::none},
    {"backspace removes the last character",
     "Dune",
     18,
     backspace + backspace + "ke" + enter,
     {},
     "Duke",
     "Duke ",
     0,
     0,
     file_action::none},
    {"backspace on an empty text is ignored", "", 18, backspace + "x" + enter, {}, "X", "X ", 0, 0, file_action::none},
    {"characters outside the set are ignored",
     "",
     18,
     "a*b" + byte_text(key_ctrl_a) + "c\xe9" + byte_text(key_tab) + "!" + enter,
     {},
     "Abc",
     "Abc ",
     0,
     0,
     file_action::none},
    {"the accepted punctuation", "", 18, "o'neil (x)-_y" + enter, {}, "O'neil (x)-_y", "O'neil (x)-_y", 0, 0, file_action::none},
    {"a digit first stays", "", 18, "7th" + enter, {}, "7th", "7th", 0, 0, file_action::none},
    {"a parenthesis first stays", "", 18, "(a)" + enter, {}, "(a)", "(a)", 0, 0, file_action::none},
    {"an over-long initial text is kept whole and shows its end",
     std::string(39, 'q') + "z",
     18,
     enter,
     {},
     "Q" + std::string(38, 'q') + "z",
     std::string(18, 'q') + "z ",
     0,
     0,
     file_action::none},
    {"an over-long initial text can only be shortened",
     "abcdefghijklmnopqrstu",
     18,
     "z" + backspace + backspace + "z" + enter,
     {},
     "Abcdefghijklmnopqrs",
     "Abcdefghijklmnopqrs ",
     0,
     0,
     file_action::none},
    {"a character is added once the text holds the limit",
     "abcdefghijklmnopqrstu",
     18,
     backspace + backspace + backspace + "z" + enter,
     {},
     "Abcdefghijklmnopqrz",
     "Abcdefghijklmnopqrz ",
     0,
     0,
     file_action::none},
    {"backspace in an over-long text shows more of its start",
     "abcdefghijklmnopqrstu",
     18,
     backspace,
     {},
     "",
     "bcdefghijklmnopqrst ",
     0,
     0,
     file_action::none},
    {"a first letter of the initial text is made upper case", "dune", 18, "s" + enter, {}, "Dunes", "Dunes ", 0, 0, file_action::none},
    {"an initial text accepted as it is gets its capital", "sand caller", 18, enter, {}, "Sand caller", "Sand caller ", 0, 0, file_action::none},
    {"F2 on an initial text gets its capital", "dune", 18, "", {scan_f2}, "Dune", "Dune ", 0, 1, file_action::save},
    {"a first letter typed again is made upper case",
     "dune",
     18,
     backspace + backspace + backspace + backspace + "dune" + enter,
     {},
     "Dune",
     "Dune ",
     0,
     0,
     file_action::none},
    {"the initial text keeps every character", "../../p\xe9w", 18, enter, {}, "../../p\xe9w", "../../p\xe9w ", 0, 0, file_action::none},
    {"a code page 437 name shows its glyphs and loses a byte a character",
     "\x82l\x8ave\x8f",
     18,
     backspace + enter,
     {},
     "\x82l\x8ave",
     "\x82l\x8ave ",
     0,
     0,
     file_action::none},
    {"backspace removes a whole character of a name from the disk",
     "\xc3\x89lan \xe2\x82\xac",
     18,
     backspace + backspace + backspace + enter,
     {},
     "\xc3\x89la",
     "\x90la ",
     0,
     0,
     file_action::none},
    {"F2 accepts and asks for Save", "", 18, "kor", {scan_f2}, "Kor", "Kor ", 0, 1, file_action::save},
    {"F3 cancels and asks for Open", "", 18, "kor", {scan_f3}, "***", "kor ", 0, 1, file_action::open},
    {"other extended keys are ignored", "", 18, "ab", {scan_up, scan_f1, scan_alt_enter}, "", "ab ", 0, 0, file_action::none},
};

// Runs each row as a separate program and compares the result, the screen and the way the field
// was left. The messages carry the case name, since all rows share one test.
TEST(line_input_field, key_sequences) {
    for (const field_case& c : cases) {
        field_initial = c.initial;
        field_limit = c.limit;
        std::vector<memory_event> script;
        add_text(script, 10, c.typed);
        // The first free time after the typed keys. The three keys of "kor" come at 10, 20 and 30,
        // so F2 follows at 40.
        long at = 10 + 10 * static_cast<long>(c.typed.size());
        for (int scan : c.extended) {
            script.push_back(ext_at(at, scan));
            at += 10;
        }
        memory_run r = memory_run_program(run_field, script);
        // These two cases send no key that closes the field, so it is still open when the script
        // ends. There is no result to compare and the cursor is still on. The names are matched as
        // text here, so renaming either case in the table means changing it here too.
        bool finished = c.name != std::string("other extended keys are ignored") &&
                        c.name != std::string("backspace in an over-long text shows more of its start");
        // The table scripts no snapshots, so the single one expected is the "end" picture read
        // below.
        EXPECT_EQ(!r.exited && r.snapshots.size() == 1, true) << c.name;
        if (finished) {
            EXPECT_EQ(field_text(), c.result) << c.name;
        }
        const screen_snapshot& s = shot(r, "end");
        // The last column is included: "Duke " has five cells, from 53 to 52 + 5 = 57.
        EXPECT_EQ(s.text(12, 53, 52 + static_cast<int>(c.on_screen.size())), c.on_screen) << c.name;
        // The colours are looked at only where a text was accepted; empty, cancelled and
        // unfinished entries are left out.
        if (!c.result.empty() && c.result != "***") {
            EXPECT_EQ(s.attr_at(53, 12), black_on_light_grey) << c.name;
        }
        if (finished) {
            // An accepted empty text and a cancelled entry differ: the first holds an empty
            // string, the second holds no text at all. Only the first may count as unnamed.
            EXPECT_EQ(field_left.text && field_left.text->empty(), c.unnamed == 1) << c.name;
        }
        // This also holds for the unfinished cases, where the cleared result must show neither
        // exit.
        EXPECT_EQ(field_left.exit == field_exit::save_key || field_left.exit == field_exit::open_key,
                  c.editor_done == 1)
            << c.name;
        EXPECT_EQ(field_left.command.action, c.pending) << c.name;
        if (c.pending != file_action::none) {
            EXPECT_EQ(field_left.command.letter, 'F') << c.name;
        }
        if (finished) {
            EXPECT_EQ(s.cursor_shape, 0) << c.name << ": cursor switched off";
        }
    }
}

TEST(line_input_field, cursor_stands_behind_the_text) {
    // Two letters and the typed "c" fill columns 53 to 55, so the cursor belongs on 56. The
    // picture is taken at 50, well after the key at 10 and with the field still open.
    field_initial = "Ab";
    field_limit = 18;
    memory_run r = memory_run_program(run_field, {key_at(10, 'c'), snap_at(50, "typing")});
    const screen_snapshot& s = shot(r, "typing");
    EXPECT_EQ(s.cursor_column, 53 + 3);
    EXPECT_EQ(s.cursor_row, 12);
    EXPECT_EQ(s.cursor_shape, 1);
}

TEST(line_input_field, a_long_initial_text_stays_inside_the_field) {
    field_initial = std::string(40, 'q');
    field_limit = 18;
    // Backspace cuts the text from 40 to 39 characters, still more than the 19 that show. Both
    // pictures must therefore look the same, with the cursor on column 72.
    memory_run r =
        memory_run_program(run_field, {snap_at(50, "open"), key_at(60, key_backspace), snap_at(100, "shortened")});
    for (const char* label : {"open", "shortened"}) {
        const screen_snapshot& s = shot(r, label);
        EXPECT_EQ(s.text(12, 53, 72), std::string(19, 'q') + " ") << label;
        EXPECT_EQ(s.cursor_column, 72) << label << ": the cursor on the field's last cell";
        // Column 52 lies just before the field, 73 and 74 are the window's last two columns behind
        // it, and 80 is the screen's edge.
        for (int column : {52, 73, 74, 80}) EXPECT_NE(s.char_at(column, 12), 'q') << label << ", column " << column;
        for (int column = 1; column <= 80; ++column) EXPECT_NE(s.char_at(column, 13), 'q') << "nothing wraps";
    }
}

// Keys that arrive together (a burst over ssh, an input method's word) were all typed before the
// first was handled: every one is kept, Enter among them too.
TEST(line_input_field, keys_that_arrive_together_are_all_kept) {
    field_initial = "";
    field_limit = 18;
    std::vector<memory_event> burst;
    // All keys carry the same time, 10, so they are waiting together when the field reads the
    // first.
    for (char ch : std::string("o'neil (x)") + enter) burst.push_back(key_at(10, static_cast<unsigned char>(ch)));
    memory_run r = memory_run_program(run_field, burst);
    EXPECT_EQ(field_text(), "O'neil (x)");
    field_initial = "Du";
    // The text goes Dun, Dune, Dun, Dunk, Dunke: Backspace in the middle of a burst acts in its
    // turn and removes the "e" just before it.
    memory_run_program(run_field, {key_at(10, 'n'), key_at(10, 'e'), key_at(10, key_backspace), key_at(10, 'k'),
                                   key_at(10, 'e'), key_at(30, key_enter)});
    EXPECT_EQ(field_text(), "Dunke");
}

// A click on the top row ends the entry and accepts the text, capital included. Column 9 gives no
// menu letter, yet it closes the field just the same.
TEST(line_input_field, click_on_the_menu_bar) {
    struct {
        int column;
        int letter;
    } cases[] = {{19, 'P'}, {9, no_letter}, {5, 'I'}};
    for (const auto& c : cases) {
        field_initial = "";
        field_limit = 18;
        std::vector<memory_event> script;
        add_text(script, 10, "ab");
        add_click(script, 100, c.column, 1, 2);  // any button counts
        memory_run r = memory_run_program(run_field, script);
        EXPECT_EQ(field_text(), "Ab");
        EXPECT_EQ(field_left.command.letter, c.letter);
        EXPECT_EQ(field_left.exit, field_exit::menu_bar);
        // The last key reads as Esc although the text was accepted, so code that must tell the two
        // apart has to look at the exit and not at this key.
        EXPECT_EQ(screen_state.last_key, key_esc);
    }
}

TEST(line_input_field, clicks_off_the_menu_bar_do_nothing) {
    field_initial = "";
    field_limit = 18;
    std::vector<memory_event> script;
    // The first click is on the field's own row, inside the window but left of the field; the
    // second is on row 25. Neither may close the field, or the "z" and Enter that follow would not
    // be taken.
    add_click(script, 10, 40, 12);
    add_click(script, 100, 5, 25);
    script.push_back(key_at(200, 'z'));
    script.push_back(key_at(210, key_enter));
    memory_run r = memory_run_program(run_field, script);
    EXPECT_EQ(field_text(), "Z");
    EXPECT_EQ(field_left.exit, field_exit::enter);
    EXPECT_EQ(field_left.command.action, file_action::none);
}

}  // namespace
