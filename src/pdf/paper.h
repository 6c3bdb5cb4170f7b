// SPDX-License-Identifier: MIT
// The paper the PDF pages take: A4, Letter, Legal or A5, chosen by the environment or the locale.
#pragma once

#include <string>

struct paper_size {
    const char* name;
    double width_points;
    double height_points;
};

extern const paper_size a4_paper;
extern const paper_size letter_paper;
extern const paper_size legal_paper;
extern const paper_size a5_paper;

// The papers KVPRIEST_PAPER may name, for a message: "A4, Letter, Legal or A5".
std::string paper_names();

// The choice itself: KVPRIEST_PAPER's value (a paper's name in any letter case; null or empty
// leaves it to the locale), then the locale's paper in millimetres (Letter is 216 x 279), else A4.
// Null when the value names no paper.
const paper_size* choose_paper(const char* paper_variable, int locale_width_mm, int locale_height_mm);

// The paper for this run from KVPRIEST_PAPER and LC_PAPER; calls setlocale(LC_PAPER, "").
// Null when KVPRIEST_PAPER names no paper.
const paper_size* paper_from_environment();

// How much the printer's page is drawn smaller to fit the paper: 1, unless the paper is too narrow
// for a full print line (A5), where the page shrinks to the paper's width.
double printer_scale(const paper_size& paper);

// Print lines that fit between the top and bottom margins at 6 lines per inch, on the page as
// drawn at its scale.
int lines_per_page(const paper_size& paper);
