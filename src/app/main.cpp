// SPDX-License-Identifier: MIT
// The kvpriest executable: its command-line arguments, then the program itself, which lives in the
// core library. Arguments, and the profile named by one, are answered before anything touches the
// terminal.
#include "app/shell.h"
#include "build_features.h"
#include "platform/command_line.h"
#include "platform/platform.h"
#include "profile/profile_file_format.h"
#include "version.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* version_text = "kvpriest " KVPRIEST_VERSION "\n";
constexpr const char* help_text =
    "usage: kvpriest [-h | --help | -V | --version] [PROFILE.KVP]\n"
    "\n"
    "Defines priest classes of Korvalen and prints their spell index, full screen in the terminal.\n"
    "\n"
    "This is the program itself. It runs in the current folder, which must be an installation\n"
    "folder: DATA/KVSPELLS.TXT (the spell database), SPECIALT/ (index files are written there)\n"
    "and KORVALEN/ (class profiles are kept there). Elsewhere it says what is missing and ends\n"
    "with exit code 1. The kvpriest command on the PATH starts it in your own installation\n"
    "folder and sets that folder up first.\n"
    "\n"
    "  PROFILE.KVP    starts with this class profile loaded, as File > Open loads one\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "\n" KVPRIEST_FEATURE_TEXT
    "\n"
    "Exit status: 0 after File > Exit, 1 on an error, 2 on a wrong argument. See kvpriest(1).\n";

const program_streams io = {"kvpriest", 1, 2};
const std::vector<option_entry> options = {
    {"help", 'h', false, 0},
    {"version", 'V', false, 0},
};

// Reads the command line, and the profile it names into starting_profile. The status to end
// with, or -1 to start the program.
int answer_arguments(int argc, char** argv) {
    parsed_command_line line;
    std::string problem = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), options, line);
    if (problem.empty() && line.operands.size() > 1) problem = "unexpected argument '" + line.operands[1] + "'";
    if (problem.empty() && !line.operands.empty() && line.operands[0].empty()) problem = "an empty profile name";
    if (!problem.empty()) return usage_failure(io, problem);
    if (!line.options.empty()) {
        int status = write_answer(io, line.options[0].entry == 0 ? help_text : version_text);
        if (status == exit_reader_gone) end_as_reader_gone();
        return status;
    }
    if (line.operands.empty()) return -1;
    const std::string& path = line.operands[0];
    // Nothing can be typed to end a wait on a stream: the profile is a file.
    if (path == "-") return program_failure(io, path, "the full-screen program reads a profile from a file only");
    std::string name, code;
    int read = read_profile_file(path, name, code);
    if (read != 0) return program_failure(io, path, read == -EINVAL ? "not a regular file" : std::strerror(-read));
    starting_profile.given = true;
    starting_profile.real_path = dos_real_path(path);
    starting_profile.class_name = name;
    starting_profile.sphere_code = code;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int answered = answer_arguments(argc, argv);
    if (answered >= 0) return answered;
    kvpriest_main();
    platform_exit(0);
}
