// SPDX-License-Identifier: MIT
// The terminal backend on a pseudo-terminal of its own, in a child process busy with long work
// (as an index run is: no key test, no pause, only platform_attend_signals between its steps):
// a stop and a continue, a stop that does not happen, a window that changes size, and the end
// with a display that stopped reading.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char busy_text[] = "busy with long work";
const char leave_alternate_screen[] = "\x1b[?1049l";
const char enter_alternate_screen[] = "\x1b[?1049h";
const int wait_ms = 10000;   // what a test waits at most for what it expects
const int ending_ms = 3000;  // the way out gives up on the display long before this
const char farewell[] = "kvpriest: wrote /nowhere/BUSY.TXT\n";

// How the busy child stands to job control: alone in a session of its own, as a tmux pane's own
// command is (its process group is orphaned: the kernel discards a stop), or in the foreground
// process group of a session whose leader waits for it, as under a shell with job control.
enum class process_group { orphaned, under_job_control };

long clock_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The long work: the screen drawn once, then steps of a millisecond until a byte comes on the
// control pipe; then the end with the exit code. A replacing file is open all the while.
[[noreturn]] void busy_work(int control, int code, const std::string& replaced) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    platform_start();
    console_text_mode();
    console_goto(1, 1);
    console_write(busy_text);
    console_present();
    platform_set_farewell(farewell);
    int file = text_open_replace(replaced);
    if (file < 0) _exit(101);
    long give_up = clock_ms() + 60000;
    char byte;
    while (read(control, &byte, 1) != 1 && clock_ms() < give_up) {
        platform_attend_signals();
        struct timespec step = {0, 1000000};
        nanosleep(&step, nullptr);
    }
    platform_exit(code);
}

// A busy child on a pseudo-terminal of 80x25; the test reads the terminal's master side.
struct busy_child {
    pid_t waited = -1;   // the test's own child
    pid_t working = -1;  // the process doing the work (the same, or the session leader's child)
    int master = -1;
    std::string slave;  // the terminal's name, to fill the display's buffer through it
    int control = -1;   // a byte here ends the work
    std::string shown;  // everything read from the master so far
    std::string folder;
    std::string replaced;  // the file the work replaces

