// SPDX-License-Identifier: MIT
// The list of files written in this run, and the lines that name them at the program's end:
// "kvpriest: wrote PATH", one for each, in the order they were first written.
#include "app/files_written.h"

#include "platform/glyphs.h"
#include "platform/platform.h"

#include <algorithm>
#include <vector>

static std::vector<std::string> files_written;  // full paths, in the order first written

void note_file_written(const std::string& path) {
    if (path.empty() || std::find(files_written.begin(), files_written.end(), path) != files_written.end()) return;
    files_written.push_back(path);
    std::string lines;
    for (const std::string& file : files_written) lines += "kvpriest: wrote " + message_text(file) + "\n";
    platform_set_farewell(lines);
}

void forget_files_written() {
    files_written.clear();
    platform_set_farewell("");
}
