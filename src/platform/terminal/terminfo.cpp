// SPDX-License-Identifier: MIT
// Reads a compiled terminfo entry (legacy 16-bit or extended 32-bit number format), looking in
// the usual places: the colour count, the line-drawing set and the alternate screen.
#include "platform/terminal/terminfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const int colours_index = 13;  // position of "colors" among the numeric capabilities
// Positions among the string capabilities.
static const int smacs_index = 25;
static const int smcup_index = 28;
static const int rmacs_index = 38;
static const int acsc_index = 146;
static const int enacs_index = 155;
static const int legacy_magic = 0432, extended_magic = 01036;

// The largest compiled entry there is (the extended number format's limit; legacy entries are
// smaller still). A file beyond it is no entry.
static const size_t entry_size_limit = 32768;

// The bytes of a compiled entry: only a regular file of at most the format's size, opened without
// blocking, so that a FIFO, a device or a link to one (or to /dev/zero) counts as no entry.
static bool read_whole(const std::string& path, std::string& data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<unsigned long long>(info.st_size) > entry_size_limit) {
        close(fd);
        return false;
    }
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        data.append(chunk, static_cast<size_t>(got));
        if (data.size() > entry_size_limit) break;  // grew while being read
    }
    close(fd);
    return !data.empty() && data.size() <= entry_size_limit;
}

static int short_at(const std::string& d, size_t at) {
    if (at + 1 >= d.size()) return -1;
    int value = static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
    return value >= 0x8000 ? value - 0x10000 : value;
}

terminfo_entry terminfo_parse(const std::string& d) {
    terminfo_entry entry;
    int magic = short_at(d, 0);
    if (magic != legacy_magic && magic != extended_magic) return entry;
    int name_size = short_at(d, 2), bool_count = short_at(d, 4), number_count = short_at(d, 6);
    int string_count = short_at(d, 8), table_size = short_at(d, 10);
    if (name_size < 0 || bool_count < 0 || number_count < 0 || string_count < 0 || table_size < 0) return entry;
    entry.found = true;
    size_t numbers = 12 + static_cast<size_t>(name_size) + static_cast<size_t>(bool_count);
    if (numbers % 2) ++numbers;
    size_t number_size = magic == legacy_magic ? 2 : 4;
    if (number_count > colours_index) {
        size_t pos = numbers + number_size * colours_index;
        long value = -1;
        if (magic == legacy_magic) {
            value = short_at(d, pos);
        } else if (pos + 3 < d.size()) {
            value = static_cast<long>(static_cast<unsigned char>(d[pos])) |
                    static_cast<long>(static_cast<unsigned char>(d[pos + 1])) << 8 |
                    static_cast<long>(static_cast<unsigned char>(d[pos + 2])) << 16 |
                    static_cast<long>(static_cast<unsigned char>(d[pos + 3])) << 24;
            if (value > 0x7FFFFFFFL) value = -1;
        }
        if (value > 0) entry.colours = static_cast<int>(value);
    }
    size_t offsets = numbers + number_size * static_cast<size_t>(number_count);
    size_t table = offsets + 2 * static_cast<size_t>(string_count);
    // A string capability: its offset in the table, or -1 (absent) and -2 (cancelled).
    auto string_at = [&](int index, std::string& value) {
        if (index >= string_count) return false;
        int offset = short_at(d, offsets + 2 * static_cast<size_t>(index));
        if (offset < 0 || offset >= table_size) return false;
        size_t start = table + static_cast<size_t>(offset);
        if (start >= d.size()) return false;
        size_t end = d.find('\0', start);
        if (end == std::string::npos) return false;
        value = d.substr(start, end - start);
        return true;
    };
    string_at(acsc_index, entry.acsc);
    string_at(smacs_index, entry.smacs);
    string_at(rmacs_index, entry.rmacs);
    string_at(enacs_index, entry.enacs);
    std::string smcup;
    entry.alternate_screen = string_at(smcup_index, smcup) && !smcup.empty();
    return entry;
}

terminfo_entry terminfo_read(const char* term) {
    if (!term || !*term || strchr(term, '/')) return terminfo_entry();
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
    snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& dir : dirs) {
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            std::string data;
            if (!read_whole(dir + "/" + sub + "/" + term, data)) continue;
            terminfo_entry entry = terminfo_parse(data);
            if (entry.found) return entry;
        }
    }
    return terminfo_entry();
}
