// SPDX-License-Identifier: MIT
// The kvpriest executable: its command-line arguments, then the program itself, which lives in the
// core library. Arguments are answered before anything touches the terminal.
#include "app/shell.h"
#include "platform/platform.h"
#include "version.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* version_text = "kvpriest " KVPRIEST_VERSION "\n";
constexpr const char* usage_line = "usage: kvpriest [--help | --version]\n";
constexpr const char* help_text =
    "usage: kvpriest [--help | --version]\n"
    "\n"
    "Defines priest classes of Korvalen and prints their spell index, full screen in the terminal.\n"
    "\n"
    "This is the program itself. It runs in the current folder, which must be an installation\n"
    "folder: DATA/KVSPELLS.TXT (the spell database), SPECIALT/ (index files are written there)\n"
    "and KORVALEN/ (class profiles are kept there). Elsewhere it says what is missing and ends\n"
    "with exit code 1. The kvpriest command on the PATH starts it in your own installation\n"
    "folder and sets that folder up first.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 after File > Exit, 1 on an error, 2 on a wrong argument. See kvpriest(1).\n";
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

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
    kvpriest_main();
    platform_exit(0);
}
