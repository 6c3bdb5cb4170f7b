// SPDX-License-Identifier: MIT
// The sample spell database that the installation ships keeps the database's column format.
#include "harness.h"
#include "index/spell_database.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

// Walks the shipped sample file once, line by line, holding spell lines to fixed columns and
// gathering totals that are checked after the loop. Level headings and ignored lines drop out
// first, underlines next, so the name and sphere checks see just spell lines. A failed ASSERT ends
// the test at once, which keeps the later substr and index calls in range; a failed EXPECT is
// recorded and the walk goes on.
TEST(sample_database, keeps_the_column_format) {
    std::string bytes = file_bytes(std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT");
    ASSERT_FALSE(bytes.empty());
    std::istringstream in(bytes);
    std::string line;
    int levels = 0, spells = 0, underlines = 0, reversible = 0, shared = 0;
    std::set<char> letters;
    std::set<std::string> names;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << "line " << number << " ends in CR LF";
        line.pop_back();
        // The CR is gone by now and the added one counts the LF put back below, so a line holds at
        // most 253 characters of text.
        ASSERT_LE(line.size() + 1, 254u) << "line " << number;
        std::string read = line + "\n";
        line_kind kind = classify_line(read);
        if (kind == line_kind::level) {
            ++levels;
            continue;
        }
        if (kind == line_kind::ignored) continue;
        ASSERT_GE(line.size(), 47u) << "line " << number << " reaches column 47";
        if (is_underline_line(read)) {
            ++underlines;
            continue;
        }
        ++spells;
        EXPECT_EQ(line.substr(0, 3).find("  "), std::string::npos) << "line " << number << ": prefix";
        size_t pair = line.find("  ");
        ASSERT_NE(pair, std::string::npos) << "line " << number;
        // A pair at index 34 at the latest leaves 34 - 3 = 31 characters for the name, the limit
        // checked below.
        ASSERT_LE(pair, 34u) << "line " << number << ": the name ends by column 34";
        std::string name = line.substr(3, pair - 3);
        EXPECT_FALSE(name.empty()) << "line " << number;
        EXPECT_NE(name[0], ' ') << "line " << number;
        EXPECT_LE(name.size(), 31u) << "line " << number;
        EXPECT_TRUE(names.insert(name).second) << "line " << number << ": " << name << " twice";
        EXPECT_EQ(line[34], ' ') << "line " << number << ": column 35";
        // Columns 37 to 47: 36 + 11 = 47, the length demanded above.
        std::string field = line.substr(36, 11);
        int in_field = 0;
        for (char ch : field) {
            if (ch == 'A' || ch == 'E' || ch == 'F' || ch == 'W' || ch == 'C') {
                letters.insert(ch);
                ++in_field;
            } else {
                EXPECT_TRUE(ch == ' ' || ch == '/' || ch == ',') << "line " << number << ": sphere field " << field;
            }
        }
        EXPECT_GE(in_field, 1) << "line " << number;
        if (in_field > 1) ++shared;
        if (is_reversible(read)) ++reversible;
    }
    // Lower bounds, so the sample may gain spells, while an empty or cut-off file fails.
    EXPECT_GE(levels, 7);
    EXPECT_GE(spells, 140);
    EXPECT_EQ(letters, (std::set<char>{'A', 'C', 'E', 'F', 'W'}));
    EXPECT_GT(shared, 10) << "spells held by several spheres";
    EXPECT_GT(reversible, 10);
    EXPECT_GT(underlines, 7);
}

}  // namespace
