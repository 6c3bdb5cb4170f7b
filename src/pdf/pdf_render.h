// SPDX-License-Identifier: MIT
// Drawing the page model as PDF, page by page: cairo's PDF surface, DejaVu Sans Mono found
// through fontconfig.
#pragma once

#include "pdf/escp_reader.h"
#include "pdf/paper.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Takes the next bytes of the PDF; false when they could not be written.
using pdf_writer = std::function<bool(const unsigned char* data, std::size_t length)>;

// A PDF being written: the fonts, the surface, and whether its output still takes bytes.
struct pdf_output;
struct pdf_output_close {
    void operator()(pdf_output* output) const;  // a PDF not finished gets no more bytes
};
using pdf_output_ptr = std::unique_ptr<pdf_output, pdf_output_close>;

// Loads the fonts and starts a PDF on the paper; null, with the reason in `error`, when no
// monospaced font is found or cairo fails. Nothing is written before the fonts are loaded.
pdf_output_ptr pdf_start(const paper_size& paper, const pdf_writer& write, std::string& error);

// Draws one page and sends it on; false once the PDF has failed (cairo, or `write` refused bytes).
bool pdf_draw_page(pdf_output& output, const printed_page& page);

// Writes the end of the PDF (its fonts and page list); false, with the reason in `error`, when
// the PDF failed at any point.
bool pdf_finish(pdf_output& output, std::string& error);

// Hands back cairo's and fontconfig's caches; for the end of the program, once nothing is drawn.
void release_render_caches();
