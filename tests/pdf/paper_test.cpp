// SPDX-License-Identifier: MIT
// The paper choice: KVPRIEST_PAPER over the locale's paper, A4 otherwise, and no paper for a value
// that names none; the scale and the lines of each paper.
#include "pdf/paper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct paper_case {
    const char* name;
    const char* variable;
    int width_mm;
    int height_mm;
    const char* expected;  // null: the value names no paper
};

std::ostream& operator<<(std::ostream& out, const paper_case& c) { return out << c.name; }

class paper_choice_test : public testing::TestWithParam<paper_case> {};

TEST_P(paper_choice_test, picks) {
    const paper_case& c = GetParam();
    const paper_size* paper = choose_paper(c.variable, c.width_mm, c.height_mm);
    if (c.expected == nullptr) {
        EXPECT_EQ(paper, nullptr);
    } else {
        ASSERT_NE(paper, nullptr);
        EXPECT_STREQ(paper->name, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(paper, paper_choice_test,
                         testing::Values(paper_case{"nothing_said_is_a4", nullptr, 0, 0, "A4"},
                                         paper_case{"a4_locale", nullptr, 210, 297, "A4"},
                                         paper_case{"letter_locale", nullptr, 216, 279, "Letter"},
                                         paper_case{"legal_locale_is_a4", nullptr, 216, 356, "A4"},
                                         paper_case{"variable_letter_over_a4_locale", "letter", 210, 297, "Letter"},
                                         paper_case{"variable_a4_over_letter_locale", "a4", 216, 279, "A4"},
                                         paper_case{"variable_in_capitals", "LETTER", 210, 297, "Letter"},
                                         paper_case{"variable_legal_over_letter_locale", "legal", 216, 279, "Legal"},
                                         paper_case{"variable_a5_in_capitals", "A5", 216, 279, "A5"},
                                         paper_case{"variable_in_mixed_case", "lEgAl", 210, 297, "Legal"},
                                         paper_case{"empty_variable_leaves_the_locale", "", 210, 297, "A4"},
                                         paper_case{"other_variable_names_no_paper", "tabloid", 216, 279, nullptr},
                                         paper_case{"paper_name_with_more_names_no_paper", "a4 ", 210, 297, nullptr},
                                         paper_case{"paper_name_cut_short_names_no_paper", "lett", 216, 279, nullptr}),
                         [](const testing::TestParamInfo<paper_case>& info) { return std::string(info.param.name); });

TEST(paper_test, points_and_lines) {
    EXPECT_NEAR(a4_paper.width_points, 595.28, 0.01);
    EXPECT_NEAR(a4_paper.height_points, 841.89, 0.01);
    EXPECT_DOUBLE_EQ(letter_paper.width_points, 612);
    EXPECT_DOUBLE_EQ(letter_paper.height_points, 792);
    EXPECT_DOUBLE_EQ(legal_paper.width_points, 612);
    EXPECT_DOUBLE_EQ(legal_paper.height_points, 1008);
    EXPECT_NEAR(a5_paper.width_points, 419.53, 0.01);
    EXPECT_NEAR(a5_paper.height_points, 595.28, 0.01);
    // 11.69, 11 and 14 inches, less an inch of margins, at 6 lines per inch.
    EXPECT_EQ(lines_per_page(a4_paper), 64);
    EXPECT_EQ(lines_per_page(letter_paper), 60);
    EXPECT_EQ(lines_per_page(legal_paper), 78);
}

// A print line is 8 inches from a quarter inch in: A4 (8.27 inches) holds it as it is; A5 (5.83)
// takes the 8.5-inch printer page drawn smaller, and the lines that fit that page's height.
TEST(paper_test, only_a_paper_too_narrow_for_a_line_is_drawn_smaller) {
    EXPECT_DOUBLE_EQ(printer_scale(a4_paper), 1);
    EXPECT_DOUBLE_EQ(printer_scale(letter_paper), 1);
    EXPECT_DOUBLE_EQ(printer_scale(legal_paper), 1);
    EXPECT_NEAR(printer_scale(a5_paper), 419.53 / 612, 0.0001);
    // 210 mm at that scale are 12.06 inches of printer page, less an inch of margins.
    EXPECT_EQ(lines_per_page(a5_paper), 66);
}

TEST(paper_test, names_for_a_message) { EXPECT_EQ(paper_names(), "A4, Letter, Legal or A5"); }

}  // namespace