    busy_child(process_group group, int code) {
        char pattern[] = "/tmp/kvpriest-terminal-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        replaced = folder + "/BUSY.TXT";
        struct winsize size = {25, 80, 0, 0};
        int terminal = -1;
        if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) return;
        slave = ttyname(terminal);
        int to_child[2], report[2];
        if (pipe(to_child) != 0 || pipe(report) != 0) return;
        fflush(nullptr);
        waited = fork();
        if (waited == 0) {
            close(master);
            close(report[0]);
            close(to_child[1]);
            fcntl(to_child[0], F_SETFL, O_NONBLOCK);
            setsid();
            ioctl(terminal, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
            if (group == process_group::orphaned) {
                pid_t self = getpid();
                if (write(report[1], &self, sizeof self) != sizeof self) _exit(102);
                busy_work(to_child[0], code, replaced);
            }
            pid_t worker = fork();
            if (worker == 0) {
                setpgid(0, 0);
                for (long until = clock_ms() + wait_ms; tcgetpgrp(0) != getpid() && clock_ms() < until;) usleep(1000);
                busy_work(to_child[0], code, replaced);
            }
            setpgid(worker, worker);
            tcsetpgrp(0, worker);
            if (write(report[1], &worker, sizeof worker) != sizeof worker) _exit(102);
            int status = 0;
            while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {}
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(terminal);
        close(report[1]);
        close(to_child[0]);
        control = to_child[1];
        if (read(report[0], &working, sizeof working) != sizeof working) working = -1;
        close(report[0]);
    }

    ~busy_child() {
        if (waited > 0 && waitpid(waited, nullptr, WNOHANG) == 0) {
            if (working > 0) kill(working, SIGKILL);
            kill(waited, SIGKILL);
            waitpid(waited, nullptr, 0);
        }
        for (int fd : {master, control})
            if (fd >= 0) close(fd);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // Reads the display until text shows after position from; its position, or npos.
    size_t wait_for(const std::string& text, size_t from = 0) {
        for (long until = clock_ms() + wait_ms;;) {
            size_t at = shown.find(text, from);
            if (at != std::string::npos) return at;
            long left = until - clock_ms();
            struct pollfd ready = {master, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return std::string::npos;
            char bytes[4096];
            ssize_t got = read(master, bytes, sizeof bytes);
            if (got <= 0) return std::string::npos;
            shown.append(bytes, static_cast<size_t>(got));
        }
    }

    // The terminal's settings (the master answers with the slave's).
    bool raw() const {
        struct termios now;
        return tcgetattr(master, &now) == 0 && !(now.c_lflag & (ICANON | ECHO));
    }

    // Whether the working process is stopped, waiting for it to become so at most wait_ms.
    bool stopped() const {
        std::string stat_path = "/proc/" + std::to_string(working) + "/stat";
        for (long until = clock_ms() + wait_ms; clock_ms() < until; usleep(2000)) {
            std::ifstream stat(stat_path);
            std::string line;
            std::getline(stat, line);
            size_t close_paren = line.rfind(')');
            if (close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'T')
                return true;
        }
        return false;
    }

    // Writes to the display until it takes nothing more, as if its reader had stopped, through a
    // descriptor of its own (the child's stay blocking). The kernel moves bytes on towards the
    // master in the background, so only several empty rounds in a row mean full.
    bool fill_display() const {
        int display = open(slave.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (display < 0) return false;
        const std::string zeros(4096, '\0');
        bool full = false;
        for (int round = 0, empty = 0; round < 1000 && !full; ++round) {
            ssize_t written = write(display, zeros.data(), zeros.size());
            empty = written > 0 ? 0 : empty + 1;
            full = empty >= 5;
            if (written <= 0) usleep(20000);
        }
        close(display);
        return full;
    }

    // Waits at most ms for the child's end; its status, or -1 while it still runs.
    int ended_within(int ms) const {
        for (long until = clock_ms() + ms; clock_ms() < until; usleep(5000)) {
            int status = 0;
            if (waitpid(waited, &status, WNOHANG) == waited) return status;
        }
        return -1;
    }

    void end_work() const {
        char byte = 1;
        ASSERT_EQ(write(control, &byte, 1), 1);
    }
};

// The number of entries in a folder, "." and ".." aside; -1 when it cannot be read.
int folder_entries(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return -1;
    int count = 0;
    while (struct dirent* entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
    closedir(folder);
    return count;
}

// A stop during long work: under job control it happens and a continue follows; in an orphaned
// process group the kernel discards it. Either way the terminal is given back for the stop and
// taken back after it, with the screen drawn again.
struct stop_case {
    const char* name;
    process_group group;
};

class stop_during_long_work : public testing::TestWithParam<stop_case> {};

TEST_P(stop_during_long_work, gives_the_terminal_back_and_takes_it_again) {
    const stop_case& stop = GetParam();
    busy_child child(stop.group, 0);
    ASSERT_GT(child.working, 0);
    ASSERT_NE(child.wait_for(busy_text), std::string::npos);
    ASSERT_TRUE(child.raw());

    kill(child.working, SIGTSTP);
    size_t left_at = child.wait_for(leave_alternate_screen);
    ASSERT_NE(left_at, std::string::npos);
    if (stop.group == process_group::under_job_control) {
        ASSERT_TRUE(child.stopped());
        EXPECT_FALSE(child.raw()) << "the settings as found while stopped";
        kill(child.working, SIGCONT);
    }
    size_t entered_at = child.wait_for(enter_alternate_screen, left_at);
    ASSERT_NE(entered_at, std::string::npos) << "the terminal was left cooked and off the alternate screen";
    EXPECT_NE(child.wait_for(busy_text, entered_at), std::string::npos) << "the screen was not drawn again";
    EXPECT_TRUE(child.raw());

    child.end_work();
    int status = child.ended_within(wait_ms);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(terminal_backend, stop_during_long_work,
                         testing::Values(stop_case{"under_job_control", process_group::under_job_control},
                                         stop_case{"that_does_not_happen", process_group::orphaned}),
                         [](const testing::TestParamInfo<stop_case>& info) { return info.param.name; });

TEST(terminal_backend, a_window_that_changes_size_during_long_work_is_drawn_to_fit) {
    busy_child child(process_group::orphaned, 0);
    ASSERT_GT(child.working, 0);
    ASSERT_NE(child.wait_for(busy_text), std::string::npos);

    struct winsize small = {20, 60, 0, 0};
    ioctl(child.master, TIOCSWINSZ, &small);
    size_t notice_at = child.wait_for("at least 80x24 (now 60x20)");
    ASSERT_NE(notice_at, std::string::npos);

    struct winsize large = {25, 80, 0, 0};
    ioctl(child.master, TIOCSWINSZ, &large);
    EXPECT_NE(child.wait_for(busy_text, notice_at), std::string::npos);

    child.end_work();
    EXPECT_TRUE(WIFEXITED(child.ended_within(wait_ms)));
}

// How the work ends once its display has stopped reading.
struct ending_case {
    const char* name;
    bool by_signal;  // SIGTERM, else the program's own end with exit code 3
};

class ending_with_a_stuck_display : public testing::TestWithParam<ending_case> {};

TEST_P(ending_with_a_stuck_display, ends_at_once_with_its_status_and_without_its_temporary_file) {
    const ending_case& how = GetParam();
    busy_child child(process_group::orphaned, 3);
    ASSERT_GT(child.working, 0);
    ASSERT_NE(child.wait_for(busy_text), std::string::npos);
    ASSERT_TRUE(child.fill_display());

    if (how.by_signal) kill(child.working, SIGTERM);
    else child.end_work();
    int status = child.ended_within(ending_ms);
    ASSERT_NE(status, -1) << "still writing to a display that takes nothing";
    if (how.by_signal) {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    EXPECT_FALSE(child.raw()) << "the settings as found";
    // The signal path removed the temporary file of the replacing write it cut off.
    if (how.by_signal) {
        EXPECT_EQ(folder_entries(child.folder), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(terminal_backend, ending_with_a_stuck_display,
                         testing::Values(ending_case{"the_program_s_own_end", false}, ending_case{"sigterm", true}),
                         [](const testing::TestParamInfo<ending_case>& info) { return info.param.name; });

}  // namespace
