// SPDX-License-Identifier: MIT
// The index layout step by step: for one database line and the state before it, the bytes it
// gives and the state after it, in every layout; and the title blocks.
#include "index/index_layout.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Longer than the 40 bytes of a column, so the two-column cases have to cut it; short_underline
// below is its counterpart that has to be padded.
const std::string underline_line = std::string(50, '_') + "\n";

// Layouts by name: ASCII Text or Document, one or two columns, Underline on or off.
index_options layout(bool document, bool two_columns, bool underline = true) {
    // The options not set here keep their defaults, among them crlf, which only the test of the
    // form changes.
    index_options options;
    options.document = document;
    options.two_columns = two_columns;
    options.underline = underline;
    return options;
}
// These and the lines below must stay above the table of cases: objects in one file are
// initialized in the order they are defined, and the table copies them.
const index_options ascii_1 = layout(false, false), ascii_2 = layout(false, true);
const index_options doc_1 = layout(true, false), doc_2 = layout(true, true);

// One row is one step: the state put in, the bytes the line adds, and the state expected after.
// Both flags are given on each side because a line that writes nothing must leave them as they
// were.
struct layout_case {
    const char* name;
    std::string line;
    index_options options;
    int level_before;
    bool left_before;  // next_is_left before the line
    bool open_before;  // row_open before the line
    std::string bytes;
    int level_after;
    bool left_after;
    bool open_after;
};

// Found by the test library through the argument's namespace. Failures then show the case by its
// name instead of a dump of the object's bytes.
void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class layout_table : public ::testing::TestWithParam<layout_case> {};

TEST_P(layout_table, bytes_and_state) {
    const layout_case& c = GetParam();
    // The class has major access to E and minor access to F. A spell of sphere E is thus listed at
    // any level in the table, one of F only up to level 3, and one of A not at all. The three
    // values set next replace the start values, so that a row can begin in mid-index.
    index_layout_state state = layout_start("Ef");
    state.level_count = c.level_before;
    state.next_is_left = c.left_before;
    state.row_open = c.open_before;
    // The text already there shows that the layout only appends: it must survive even when the
    // line gives no bytes.
    std::string out = "before|";
    layout_line(c.line, c.options, state, out);
    EXPECT_EQ(out, "before|" + c.bytes);
    EXPECT_EQ(state.level_count, c.level_after);
    EXPECT_EQ(state.next_is_left, c.left_after);
    EXPECT_EQ(state.row_open, c.open_after);
}

// The name takes columns 3 to 12, so substr(13) in the cases is all that follows it. The "(R)"
// makes the spell reversible, which the two-column Document layout shows by italics.
const std::string ember = database_entry("Ember Ward", "F W", "(R)");
// Fifteen characters of name after the prefix of three: what follows begins at 18.
const std::string sand = database_entry("Whisper of Sand", "E");

// A spell line that ends right after its sphere letter in column 37, and underline lines.
const std::string short_spell = database_entry("Cinder Veil", "F").substr(0, 37) + "\n";
// Shorter than a column by four, so the cases expect four blanks after it.
const std::string short_underline = std::string(36, '_') + "\n";
const std::string twelve = database_entry("Twelve chars", "E");
// The line feed is taken off, 600 bytes are added and a new line feed is put at the end, so it is
// still a single line.
const std::string long_spell = sand.substr(0, sand.size() - 1) + std::string(600, 'x') + "\n";

