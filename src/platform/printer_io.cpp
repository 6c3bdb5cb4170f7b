// Printer writes with a stall limit, and the folder checks of printers that are files.
#include "platform/printer_io.h"

#include "platform/printer_devices.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// A device may say it can take bytes and then take none (a driver without a poll() of its own is
// always "ready"): the next try waits this long first, so that such a device is not spun on.
static const int busy_device_pause_ms = 20;

static int stall_limit_ms = printer_stall_limit_ms;

void printer_set_stall_limit_ms(int ms) { stall_limit_ms = ms > 0 ? ms : printer_stall_limit_ms; }

int printer_stall_limit() { return stall_limit_ms; }

long printer_clock_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool printer_write_all(int fd, const char* bytes, size_t count) {
    long deadline = printer_clock_ms() + stall_limit_ms;
    bool waited = false;  // the last try came after a wait and still took nothing
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<size_t>(done);
            deadline = printer_clock_ms() + stall_limit_ms;
            waited = false;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        long left = deadline - printer_clock_ms();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (waited) {
            poll(nullptr, 0, static_cast<int>(left < busy_device_pause_ms ? left : busy_device_pause_ms));
            left = deadline - printer_clock_ms();
            if (left <= 0) continue;
        }
        pollfd wait_for = {fd, POLLOUT, 0};
        if (poll(&wait_for, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        // Whatever poll() said (writable, an error, a reader gone), the next write tells.
        waited = true;
    }
    return true;
}

std::string printer_folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string printer_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool printer_folder_lets_create(const std::string& path) {
    if (printer_name_of(path).empty()) return false;
    std::string folder = printer_folder_of(path);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}
