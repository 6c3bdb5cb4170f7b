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
constexpr int letter_width_mm = 216;
constexpr int letter_height_mm = 279;
constexpr double a4_width_mm = 210;
constexpr double a4_height_mm = 297;
constexpr double letter_width_inches = 8.5;
constexpr double letter_height_inches = 11;
constexpr double rounding_slack = 1e-6;  // so that an exact fit of lines is not lost to rounding
}  // namespace

const paper_size a4_paper = {"A4", a4_width_mm / millimetres_per_inch* points_per_inch,
                             a4_height_mm / millimetres_per_inch* points_per_inch};
const paper_size letter_paper = {"Letter", letter_width_inches* points_per_inch, letter_height_inches* points_per_inch};

const paper_size& choose_paper(const char* paper_variable, int locale_width_mm, int locale_height_mm) {
    if (paper_variable != nullptr) {
        if (strcasecmp(paper_variable, "letter") == 0) return letter_paper;
        if (strcasecmp(paper_variable, "a4") == 0) return a4_paper;
    }
    if (locale_width_mm == letter_width_mm && locale_height_mm == letter_height_mm) return letter_paper;
    return a4_paper;
}

const paper_size& paper_from_environment() {
    int width_mm = 0;
    int height_mm = 0;
    if (std::setlocale(LC_PAPER, "") != nullptr) {
        // glibc answers these two with the number itself in place of a string pointer.
        width_mm = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
        height_mm = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
    }
    return choose_paper(std::getenv("KVPRIEST_PAPER"), width_mm, height_mm);
}

int lines_per_page(const paper_size& paper) {
    double printable_inches = (paper.height_points - top_margin_points - bottom_margin_points) / points_per_inch;
    return static_cast<int>(std::floor(printable_inches * lines_per_inch + rounding_slack));
}
