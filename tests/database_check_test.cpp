// SPDX-License-Identifier: MIT
// The database check: the report for a fixture with one problem of each kind (byte for byte),
// the shipped database without problems, the line checks one by one, unreadable files, and the
// per-class listing of the Sand Caller on the example database.
#include "index/database_check.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace {

// A spell line whose tail is "self" unless given.
std::string entry(const std::string& name, const std::string& spheres, const std::string& tail = "self",
                  char marker = ' ') {
    // The cases below depend on the columns this builds: the name begins at column 4, the marker
    // stands in column 35, the spheres fill columns 37-47, and the tail begins at column 48 with a
    // line feed after it. So a tail of 206 characters makes a line of 47 + 206 = 253, and the tab
    // of "Gust\tLantern" falls on column 8.
    return database_entry(name, spheres, tail, marker);
}

// A database of these bytes in a temporary folder of the test's own.
struct temp_database {
    temp_installation folder{true, false, false, false};
    // Members are initialised in the order they are declared, so folder has to stay above path,
    // which reads folder.root.
    std::string path = folder.root + "/DATA/KVSPELLS.TXT";
    // The constructor body runs after both members are set up. The file that set_database fills
    // has to be the one path names, or the checks would read other bytes than the case gives.
    explicit temp_database(const std::string& bytes) { folder.set_database(bytes); }
};

// A count of zero or less gives an empty text.
std::string times(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The folder becomes a std::string first, because two plain character pointers cannot be added.
std::string fixture_path(const std::string& name) { return std::string(KVPRIEST_FIXTURE_DIR) + "/" + name; }

TEST(database_check, report_of_the_fixture_with_one_problem_of_each_kind) {
    database_check check = check_database(fixture_path("problems_spells.txt"));
    ASSERT_EQ(check.error, 0);
    // The name handed to the report is only printed, so the golden file holds "problems.txt" and
    // not the fixture's real name or folder.
    EXPECT_EQ(format_check_report("problems.txt", check.problems), fixture_bytes("golden/problems_check.file"));
    // A set, since a kind may occur on several lines of the fixture and still has to count as one.
    std::set<int> kinds;
    for (const database_problem& problem : check.problems) kinds.insert(problem.kind);
    // The loop takes the kinds to be consecutive numbers from problem_long_line to
    // problem_long_underline. A kind added between the two needs a line in the fixture and in the
    // golden report; one added outside them is not asked for here unless the bounds move too.
    for (int kind = problem_long_line; kind <= problem_long_underline; ++kind)
        EXPECT_EQ(kinds.count(kind), 1u) << "the fixture shows problem kind " << kind;
}

TEST(database_check, the_shipped_database_has_no_problem) {
    database_check check = check_database(KVPRIEST_TEMPLATE_DIR "/DATA/KVSPELLS.TXT");
    // The error is tested apart from the report: a file that cannot be opened has an empty problem
    // list as well, and an empty list is reported as "no problems found".
    EXPECT_EQ(check.error, 0);
    EXPECT_EQ(format_check_report("KVSPELLS.TXT", check.problems), "KVSPELLS.TXT: no problems found\n");
}

TEST(database_check, the_example_database_has_only_its_long_rule) {
    database_check check = check_database(fixture_path("example_spells.txt"));
    EXPECT_EQ(check.error, 0);
    EXPECT_EQ(format_check_report("KVSPELLS.TXT", check.problems),
              "KVSPELLS.TXT:5: underline line longer than 40 characters (two columns print only its first 40)\n"
              "KVSPELLS.TXT: 1 problem found\n");
}

TEST(database_check, report_counts_one_problem) {
    // A list made by hand tests the formatting without a file: the name is printed with its folder
    // as given, and a single problem is counted as "1 problem", not "1 problems".
    std::vector<database_problem> one = {{12, problem_tab, "tab at column 8"}};
    EXPECT_EQ(format_check_report("DATA/KVSPELLS.TXT", one),
              "DATA/KVSPELLS.TXT:12: tab at column 8\nDATA/KVSPELLS.TXT: 1 problem found\n");
}

// Each problem is handed on as soon as its line is read, in the report's order: on one long line,
// the long line first, then what text mode hides, then the first read's problems by kind, its
// later reads that are read as Level lines among those of their kind. A handler that says no more
// stops the check there.
TEST(database_check, problems_are_handed_on_as_found_in_the_report_order) {
    // The line has 659 characters and one read takes at most 254, so it is read as columns 1-254,
    // 255-508 and 509-659. The two "Level" words begin at columns 348 and 653, one in the second
    // read and one in the third. The first read holds the byte 0xe9 at column 7, the tab at column
    // 8 and the "X" in column 35.
    const std::string long_line =
        entry("Caf\xe9\tKnot", "E", std::string(300, 'x') + "Level" + std::string(300, 'y') + "Level 9", 'X');
    temp_database database("Level 1\n" + long_line + "Level 3\n" + entry("Ember", "e"));
    std::vector<std::pair<int, int>> order;
    check_result result = check_database_as_found(database.path, [&order](const database_problem& problem) {
        order.push_back({problem.line, problem.kind});
        return true;
    });
    EXPECT_EQ(result.error, 0);
    // The result carries its own count of problems, which has to agree with the number of calls
    // the handler got.
    EXPECT_EQ(result.problems, static_cast<long>(order.size()));
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{2, problem_long_line},
                                                       {2, problem_high_byte},
                                                       {2, problem_level_in_entry},
                                                       {2, problem_level_in_entry},
                                                       {2, problem_tab},
                                                       {2, problem_column_35},
                                                       {3, problem_level_number},
                                                       {4, problem_sphere_letters},
                                                       {4, problem_no_sphere_letter}}));
    std::vector<int> lines;
    result = check_database_as_found(database.path, [&lines](const database_problem& problem) {
        lines.push_back(problem.line);
        return lines.size() < 3;
    });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(lines, (std::vector<int>{2, 2, 2})) << "nothing after the handler said no more";
}

