// SPDX-License-Identifier: MIT
// The program's own place on the disk: the folder of its executable, the files of its
// installation found relative to it, and the folder it was started in.
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static std::string folder_for_tests;  // a test's own folder; empty: the executable's
static std::string start_folder;      // noted at the program's start; empty until then

void program_folder_for_tests(const std::string& folder) { folder_for_tests = folder; }

std::string program_folder() {
    if (!folder_for_tests.empty()) return folder_for_tests;
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size() - 1) return "";
    return path_folder_of(std::string(buffer.data(), static_cast<size_t>(length)));
}

std::string program_relative_file(std::initializer_list<const char*> candidates) {
    std::string folder = program_folder();
    if (folder.empty()) return "";
    for (const char* candidate : candidates) {
        std::string path = folder + "/" + candidate;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return "";
}

// The current folder as the system names it, or "" where it cannot be known.
static std::string current_folder() {
    char* here = getcwd(nullptr, 0);
    std::string folder = here ? here : "";
    free(here);
    return folder;
}

void program_start_folder_note() { start_folder = current_folder(); }

void program_start_folder_forget() { start_folder.clear(); }

std::string program_start_folder() { return start_folder.empty() ? current_folder() : start_folder; }

std::string program_start_relative(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string folder = program_start_folder();
    if (folder.empty()) return path;
    return folder == "/" ? folder + path : folder + "/" + path;
}
