// Reads the colour count from a compiled terminfo entry (legacy 16-bit or extended 32-bit
// number format), looking in the usual places.
#include "platform/terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Finds a terminal type's colour count by listing directories, those from the environment before
// the system's own, and trying the type's file in each. A file is read whole into memory and
// parsed there, with offsets checked against its size. A missing or malformed entry only moves the
// search on, and 8 is the answer once nothing gives a positive count.
static const int colors_index = 13;  // position of "colors" among the numeric capabilities

static bool read_whole(const std::string& path, std::vector<unsigned char>& data) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    fclose(file);
    return !data.empty();
}

// Reads a little-endian signed 16-bit number: bytes FF FF give -1, and so does an offset past the
// end, so a truncated file looks like an absent value.
static int short_at(const std::vector<unsigned char>& d, size_t at) {
    if (at + 1 >= d.size()) return -1;
    int value = d[at] | d[at + 1] << 8;
    return value >= 0x8000 ? value - 0x10000 : value;
}

// The colour count in a compiled entry, or -1.
static int parse_colours(const std::vector<unsigned char>& d) {
    int magic = short_at(d, 0);
    if (magic != 0432 && magic != 01036) return -1;
    int name_size = short_at(d, 2), bool_count = short_at(d, 4), number_count = short_at(d, 6);
    if (name_size < 0 || bool_count < 0 || number_count <= colors_index) return -1;
    size_t at = 12 + static_cast<size_t>(name_size) + static_cast<size_t>(bool_count);
    // The numbers start at an even offset. With 20 bytes of names and 37 flags, 12 + 20 + 37 = 69
    // becomes 70, and the colour count lies at 70 + 26 = 96, or at 70 + 52 = 122 with 32-bit
    // numbers.
    if (at % 2) ++at;
    if (magic == 0432) return short_at(d, at + 2 * colors_index);
    size_t pos = at + 4 * colors_index;
    if (pos + 3 >= d.size()) return -1;
    long value = static_cast<long>(d[pos]) | static_cast<long>(d[pos + 1]) << 8 | static_cast<long>(d[pos + 2]) << 16 |
                 static_cast<long>(d[pos + 3]) << 24;
    return value > 0x7FFFFFFFL ? -1 : static_cast<int>(value);
}

int terminfo_colours(const char* term) {
    // The name becomes the last part of a path, so a slash in it could lead out of the directories
    // searched.
    if (!term || !*term || strchr(term, '/')) return 8;
    std::vector<std::string> dirs;
    if (const char* env = getenv("TERMINFO")) dirs.push_back(env);
    if (const char* home = getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
    if (const char* list = getenv("TERMINFO_DIRS")) {
        std::string all = list;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) dirs.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        dirs.push_back(dir);
    char hex[4];
    // Entries lie under the name's first character or its hex code: x/xterm or 78/xterm.
    snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& dir : dirs) {
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            std::vector<unsigned char> data;
            if (!read_whole(dir + "/" + sub + "/" + term, data)) continue;
            int colours = parse_colours(data);
            if (colours > 0) return colours;
        }
    }
    return 8;
}
