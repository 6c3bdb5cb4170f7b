// SPDX-License-Identifier: MIT
// Paper size: the KVPRIEST_PAPER variable first, then the locale's LC_PAPER, else A4.
#include "pdf/paper.h"

#include "pdf/escp_reader.h"
#include "pdf/page_geometry.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <langinfo.h>
#include <strings.h>

namespace {
constexpr double millimetres_per_inch = 25.4;
// Compared exactly with the locale's whole millimetres; the drawn Letter page takes its size from
// the inch constants below.
constexpr int letter_width_mm = 216;
constexpr int letter_height_mm = 279;
constexpr double a4_width_mm = 210;
constexpr double a4_height_mm = 297;
constexpr double a5_width_mm = 148;
constexpr double a5_height_mm = 210;
constexpr double letter_width_inches = 8.5;
constexpr double letter_height_inches = 11;
constexpr double legal_height_inches = 14;
constexpr double rounding_slack = 1e-6;  // so that an exact fit of lines is not lost to rounding

// The printer's own page: column 0 a quarter inch in, the print line, a quarter inch beyond.
constexpr double print_line_end_points = column_zero_points + line_width_inches * points_per_inch;
// 18 + 576 + 18 = 612 points, the same as Letter's width.
constexpr double printer_page_width_points = print_line_end_points + column_zero_points;

constexpr double points_of_mm(double millimetres) { return millimetres / millimetres_per_inch * points_per_inch; }
}  // namespace

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be local to this file.
const paper_size a4_paper = {"A4", points_of_mm(a4_width_mm), points_of_mm(a4_height_mm)};
const paper_size letter_paper = {"Letter", letter_width_inches* points_per_inch, letter_height_inches* points_per_inch};
const paper_size legal_paper = {"Legal", letter_width_inches* points_per_inch, legal_height_inches* points_per_inch};
const paper_size a5_paper = {"A5", points_of_mm(a5_width_mm), points_of_mm(a5_height_mm)};

namespace {
// The order here is the order in which paper_names lists the papers.
const paper_size* const named_papers[] = {&a4_paper, &letter_paper, &legal_paper, &a5_paper};
}  // namespace

std::string paper_names() {
    std::string names;
    constexpr std::size_t count = sizeof named_papers / sizeof named_papers[0];
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes before each name but the first, and the last one gets " or ".
        if (i > 0) names += i + 1 == count ? " or " : ", ";
        names += named_papers[i]->name;
    }
    return names;
}

const paper_size* choose_paper(const char* paper_variable, int locale_width_mm, int locale_height_mm) {
    if (paper_variable != nullptr && *paper_variable != '\0') {
        for (const paper_size* paper : named_papers) {
            if (strcasecmp(paper_variable, paper->name) == 0) return paper;
        }
        // An unknown name does not fall back to the locale: null lets the caller report it.
        return nullptr;
    }
    if (locale_width_mm == letter_width_mm && locale_height_mm == letter_height_mm) return &letter_paper;
    return &a4_paper;
}

const paper_size* paper_from_environment() {
    int width_mm = 0;
    int height_mm = 0;
    // A program starts in the "C" locale, so the user's paper must be set before it is asked for.
    // On failure both sizes stay 0, which choose_paper turns into A4.
    if (std::setlocale(LC_PAPER, "") != nullptr) {
        // glibc answers these two with the number itself in place of a string pointer.
        width_mm = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
        height_mm = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
    }
    return choose_paper(std::getenv("KVPRIEST_PAPER"), width_mm, height_mm);
}

double printer_scale(const paper_size& paper) {
    // The test is against the end of the print line (594 points), not the full 612, so A4 at about
    // 595.3 keeps scale 1 and loses only some of the blank right edge.
    if (paper.width_points >= print_line_end_points) return 1;
    return paper.width_points / printer_page_width_points;
}

int lines_per_page(const paper_size& paper) {
    // Dividing by the scale gives the height in the printer's own points: A5 has scale 419.5 / 612
    // = 0.685, so its 595.3 points count as about 868.
    double page_height_points = paper.height_points / printer_scale(paper);
    double printable_inches = (page_height_points - top_margin_points - bottom_margin_points) / points_per_inch;
    // A partial line is dropped: A4 has room for 64.16 lines and gets 64, A5 66.36 and gets 66,
    // while Letter fits exactly 60.
    return static_cast<int>(std::floor(printable_inches * lines_per_inch + rounding_slack));
}