// A column is the first 37 bytes of the line and a gap of three blanks, 40 in all. The reversible
// name in italics is 48 bytes because its four printer codes of two bytes each take no width: 3 +
// 4 + 10 + 4 + 23 + 1 + 3. A left column leaves the row open, and a right one ends it with a line
// feed. The literal of that case is split before "Ember" because E is a hex digit and would be
// read into the escape \x34.
const layout_case cases[] = {
    {"heading, one column", "Level 1\n", ascii_1, 0, false, false, "Level 1\n\n", 1, true, false},
    {"2nd heading, one column: whole", "Level 2\n", ascii_1, 1, false, false, "Level 2\n\n", 2, true, false},
    {"1st heading, two columns", "Level 1\n", ascii_2, 0, false, false, "Level 1\n\n", 1, true, false},
    {"2nd heading, two columns: four line ends, the heading whole", "Level 2\n", ascii_2, 1, true, false,
     "\n\n\n\nLevel 2\n\n", 2, true, false},
    {"2nd heading, two columns, led by a form feed: the form feed dropped", "\fLevel 2\n", doc_2, 1, true, false,
     "\n\n\n\nLevel 2\n\n", 2, true, false},
    {"4th heading, two columns, a row open: its four line ends close it", "Level 4\n", ascii_2, 3, false, true,
     "\n\n\n\nLevel 4\n\n", 4, true, false},
    {"3rd heading, two columns, a row open: one line end closes it first", "Level 3\n", ascii_2, 2, false, true,
     "\nLevel 3\n\n", 3, true, false},
    {"3rd heading, one column: nothing closes a row", "Level 3\n", ascii_1, 2, false, false, "Level 3\n\n", 3, true,
     false},
    {"ignored line", "\n", ascii_1, 1, true, false, "", 1, true, false},
    {"one character and its line feed", "x\n", doc_2, 1, true, false, "", 1, true, false},
    {"not selected: no sphere of the class", database_entry("Gust Lantern", "A"), ascii_1, 1, true, false, "", 1, true,
     false},
    {"not selected: minor access above level 3", database_entry("Brine Knot", "W F"), ascii_1, 4, true, false, "", 4,
     true, false},
    {"ASCII, one column: unchanged", ember, ascii_1, 1, true, false, ember, 1, true, false},
    {"ASCII, one column: a short line unchanged", short_spell, ascii_1, 1, true, false, short_spell, 1, true, false},
    {"Document, one column: name in double strike, (R) kept, no italics", ember, doc_1, 1, true, false,
     "__ \x1bGEmber Ward\x1bH" + ember.substr(13), 1, true, false},
    {"ASCII, two columns, left column: cut to 40, gap", ember, ascii_2, 1, true, false, ember.substr(0, 37) + "   ", 1,
     false, true},
    {"ASCII, two columns, right column: the row ends", ember, ascii_2, 1, false, true, ember.substr(0, 37) + "   \n", 1,
     true, false},
    {"ASCII, two columns: a short spell line keeps its letter in column 37", short_spell, ascii_2, 1, true, false,
     short_spell.substr(0, 37) + "   ", 1, false, true},
    {"Document, two columns: a short spell line padded to the column", short_spell, doc_2, 1, false, true,
     "__ \x1bGCinder Veil\x1bH" + std::string(22, ' ') + "F   \n", 1, true, false},
    {"Document, two columns: a reversible name in italics, 48 bytes", ember, doc_2, 1, false, true,
     "__ \x1bG\x1b\x34"
     "Ember Ward\x1bH\x1b\x35" +
         std::string(23, ' ') + "F   \n",
     1, true, false},
    {"Document, two columns: a plain name", sand, doc_2, 1, true, false,
     "__ \x1bGWhisper of Sand\x1bH" + std::string(18, ' ') + "E" + "   ", 1, false, true},
    {"entry before the first heading, two columns: a row of its own", sand, ascii_2, 0, false, false,
     sand.substr(0, 37) + "   \n", 0, true, false},
    {"underline line, one column, Document: never rewritten", underline_line, doc_1, 1, true, false, underline_line, 1,
     true, false},
    {"long underline line, left column: cut to 40, no gap", underline_line, ascii_2, 1, true, false,
     std::string(40, '_'), 1, false, true},
    {"long underline line, right column", underline_line, doc_2, 1, false, true, std::string(40, '_') + "\n", 1, true,
     false},
    {"short underline line, left column: padded, its line feed gone", short_underline, ascii_2, 1, true, false,
     std::string(36, '_') + "    ", 1, false, true},
    {"short underline line, right column: padded, then the row's end", short_underline, doc_2, 1, false, true,
     std::string(36, '_') + "    \n", 1, true, false},
    {"underline line with Underline off: not written", underline_line, layout(false, false, false), 1, true, false, "",
     1, true, false},
    {"underline line with a class letter, Underline off: not written", database_entry("", "E", "   ", '_'),
     layout(true, true, false), 1, true, false, "", 1, true, false},
    {"Document, a line without a pair of spaces: the name runs to the line feed", "__ " + std::string(33, '-') + "E\n",
     doc_1, 1, true, false, "__ \x1bG" + std::string(33, '-') + "E\x1bH\n", 1, true, false},
    {"Document, a line without a name (the pair begins in the prefix): the codes around nothing",
     database_entry("", "E"), doc_1, 1, true, false, "__ \x1bG\x1bH" + database_entry("", "E").substr(2), 1, true,
     false},
    {"Document, a name whose pair of spaces begins at the 16th character", twelve, doc_1, 1, true, false,
     "__ \x1bGTwelve chars\x1bH" + twelve.substr(15), 1, true, false},
    {"Document, a line longer than any read: the same rewrite", long_spell, doc_1, 1, true, false,
     "__ \x1bGWhisper of Sand\x1bH" + long_spell.substr(18), 1, true, false},
};

