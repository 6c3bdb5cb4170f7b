// kvpriest-pdf: reads a printer stream on standard input and writes it as PDF on standard output.
#include "pdf/escp_reader.h"
#include "pdf/paper.h"
#include "pdf/pdf_render.h"
#include "version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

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
    "Pages are A4, or Letter where the locale's paper (LC_PAPER) is Letter.\n"
    "KVPRIEST_PAPER=letter or KVPRIEST_PAPER=a4 chooses the paper whatever the locale says.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when the PDF was written, 1 on an error, 2 on a wrong argument.\n";
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr std::size_t read_chunk = 65536;

int fail(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", program_name, reason.c_str());
    return exit_failure;
}

bool read_all(int fd, std::string& bytes) {
    char buffer[read_chunk];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool write_all(int fd, const unsigned char* data, std::size_t length) {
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

    std::string bytes;
    if (!read_all(STDIN_FILENO, bytes)) return fail(std::string("cannot read standard input: ") + std::strerror(errno));
    const paper_size& paper = paper_from_environment();
    printed_document document = read_printer_stream(bytes, lines_per_page(paper));

    int write_errno = 0;
    pdf_writer write = [&write_errno](const unsigned char* data, std::size_t length) {
        if (write_all(STDOUT_FILENO, data, length)) return true;
        write_errno = errno;
        return false;
    };
    std::string error;
    bool written = render_pdf(document, paper, write, error);
    release_render_caches();
    if (!written) {
        if (write_errno != 0) error = std::string("cannot write the PDF: ") + std::strerror(write_errno);
        return fail(error);
    }
    if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
        return fail(std::string("cannot write the PDF: ") + std::strerror(errno));
    }
    return 0;
}
