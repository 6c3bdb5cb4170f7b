// The program's own place on the disk: the folder of its executable, and the files of its
// installation found relative to it.
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static std::string folder_for_tests;  // a test's own folder; empty: the executable's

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
