// SPDX-License-Identifier: MIT
// The list of files written in this run, and the lines that name them at the program's end:
// "kvpriest: wrote PATH", one for each, in the order they were first written.
#include "app/files_written.h"

#include "platform/platform.h"

#include <algorithm>
#include <vector>

static std::vector<std::string> files_written;  // full paths, in the order first written

// A path as one line of text: a control byte in it is shown as "?", never sent to the terminal.
static std::string printable(const std::string& path) {
    std::string shown = path;
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return shown;
}

void note_file_written(const std::string& path) {
    if (path.empty() || std::find(files_written.begin(), files_written.end(), path) != files_written.end()) return;
    files_written.push_back(path);
    std::string lines;
    for (const std::string& file : files_written) lines += "kvpriest: wrote " + printable(file) + "\n";
    platform_set_farewell(lines);
}

void forget_files_written() {
    files_written.clear();
    platform_set_farewell("");
}
