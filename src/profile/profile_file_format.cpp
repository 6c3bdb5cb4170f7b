// SPDX-License-Identifier: MIT
// read_profile_file and write_profile_file over the platform's text-mode files (and a profile's
// bytes in memory read by the same code).
#include "profile/profile_file_format.h"

#include "platform/platform.h"

static const int line_limit = 254;  // characters one read of a profile line takes at most

// Reads one line of a profile without its line end; a missing line reads as the empty text.
static std::string read_profile_line(int handle) {
    std::string line;
    if (text_read_line(handle, line, line_limit) != 0) return "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Reads the two lines of an open profile and closes it.
static void read_profile(int handle, std::string& class_name, std::string& sphere_code) {
    class_name = read_profile_line(handle);
    sphere_code = read_profile_line(handle);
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