// A missing file fails when it is opened, while a folder may open and fail only at the first read.
// Both have to come back as an errno, from the check and from the listing alike.
TEST(database_check, unreadable_file_gives_its_errno) {
    temp_database database("Level 1\n");
    database_check missing = check_database(database.folder.root + "/DATA/MISSING.TXT");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.problems.empty());
    EXPECT_EQ(check_database(database.folder.root + "/DATA").error, EISDIR);
    // This handler fails the test if it is called at all: the listing may not even write its first
    // line, the class and sphere code, before it knows that the file can be read.
    auto nothing = [](std::string_view) {
        ADD_FAILURE() << "no text for a file that cannot be read";
        return true;
    };
    EXPECT_EQ(write_class_listing(database.folder.root + "/DATA/MISSING.TXT", "Tide", "E", nothing).error, ENOENT);
    EXPECT_EQ(write_class_listing(database.folder.root + "/DATA", "Tide", "E", nothing).error, EISDIR);
}

// The listing of a class as the check writes it, all of it; "" after an error.
std::string listing_of(const std::string& path, const std::string& class_name, const std::string& sphere_code) {
    std::string text;
    // Returning true for every piece asks for the whole listing. On an error the pieces gathered
    // so far are dropped, so a failed read shows up as "" in a comparison with the expected text.
    listing_result result = write_class_listing(path, class_name, sphere_code, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return result.error ? "" : text;
}

struct expected_problem {
    int line;
    int kind;
    std::string part;  // a piece of the message, or "" for any
};

// The problems stand in the report's order and are compared one by one by position; an empty list
// means that the bytes must give no problem.
struct line_case {
    const char* name;
    std::string bytes;
    std::vector<expected_problem> problems;
};

const std::string level_1 = "Level 1\n";
// A correct entry, used as filler around the line under test; it adds no problem of its own but
// does take up a line number.
const std::string good = entry("Whisper of Sand", "E");

// CRs are left out of a line's length. In the case of CR line ends, "Level 1" has 7 characters and
// each of the six entries 47 + 4 = 51, which gives 7 + 6 * 51 = 313. The bytes hold seven CRs, but
// the last one ends the file and is not a problem there, so six are reported.
TEST(database_check_lines, each_check_on_its_own) {
    // Headings are numbered by counting, and the number written in them is only compared with that
    // count. A title such as "Priest spells by Level" therefore becomes level 1, and the "Level 1"
    // below it is reported as level 2. A spell named "Levelled Ground" shifts the later levels in
    // the same way, while "LEVEL 2" or "Sea-level" does not, because only the exact spelling
    // "Level" counts.
    const line_case cases[] = {
        {"a correct file",
         level_1 + "\n" + good + entry("Ember Ward", "F W", "(R) self") + std::string(40, '_') + "\n",
         {}},
        {"separators in the sphere field", level_1 + entry("A", "F/W") + entry("B", "C,E") + entry("C", "AEFWC"), {}},
        {"an ignored line of one character", level_1 + "x\n" + good, {}},
        {"a line of two characters is an entry", level_1 + "xy\n", {{2, problem_no_sphere_letter, ""}}},
        {"a short stray note",
         level_1 + "see the rules for each level\n",
         {{2, problem_no_sphere_letter, "columns 37-47"}}},

        // Headings.
        {"a heading led by a form feed, or with free text",
         "\fLevel 1\nLevel 2 (the second circle)\n=== Level 3 ===\n" + good,
         {}},
        {"a heading with long free text", "Spells of Level 1, granted by the Elder Circle of the Earth\n" + good, {}},
        {"a heading number with a leading zero", "Level 01\n" + good, {}},
        {"the first heading numbered 2", "Level 2\n" + good, {{1, problem_level_number, "reads 2 but is level 1"}}},
        {"a title holding the word shifts every heading",
         "Priest spells by Level\nLevel 1\n" + good,
         {{1, problem_level_number, "no number (the index counts it as level 1)"},
          {2, problem_level_number, "reads 1 but is level 2"}}},
        {"a spell name holding the word",
         level_1 + entry("Levelled Ground", "E") + "Level 2\n",
         {{2, problem_level_in_entry, "every later level shifts"},
          {3, problem_level_number, "reads 2 but is level 3"}}},
        {"a spell holding the word, its sphere letter in lower case",
         level_1 + entry("Levelled Ground", "e"),
         {{2, problem_level_in_entry, ""}}},
        {"free text holding the word",
         level_1 + entry("Stone Ward", "E", "Level 5 only"),
         {{2, problem_level_in_entry, ""}}},
        {"an underline line holding the word",
         level_1 + std::string(40, '_') + "Level" + std::string(15, '_') + "\n",
         {{2, problem_level_in_entry, ""}}},
        {"an entry-shaped line that begins with the word is a heading", "Level 1" + entry("", "E").substr(7), {}},
        {"a heading in another letter case",
         level_1 + good + "LEVEL 2\n  level 3\n",
         {{3, problem_heading_case, "not counted"}, {4, problem_heading_case, ""}}},
        {"the word in another case inside a spell", level_1 + entry("Sea-level Ward", "W"), {}},

        // Entries.
        {"entries before the first heading",
         "\n" + good + std::string(40, '_') + "\n" + level_1,
         {{2, problem_before_first_level, "level 0"}, {3, problem_before_first_level, ""}}},
        {"column 35 not blank",
         level_1 + entry("Ember Ward", "F", "self", 'x'),
         {{2, problem_column_35, "column 35 holds \"x\""}}},
        {"a tab in the name, a tab in the free text",
         level_1 + entry("Gust\tLantern", "A") + entry("Reed", "W", "\tself"),
         {{2, problem_tab, "tab at column 8"}}},
        {"a tab in column 35",
         level_1 + entry("Ember Ward", "F", "self", '\t'),
         {{2, problem_tab, "column 35"}, {2, problem_column_35, "holds a tab"}}},
        {"lower-case and foreign letters in the sphere field",
         level_1 + entry("A", "F w") + entry("B", "X (R)") + entry("C", "f"),
         {{2, problem_sphere_letters, "holds \"w\""},
          {3, problem_sphere_letters, "holds \"XR\""},
          {3, problem_no_sphere_letter, ""},
          {4, problem_sphere_letters, "\"f\""},
          {4, problem_no_sphere_letter, ""}}},
        {"a sphere letter behind column 47", level_1 + entry("A", "", "E"), {{2, problem_no_sphere_letter, ""}}},
        {"no pair of spaces",
         level_1 + "__ Thorn Ward" + std::string(21, '.') + " .E" + std::string(10, '.') + " self\n",
         {{2, problem_name_spaces, "no pair of spaces"}}},
        {"two spaces in the prefix field",
         level_1 + "_ " + entry("Thorn Ward", "E").substr(2),
         {{2, problem_name_spaces, "at column 2, before its name"}}},
        {"a name that begins with a space",
         level_1 + "__*" + entry("  Thorn Ward", "E").substr(3),
         {{2, problem_name_spaces, "at column 4, before its name"}}},
        {"two spaces inside the name",
         level_1 + entry("Iron  Cadence", "F"),
         {{2, problem_name_spaces, "only \"Iron\" in bold"}}},
        // Sphere letters three columns to the left: F at column 34, E at 36 (and W at 38).
        {"sphere letters before columns 37-47, none in them",
         level_1 + "__ Odd Line" + std::string(22, ' ') + "F E" + std::string(11, ' ') + "self\n",
         {{2, problem_no_sphere_letter, "sphere letters \"F E\" at columns 34-36, outside columns 37-47"}}},
        {"sphere letters before columns 37-47, one in them",
         level_1 + "__ Odd Line" + std::string(22, ' ') + "F E W" + std::string(9, ' ') + "self\n",
         {{2, problem_shifted_letters, "sphere letters \"F E\" at columns 34-36, outside columns 37-47"}}},
        {"one sphere letter at column 36",
         level_1 + "__ Odd Line" + std::string(24, ' ') + "E" + std::string(11, ' ') + "self\n",
         {{2, problem_no_sphere_letter, "\"E\" at column 36"}}},

        // Underline lines.
        {"underline lines of 40 characters or fewer, blanks after them not counted",
         level_1 + std::string(40, '_') + "\n" + entry("", "", "", '_') + std::string(40, '_') + "       \n",
         {}},
        {"an underline line longer than 40 characters",
         level_1 + std::string(41, '_') + "\n",
         {{2, problem_long_underline, "two columns print only its first 40"}}},
        {"a long underline line that ends the file", level_1 + std::string(60, '_'), {{2, problem_long_underline, ""}}},
        {"the sphere field of an underline line is not read", level_1 + entry("", "xyz", "", '_'), {}},

        // Long lines.
        {"253 characters and the line feed fit one read", level_1 + entry("A", "E", std::string(206, 'x')), {}},
        {"254 characters lose their line feed to a second read",
         level_1 + entry("A", "E", std::string(207, 'x')) + good,
         {{2, problem_long_line, "254 characters, one read takes 253 and the line feed (read as 2 lines)"}}},
        {"a line read three times counts as one physical line",
         level_1 + entry("A", "E", std::string(553, 'x')) + entry("B", "E", "", '?'),
         {{2, problem_long_line, "600 characters"}, {3, problem_column_35, ""}}},
        {"a long last line without a line feed",
         level_1 + entry("A", "E", std::string(300, 'x')).substr(0, 347),
         {{2, problem_long_line, "347 characters"}}},
        {"the word in the rest of a long line",
         level_1 + entry("A", "E", std::string(250, 'x') + " Level") + "Level 2\n",
         {{2, problem_long_line, ""},
          {2, problem_level_in_entry, "rest of this long line"},
          {3, problem_level_number, "is level 3"}}},

        // What text mode hides.
        {"CR LF line ends", "Level 1\r\n" + good.substr(0, good.size() - 1) + "\r\n\r\n", {}},
        {"a CR before CR LF and a CR at the end", "Level 1\r\r\n" + good + "\r", {}},
        {"a file of CR line ends is one long line",
         "Level 1\r" + times(good.substr(0, good.size() - 1) + "\r", 6),
         {{1, problem_long_line, "313 characters"}, {1, problem_lone_cr, "6 CRs"}}},
        {"a Ctrl-Z that ends the file", level_1 + good + "\x1a\x1a", {}},
        {"a Ctrl-Z before the end",
         level_1 + good + "\x1a" + entry("A", "", "", '?'),
         {{3, problem_end_of_data, "reads nothing after it"}}},
        {"a Ctrl-Z in the middle of a line",
         level_1 + "__ Ember\x1a Ward\n",
         {{2, problem_end_of_data, ""}, {2, problem_no_sphere_letter, ""}}},
        {"bytes above 127",
         level_1 + entry("\xc3\x86ther Knot", "C") + entry("Brine", "W", "caf\xe9"),
         {{2, problem_high_byte, "2 bytes above 127, the first 0xc3 at column 4"},
          {3, problem_high_byte, "byte 0xe9 above 127 at column 51"}}},
    };
    for (const line_case& c : cases) {
        temp_database database(c.bytes);
        database_check check = check_database(database.path);
        // An ASSERT leaves the whole test, so the cases after a failing one do not run; the EXPECT
        // lines let the loop go on.
        ASSERT_EQ(check.error, 0) << c.name;
        std::string report = format_check_report("KVSPELLS.TXT", check.problems);
        // The check in memory has to give the same report as the check of the file. Comparing the
        // formatted text covers line numbers, messages and order in one step.
        EXPECT_EQ(format_check_report("KVSPELLS.TXT", check_database_bytes(c.bytes).problems), report)
            << c.name << ": the same bytes in memory";
        // The sizes have to match before the loop below, which uses one index for both lists and
        // would otherwise run past the end of the shorter one.
        ASSERT_EQ(check.problems.size(), c.problems.size()) << c.name << "\n" << report;
        for (size_t i = 0; i < c.problems.size(); ++i) {
            const database_problem& found = check.problems[i];
            EXPECT_EQ(found.line, c.problems[i].line) << c.name << "\n" << report;
            EXPECT_EQ(found.kind, c.problems[i].kind) << c.name << "\n" << report;
            // Searching for an empty part finds it at position 0, so a case with "" accepts any
            // message of the right line and kind.
            EXPECT_NE(found.message.find(c.problems[i].part), std::string::npos) << c.name << "\n" << report;
        }
    }
}

TEST(database_check_listing, sand_caller_on_the_example_database) {
    // The capital E gives major access and the small f minor access, which ends at level 3. Brine
    // Knot at level 4 is open only through f and is left out, while Pebble Chorus at the same
    // level is listed through E. Level 3 keeps its heading although nothing is listed under it.
    // The total is 2 + 1 + 0 + 1 = 4.
    EXPECT_EQ(listing_of(fixture_path("example_spells.txt"), "Sand Caller", "Ef"),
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
              "4 spells listed, 1 left out: minor access ends at level 3\n");
}

TEST(database_check_listing, major_access_leaves_nothing_out) {
    std::string text = listing_of(fixture_path("example_spells.txt"), "Sand Caller", "EF");
    // With a capital F as well, Brine Knot moves from left out to listed, making five spells. The
    // line feed right after "5 spells listed" shows that the summary has no second half about
    // access.
    EXPECT_NE(text.find("level 4: Level 4\n  listed    Pebble Chorus\n  listed    Brine Knot\n5 spells listed\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("left out"), std::string::npos) << text;
}

// The listing follows the index's reading: spells above the first heading, headings with control
// characters, and an entry holding "Level" that the index takes for a heading.
TEST(database_check_listing, follows_the_index_reading) {
    // The entry "Levelled Ground" is the fourth line holding "Level", so it opens level 4 and is
    // not itself a spell. Ash Veil below it is then beyond the minor access of "f" and is left
    // out. Gust Lantern belongs to sphere A, which the code does not name, so it is neither listed
    // nor counted as left out, and the underline line is no spell.
    const std::string bytes = entry("Stray Ember", "F") + "\fLevel 1 \n" + entry("Cinder Veil", "F") + "Level 2\n" +
                              "Level 3\n" + entry("Levelled Ground", "F") + entry("Ash Veil", "F") +
                              entry("Gust Lantern", "A") + std::string(60, '_') + "\n";
    temp_database database(bytes);
    std::string in_memory;
    listing_result from_bytes =
        write_class_listing_bytes(bytes, "Ash Caller", "f", [&in_memory](std::string_view piece) {
            in_memory += piece;
            return true;
        });
    ASSERT_EQ(from_bytes.error, 0);
    // The text gathered in memory also serves as a check on the file: a failed read would give ""
    // and not match.
    EXPECT_EQ(in_memory, listing_of(database.path, "Ash Caller", "f")) << "the same bytes in memory";
    // The heading of level 1 is printed without its form feed and its blank at the end. The
    // heading of level 4 is the whole entry line, and entry() already ends it with the line feed,
    // so none is added after it.
    EXPECT_EQ(listing_of(database.path, "Ash Caller", "f"),
              "Ash Caller, sphere code f\n"
              "level 0: (before the first Level line)\n"
              "  listed    Stray Ember\n"
              "level 1: Level 1\n"
              "  listed    Cinder Veil\n"
              "level 2: Level 2\n"
              "level 3: Level 3\n"
              "level 4: " +
                  entry("Levelled Ground", "F") +
                  "  left out  Ash Veil\n"
                  "2 spells listed, 1 left out: minor access ends at level 3\n");
    // No level 0 without a spell listed there, and no spell left out of it counted.
    EXPECT_EQ(listing_of(database.path, "Tide", "W"),
              "Tide, sphere code W\nlevel 1: Level 1\nlevel 2: Level 2\nlevel 3: Level 3\nlevel 4: " +
                  entry("Levelled Ground", "F") + "0 spells listed\n");
}

}  // namespace
