// SPDX-License-Identifier: MIT
// monotonic_clock_ms and descriptor_write_all: the one real clock and the one write loop of the
// platform, for files, pipes, printers and the display alike.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <unistd.h>

long monotonic_clock_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The time left until the nearer of two ends on the monotonic clock (-1: none), as a poll()
// timeout: -1 when there is no end, 0 or less when one has passed.
static long time_left(long stall_end, long deadline) {
    long end = stall_end;
    if (deadline >= 0 && (end < 0 || deadline < end)) end = deadline;
    if (end < 0) return -1;
    return end - monotonic_clock_ms();
}

int descriptor_write_all(int fd, const char* bytes, size_t count, const write_limits& limits) {
    bool limited = limits.stall_ms >= 0 || limits.deadline_ms >= 0;
    long stall_end = limits.stall_ms >= 0 ? monotonic_clock_ms() + limits.stall_ms : -1;
    bool waited = false;  // the last try came after a wait and still took nothing
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<size_t>(done);
            if (limits.stall_ms >= 0) stall_end = monotonic_clock_ms() + limits.stall_ms;
            waited = false;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
        if (done == 0 && !limited) {
            // Without a limit, a descriptor that takes nothing and says no error would be tried
            // for ever.
            errno = EIO;
            return -EIO;
        }
        long left = time_left(stall_end, limits.deadline_ms);
        if (limited && left <= 0) {
            errno = ETIMEDOUT;
            return -ETIMEDOUT;
        }
        if (waited && limits.busy_pause_ms > 0) {
            // A device may say it can take bytes and then take none: it is not spun on.
            long pause = left < 0 || left > limits.busy_pause_ms ? limits.busy_pause_ms : left;
            poll(nullptr, 0, static_cast<int>(pause));
            left = time_left(stall_end, limits.deadline_ms);
            if (limited && left <= 0) continue;
        }
        pollfd wait_for = {fd, POLLOUT, 0};
        int timeout = left < 0 ? -1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        if (poll(&wait_for, 1, timeout) < 0 && errno != EINTR) return -errno;
        // Whatever poll() said (writable, an error, a reader gone), the next write tells.
        waited = true;
    }
    return 0;
}
