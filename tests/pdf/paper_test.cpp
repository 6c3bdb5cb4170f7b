// The paper choice: KVPRIEST_PAPER over the locale's paper, A4 otherwise; lines on each paper.
#include "pdf/paper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct paper_case {
    const char* name;
    const char* variable;
    int width_mm;
    int height_mm;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const paper_case& c) { return out << c.name; }

class paper_choice_test : public testing::TestWithParam<paper_case> {};

TEST_P(paper_choice_test, picks) {
    const paper_case& c = GetParam();
    EXPECT_STREQ(choose_paper(c.variable, c.width_mm, c.height_mm).name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(paper, paper_choice_test,
                         testing::Values(paper_case{"nothing_said_is_a4", nullptr, 0, 0, "A4"},
                                         paper_case{"a4_locale", nullptr, 210, 297, "A4"},
                                         paper_case{"letter_locale", nullptr, 216, 279, "Letter"},
                                         paper_case{"legal_locale_is_a4", nullptr, 216, 356, "A4"},
                                         paper_case{"variable_letter_over_a4_locale", "letter", 210, 297, "Letter"},
                                         paper_case{"variable_a4_over_letter_locale", "a4", 216, 279, "A4"},
                                         paper_case{"variable_in_capitals", "LETTER", 210, 297, "Letter"},
                                         paper_case{"other_variable_leaves_the_locale", "legal", 216, 279, "Letter"},
                                         paper_case{"empty_variable_leaves_the_locale", "", 210, 297, "A4"}),
                         [](const testing::TestParamInfo<paper_case>& info) { return std::string(info.param.name); });

TEST(paper_test, points_and_lines) {
    EXPECT_NEAR(a4_paper.width_points, 595.28, 0.01);
    EXPECT_NEAR(a4_paper.height_points, 841.89, 0.01);
    EXPECT_DOUBLE_EQ(letter_paper.width_points, 612);
    EXPECT_DOUBLE_EQ(letter_paper.height_points, 792);
    // 11.69 and 11 inches, less an inch of margins, at 6 lines per inch.
    EXPECT_EQ(lines_per_page(a4_paper), 64);
    EXPECT_EQ(lines_per_page(letter_paper), 60);
}

}  // namespace
