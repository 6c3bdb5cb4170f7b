// SPDX-License-Identifier: MIT
// kvpriest-pdf: reads a printer stream on standard input and writes it as PDF on standard output.
#include "pdf/escp_reader.h"
#include "pdf/paper.h"
#include "pdf/pdf_render.h"
#include "platform/glyphs.h"
#include "version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* program_name = "kvpriest-pdf";
constexpr const char* version_text = "kvpriest-pdf " KVPRIEST_VERSION "\n";
constexpr const char* usage_line = "usage: kvpriest-pdf [--help | --version] < PRINTER-STREAM > PDF\n";
constexpr const char* help_text =
    "usage: kvpriest-pdf [--help | --version] < PRINTER-STREAM > PDF\n"
    "\n"
    "Reads a printer stream with Epson ESC/P codes (a kvpriest Document index, or plain text) on\n"
    "standard input and writes it as a PDF on standard output, laid out as the printer would:\n"
    "6 lines per inch, 10 or 12 characters per inch, half an inch of margin at the top and bottom.\n"
    "\n"
    "Pages are A4, or Letter where the locale's paper (LC_PAPER) is Letter. KVPRIEST_PAPER set to\n"
    "A4, Letter, Legal or A5 (any letter case) chooses the paper whatever the locale says; A5 takes\n"
    "the printer's page drawn smaller, to the paper's width. Any other value is an error.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when the PDF was written, 1 on an error, 2 on a wrong argument.\n";
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr std::size_t read_piece = 65536;
constexpr std::size_t write_chunk = 65536;

int fail(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", program_name, reason.c_str());
    return exit_failure;
}

bool write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t put = write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

// Standard output in large writes: cairo hands the PDF on in pieces of a few bytes.
struct buffered_output {
    std::string buffer;
    int write_errno = 0;  // of the write that failed; later bytes are refused

    bool flush() {
        if (write_errno != 0) return false;
        if (!write_all(STDOUT_FILENO, buffer.data(), buffer.size())) write_errno = errno;
        buffer.clear();
        return write_errno == 0;
    }
    bool write(const unsigned char* data, std::size_t length) {
        if (write_errno != 0) return false;
        buffer.append(reinterpret_cast<const char*>(data), length);
        return buffer.size() < write_chunk || flush();
    }
};

// A variable's value for a one-line message, in the user's character set.
std::string printable(const char* value) { return message_text(value != nullptr ? value : ""); }

// Standard input drawn page by page as a PDF handed to `write`; false, with the reason in `error`,
// when the fonts, the input, cairo or `write` failed. The memory held is one page and a piece of
// the stream, whatever the length of the printout.
bool render(const paper_size& paper, const pdf_writer& write, std::string& error) {
    pdf_output_ptr pdf = pdf_start(paper, write, error);
    if (!pdf) return false;
    bool drawing = true;
    page_handler draw = [&](const printed_page& page) {
        if (drawing) drawing = pdf_draw_page(*pdf, page);
    };
    escp_reader reader = escp_reader_start(lines_per_page(paper));
    std::vector<char> piece(read_piece);
    while (drawing) {
        ssize_t got = read(STDIN_FILENO, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        escp_reader_feed(reader, piece.data(), static_cast<std::size_t>(got), draw);
    }
    if (drawing) escp_reader_finish(reader, draw);
    return pdf_finish(*pdf, error);
}

// Writes the text of --help or --version; the exit status, 0 only when the text got out.
int print_text(const char* text) {
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : exit_failure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print_text(help_text);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_text(version_text);
    if (argc != 1) {
        std::fputs(usage_line, stderr);
        return exit_usage;
    }
    // A closed pipe shows as a write error with its reason, not as a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    const paper_size* paper = paper_from_environment();
    if (paper == nullptr) {
        return fail("KVPRIEST_PAPER=" + printable(std::getenv("KVPRIEST_PAPER")) + " is not a paper size (" +
                    paper_names() + ")");
    }

    buffered_output out;
    pdf_writer write = [&out](const unsigned char* data, std::size_t length) { return out.write(data, length); };
    std::string error;
    bool written = render(*paper, write, error);
    release_render_caches();
    if (!written) {
        if (out.write_errno != 0) error = std::string("cannot write the PDF: ") + std::strerror(out.write_errno);
        return fail(error);
    }
    if (!out.flush()) return fail(std::string("cannot write the PDF: ") + std::strerror(out.write_errno));
    if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
        return fail(std::string("cannot write the PDF: ") + std::strerror(errno));
    }
    return 0;
}
