// Drawing the page model as PDF: cairo's PDF surface, DejaVu Sans Mono found through fontconfig.
#pragma once

#include "pdf/escp_reader.h"
#include "pdf/paper.h"

#include <cstddef>
#include <functional>
#include <string>

// Takes the next bytes of the PDF; false when they could not be written.
using pdf_writer = std::function<bool(const unsigned char* data, std::size_t length)>;

// Draws every page of the document on the paper and hands the PDF to `write`. False, with the
// reason in `error`, when a font is missing, cairo fails, or `write` refused some bytes.
bool render_pdf(const printed_document& document, const paper_size& paper, const pdf_writer& write, std::string& error);

// Hands back cairo's and fontconfig's caches; for the end of the program, once nothing is drawn.
void release_render_caches();
