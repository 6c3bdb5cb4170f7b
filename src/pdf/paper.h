// The paper the PDF pages take: A4, or Letter where the environment or the locale asks for it.
#pragma once

struct paper_size {
    const char* name;
    double width_points;
    double height_points;
};

extern const paper_size a4_paper;
extern const paper_size letter_paper;

// The choice itself: KVPRIEST_PAPER's value ("a4" or "letter", any letter case; null or anything
// else leaves it to the locale), then the locale's paper in millimetres (Letter is 216 x 279).
const paper_size& choose_paper(const char* paper_variable, int locale_width_mm, int locale_height_mm);

// The paper for this run from KVPRIEST_PAPER and LC_PAPER; calls setlocale(LC_PAPER, "").
const paper_size& paper_from_environment();

// Print lines that fit between the top and bottom margins at 6 lines per inch.
int lines_per_page(const paper_size& paper);
