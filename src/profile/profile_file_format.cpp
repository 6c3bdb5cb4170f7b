// SPDX-License-Identifier: MIT
// read_profile_file and write_profile_file over the platform's text-mode files (and a profile's
// bytes in memory read by the same code).
#include "profile/profile_file_format.h"

#include "platform/platform.h"

static const int line_limit = 254;  // characters one read of a profile line takes at most

// Reads one line of a profile of at most `limit` characters without its line end; a missing line
// reads as the empty text.
static std::string read_profile_line(int handle, int limit) {
    std::string line;
    if (text_read_line(handle, line, limit) != 0) return "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Reads the two lines of an open profile and closes it. A name of the longest length fills the
// read without its line end: the line end that follows is its own, not an empty sphere code (a
// longer line's rest is still read as the next line, as always).
static void read_profile(int handle, std::string& class_name, std::string& sphere_code) {
    class_name = read_profile_line(handle, line_limit);
    std::string carried;
    if (class_name.size() == static_cast<size_t>(line_limit)) {
        if (text_read_line(handle, carried, 1) != 0 || carried == "\n") carried.clear();
    }
    sphere_code = carried + read_profile_line(handle, line_limit - static_cast<int>(carried.size()));
    text_close(handle);
}

int read_profile_file(const std::string& path, std::string& class_name, std::string& sphere_code) {
    int handle = text_open_read(path);
    if (handle < 0) return handle;
    read_profile(handle, class_name, sphere_code);
    return 0;
}

int read_profile_stream(const std::string& path, std::string& class_name, std::string& sphere_code) {
    int handle = text_open_stream(path);
    if (handle < 0) return handle;
    read_profile(handle, class_name, sphere_code);
    return 0;
}

void read_profile_bytes(std::string_view bytes, std::string& class_name, std::string& sphere_code) {
    read_profile(text_open_bytes(bytes), class_name, sphere_code);
}

int write_profile_file(const std::string& path, const std::string& class_name, const std::string& sphere_code) {
    int handle = text_open_replace(path);
    if (handle < 0) return handle;
    text_write(handle, class_name + "\n");
    text_write(handle, sphere_code + "\n");
    return text_close(handle);
}
