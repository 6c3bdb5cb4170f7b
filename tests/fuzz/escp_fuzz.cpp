// SPDX-License-Identifier: MIT
// Fuzz target: the printer stream reader on any bytes, handed over in pieces of any size, must
// give the same pages as the stream handed over whole, keep every run on its page and inside the
// print line, and hold no more than the start of one sequence between pieces.
#include "pdf/escp_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

static constexpr std::size_t longest_held_sequence = 40;  // ESC b, its channel and a full tab list
static constexpr std::uint64_t fnv_offset = 14695981039346656037ull;
static constexpr std::uint64_t fnv_prime = 1099511628211ull;

static void mix(std::uint64_t& hash, std::uint64_t value) { hash = (hash ^ value) * fnv_prime; }

// A page in one number (pages are compared many times an input; copies would cost more).
static std::uint64_t page_digest(const printed_page& page) {
    std::uint64_t hash = fnv_offset;
    for (const text_run& run : page.runs) {
        mix(hash, static_cast<std::uint64_t>(run.line) << 32 | static_cast<std::uint32_t>(run.x));
        mix(hash, static_cast<std::uint64_t>(run.pitch) << 3 | run.double_width << 2 | run.bold << 1 | run.italic);
        for (char32_t c : run.text) mix(hash, c);
        mix(hash, run.text.size());
    }
    return hash;
}

static void check_page(const printed_page& page, int lines_per_page) {
    for (const text_run& run : page.runs) {
        if (run.text.empty() || run.line < 0 || run.line >= lines_per_page || run.x < 0) abort();
        int end = run.x + static_cast<int>(run.text.size()) * character_advance(run.pitch, run.double_width);
        if (end > line_width_units) abort();
    }
}

// The pages of the stream handed over in pieces of `piece` bytes, as digests.
static std::vector<std::uint64_t> read_pages(const char* stream, std::size_t size, std::size_t piece,
                                             int lines_per_page) {
    std::vector<std::uint64_t> pages;
    page_handler keep = [&](const printed_page& page) {
        check_page(page, lines_per_page);
        pages.push_back(page_digest(page));
    };
    escp_reader reader = escp_reader_start(lines_per_page);
    for (std::size_t at = 0; at < size; at += piece) {
        escp_reader_feed(reader, stream + at, std::min(piece, size - at), keep);
        if (reader.pending.size() > longest_held_sequence) abort();
    }
    escp_reader_finish(reader, keep);
    return pages;
}

// The first byte gives the page's lines, the second the size of the pieces; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int lines_per_page = data[0] % 80 + 1;
    std::size_t piece = data[1] % 64 + 1;
    const char* stream = reinterpret_cast<const char*>(data + 2);
    std::size_t length = size - 2;
    std::vector<std::uint64_t> whole = read_pages(stream, length, std::max<std::size_t>(length, 1), lines_per_page);
    if (whole.empty()) abort();
    if (read_pages(stream, length, piece, lines_per_page) != whole) abort();
    return 0;
}