// Makes a separate test of each row, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(lines, layout_table, ::testing::ValuesIn(cases));

TEST(index_layout, the_end_closes_an_open_row) {
    // Only two columns can leave a row unfinished, when the last entry stood on the left. Without
    // the closing line feed the index would end in mid-line.
    struct {
        const char* name;
        index_options options;
        bool row_open;
        std::string bytes;
    } cases[] = {
        {"two columns, a left column open", ascii_2, true, "\n"},
        {"two columns, the last row ended", doc_2, false, ""},
        {"one column", ascii_1, false, ""},
    };
    for (const auto& c : cases) {
        // A state of default values is enough, as only row_open is put to use in these cases.
        index_layout_state state;
        state.row_open = c.row_open;
        std::string out;
        layout_end(c.options, state, out);
        EXPECT_EQ(out, c.bytes) << c.name;
        // The flag must be down afterwards in each case, whether or not a line end was written.
        EXPECT_FALSE(state.row_open) << c.name;
    }
}

// The form as the run uses it gives the bytes of the steps one by one, in their order, however
// many entries come between two other lines: a few, or many more than fill a write.
TEST(index_layout, the_form_gives_the_bytes_of_the_steps) {
    // The lines mix what the form must handle in one run: plain and reversible names, an underline
    // line, one far longer than a column, one that ends at its sphere letter and one with no name.
    const std::string lines[] = {sand, ember, underline_line, twelve, long_spell, short_spell,
                                 database_entry("", "E")};
    for (bool crlf : {false, true}) {
        for (bool two_columns : {false, true}) {
            // Entries alternate between left and right, so 1 and 3 under a heading leave a row
            // open for the next heading or the end to close, while 5000 leave none. The large
            // count also makes the output pass the size at which it is taken away below.
            for (int between : {1, 3, 5000}) {
                index_options options = layout(true, two_columns);
                options.crlf = crlf;
                layout_form form(options, "Sand Caller", false);
                // The state belongs to the steps alone. The form keeps its own, and equal bytes
                // show that the two stay in line through all three headings.
                index_layout_state state;
                std::string by_form, by_steps, out;
                form.title(out);
                layout_title(options, "Sand Caller", false, by_steps);
                for (int level = 1; level <= 3; ++level) {
                    std::string heading = "Level " + std::to_string(level) + "\n";
                    form.level_line(heading, level, 0, out);
                    layout_level(heading, options, state, by_steps);
                    for (int i = 0; i < between; ++i) {
                        // Adding the level shifts the start, so each heading is followed by a
                        // different line: ember first under level 1, the underline line under
                        // level 2. The 7 must match the number of lines above.
                        const std::string& line = lines[(i + level) % 7];
                        // Compares addresses, which works because line is a reference into the
                        // array; a copy would make this false for each entry.
                        bool underline = &line == &lines[2];
                        form.entry(line, underline, level, 0, out);
                        layout_entry(line, underline, options, state, by_steps);
                        // As the run does: what the form has given so far is written now and then.
                        if (out.size() > 40000) {
                            // Emptying the output between entries shows that the form does not
                            // rely on finding its earlier bytes there.
                            by_form += out;
                            out.clear();
                        }
                    }
                }
                // The end must come before the last piece is added to by_form, or the closing
                // bytes would be missing from the comparison.
                form.end(out);
                layout_end(options, state, by_steps);
                by_form += out;
                EXPECT_EQ(by_form, by_steps) << "crlf " << crlf << ", two columns " << two_columns << ", " << between
                                             << " entries under each heading";
            }
        }
    }
}

TEST(index_layout, title_blocks) {
    // In a Document title the name stands between printer codes, which are all turned off again
    // before " Spells". Without a title the set-up codes are still sent, since the entries that
    // follow are printed under them, while plain ASCII gives nothing at all.
    struct {
        const char* name;
        index_options options;
        bool untitled;
        std::string bytes;
    } cases[] = {
        {"ASCII", ascii_1, false, "Sand Caller Spells\n\n\n\n\n"},
        {"ASCII, unnamed printout", ascii_2, true, ""},
        {"Document", doc_1, false, "\x1bl\x08\x1bM\x1bW1\x1bG\x1b\x34Sand Caller\x1b\x35\x1bW0\x1bH Spells\n\n\n\n\n"},
        {"Document, unnamed printout: the printer set-up alone", doc_2, true, "\x1bl\x08\x1bM"},
    };
    for (const auto& c : cases) {
        std::string out;
        layout_title(c.options, "Sand Caller", c.untitled, out);
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

}  // namespace
