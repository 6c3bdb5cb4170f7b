// SPDX-License-Identifier: MIT
// Printer writes with a stall limit, the words for what failed, and the folder checks of printers
// that are files.
#include "platform/printer/printer_io.h"

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/printer/printer_devices.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// A device may say it can take bytes and then take none (a driver without a poll() of its own is
// always "ready"): the next try waits this long first, so that such a device is not spun on.
static const int busy_device_pause_ms = 20;

static int stall_limit_ms = printer_stall_limit_ms;  // a device that takes nothing this long is given up

void printer_set_stall_limit_ms(int ms) { stall_limit_ms = ms > 0 ? ms : printer_stall_limit_ms; }

int printer_stall_limit() { return stall_limit_ms; }

int printer_write_all(int fd, const char* bytes, size_t count) {
    write_limits limits;
    limits.stall_ms = stall_limit_ms;
    limits.busy_pause_ms = busy_device_pause_ms;
    return descriptor_write_all(fd, bytes, count, limits);
}

std::string printer_stall_words() {
    if (stall_limit_ms % 1000 == 0) return std::to_string(stall_limit_ms / 1000) + " s";
    return std::to_string(stall_limit_ms) + " ms";
}

std::string printer_failure_words(int error) {
    if (error == ETIMEDOUT) return "no progress for " + printer_stall_words();
    if (error == EPIPE) return "the reader went away";
    return strerror(error ? error : EIO);
}

int printer_folder_lets_create(const std::string& path) {
    if (path_name_of(path).empty()) return -EISDIR;
    std::string folder = path_folder_of(path);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return -errno;
    if (!S_ISDIR(info.st_mode)) return -ENOTDIR;
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -errno;
    return 0;
}

std::string printer_folder_problem(const std::string& path, int error) {
    std::string folder = path_folder_of(path);
    if (error == EISDIR) return "a folder, not a file";
    if (error == ENOENT) return "its folder " + folder + " does not exist";
    if (error == ENOTDIR) return folder + " is not a folder";
    return "no file can be created in " + folder + ": " + strerror(error);
}
