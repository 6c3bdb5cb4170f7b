// SPDX-License-Identifier: MIT
// The PDF rendering of a printout through the filter kvpriest-pdf, run as a child process of
// ours (no shell) that ends with the program, with its last message kept for the report of a
// rendering that failed; and the readiness of a PDF file.
#include "platform/printer/printer_pdf.h"

#include "build_features.h"
#include "platform/platform.h"
#include "platform/printer/child_processes.h"
#include "platform/printer/printer_devices.h"
#include "platform/printer/printer_io.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

static const char* const filter_name = "kvpriest-pdf";
static const size_t message_keep = 4096;  // the last bytes of the filter's standard error kept
static const size_t pipe_chunk = 1 << 16;
static const int filter_not_started = 127;  // the exit status of a child whose exec failed

static std::string chosen_filter;  // a test's own filter; empty: the installation's

void printer_set_pdf_filter(const std::string& path) { chosen_filter = path; }

std::string pdf_filter_path() {
    if (!chosen_filter.empty()) return chosen_filter;
    return program_relative_file({"kvpriest-pdf", "../libexec/kvpriest/kvpriest-pdf", "../installation/kvpriest-pdf"});
}

// Why no PDF can be made where printing to PDF was left out of the build and no filter is found
// all the same; empty otherwise.
static std::string pdf_not_built() {
    if (!KVPRIEST_PDF_BUILT && pdf_filter_path().empty())
        return "this kvpriest was built without printing to PDF (configured with -DKVPRIEST_PDF=OFF)";
    return "";
}

std::string pdf_filter_places() {
    if (!chosen_filter.empty()) return chosen_filter;
    std::string folder = program_folder();
    return std::string(filter_name) + " was not found beside " + (folder.empty() ? "the program" : folder) +
           ", nor in ../libexec/kvpriest/ or ../installation/ from there";
}

// Starts the filter with its standard input, output and error on these descriptors, as a child
// process that ends with the program (child_processes.h). 0 where it could not be started.
static pid_t start_filter(const std::string& filter, int input, int output, int messages) {
    std::vector<char> name(filter.begin(), filter.end());
    name.push_back('\0');
    char* arguments[] = {name.data(), nullptr};
    // The child reports a failed exec through this pipe; one that worked closes it unwritten.
    int exec_report[2];
    if (pipe2(exec_report, O_CLOEXEC) != 0) return 0;
    pid_t child = child_process_start();
    if (child == 0) {
        // The filter starts as a program started from a shell would: no signal ignored either.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        // Moved above the standard descriptors first, so that no dup2 below replaces another.
        int in = fcntl(input, F_DUPFD_CLOEXEC, 3), out = fcntl(output, F_DUPFD_CLOEXEC, 3),
            err = fcntl(messages, F_DUPFD_CLOEXEC, 3);
        if (in >= 0 && out >= 0 && err >= 0 && dup2(in, STDIN_FILENO) >= 0 && dup2(out, STDOUT_FILENO) >= 0 &&
            dup2(err, STDERR_FILENO) >= 0)
            execve(filter.c_str(), arguments, environ);
        int error = errno;
        ssize_t ignored = write(exec_report[1], &error, sizeof error);
        (void)ignored;
        _exit(filter_not_started);
    }
    close(exec_report[1]);
    int error = 0;
    ssize_t got = child > 0 ? read(exec_report[0], &error, sizeof error) : 0;
    while (got < 0 && errno == EINTR) got = read(exec_report[0], &error, sizeof error);
    close(exec_report[0]);
    if (child <= 0) return 0;
    if (got > 0) {
        int status = 0;
        child_process_wait(child, status);
        return 0;
    }
    return child;
}

// Takes what the filter has written on its standard error so far, keeping the last bytes; false
// once it has closed it.
static bool take_messages(int fd, std::string& kept) {
    char buffer[1024];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            kept.append(buffer, static_cast<size_t>(got));
            if (kept.size() > 2 * message_keep) kept.erase(0, kept.size() - message_keep);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The last line with any text in it.
static std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return "";
    size_t start = text.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start + 1);
}

// Sends the printout to the filter while taking its messages, so that neither waits for the
// other; the stall limit counts while the filter takes nothing. 0, or a negative errno.
static int feed_filter(int input, int messages, const std::string& stream, std::string& kept) {
    const char* bytes = stream.data();
    size_t count = stream.size();
    bool messages_open = true;
    long deadline = monotonic_clock_ms() + printer_stall_limit();
    while (count > 0) {
        size_t chunk = count < pipe_chunk ? count : pipe_chunk;
        ssize_t done = write(input, bytes, chunk);
        if (done > 0) {
            bytes += done;
            count -= static_cast<size_t>(done);
            deadline = monotonic_clock_ms() + printer_stall_limit();
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
        long left = deadline - monotonic_clock_ms();
        if (left <= 0) return -ETIMEDOUT;
        pollfd wait_for[2] = {{input, POLLOUT, 0}, {messages, POLLIN, 0}};
        if (poll(wait_for, messages_open ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) return -errno;
        if (messages_open && (wait_for[1].revents & (POLLIN | POLLHUP | POLLERR)))
            messages_open = take_messages(messages, kept);
    }
    return 0;
}

// Takes the filter's messages until it closes its standard error, for at most the stall limit;
// false when it has not closed it by then.
static bool wait_for_messages(int messages, std::string& kept) {
    long deadline = monotonic_clock_ms() + printer_stall_limit();
    while (take_messages(messages, kept)) {
        long left = deadline - monotonic_clock_ms();
        if (left <= 0) return false;
        pollfd wait_for = {messages, POLLIN, 0};
        if (poll(&wait_for, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

int pdf_render(const std::string& stream, int out_fd, std::string& problem) {
    std::string filter = pdf_filter_path();
    if (filter.empty()) {
        problem = pdf_not_built();
        if (problem.empty()) problem = pdf_filter_places();
        return -ENOENT;
    }
    int to_filter[2], from_filter[2];
    if (pipe2(to_filter, O_CLOEXEC) != 0) return -errno;
    if (pipe2(from_filter, O_CLOEXEC) != 0) {
        int error = errno;
        close(to_filter[0]);
        close(to_filter[1]);
        return -error;
    }
    pid_t child = start_filter(filter, to_filter[0], out_fd, from_filter[1]);
    close(to_filter[0]);
    close(from_filter[1]);
    int input = to_filter[1], messages = from_filter[0];
    if (child <= 0) {
        close(input);
        close(messages);
        problem = filter + " cannot be started";
        return -ENOEXEC;
    }
    // Only our ends wait without blocking; the filter reads as any program does. It draws each
    // page as the printout brings it, so it takes the printout at a steady pace; once it has all
    // of it, only the last page and the file's end are left, and that work has no limit.
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
    fcntl(messages, F_SETFL, fcntl(messages, F_GETFL) | O_NONBLOCK);
    std::string kept;
    int sent = feed_filter(input, messages, stream, kept);
    close(input);
    // A filter that closed its input (EPIPE) has ended or is ending, as a filter that cannot write
    // the PDF does: its own message says why, so it is waited for, within the stall limit.
    bool killed = false;
    if (sent != 0 && !(sent == -EPIPE && wait_for_messages(messages, kept))) {
        // A filter that stopped taking the printout is not waited for.
        kill(child, SIGKILL);
        killed = true;
    } else if (sent == 0) {
        fcntl(messages, F_SETFL, fcntl(messages, F_GETFL) & ~O_NONBLOCK);
        take_messages(messages, kept);
    }
    close(messages);
    int status = 0;
    int waited = child_process_wait(child, status);
    if (waited != 0) return waited;
    bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (sent != 0 && (killed || succeeded)) {
        problem = std::string(filter_name) + " took nothing for " + printer_stall_words();
        if (sent != -ETIMEDOUT) problem = std::string(filter_name) + ": " + strerror(-sent);
        return sent;
    }
    if (succeeded) return 0;
    std::string message = last_line(kept);
    if (!message.empty()) problem = "the PDF filter failed: " + message;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == filter_not_started) problem = filter + " cannot be run";
    else if (WIFEXITED(status))
        problem = "the PDF filter failed: " + std::string(filter_name) + " ended with exit status " +
                  std::to_string(WEXITSTATUS(status));
    else
        problem = "the PDF filter failed: " + std::string(filter_name) + " was killed by signal " +
                  std::to_string(WTERMSIG(status));
    return -EIO;
}

int pdf_file_ready(const std::string& path, std::string& problem) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        // An existing file that this user may not write is refused, not replaced.
        if (S_ISDIR(info.st_mode)) {
            problem = "a folder, not a file";
            return -EISDIR;
        }
        if (!S_ISREG(info.st_mode)) {
            problem = "not a regular file";
            return -EINVAL;
        }
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            int error = errno;
            problem = strerror(error);
            return -error;
        }
    } else if (errno != ENOENT) {
        int error = errno;
        problem = strerror(error);
        return -error;
    }
    int folder = printer_folder_lets_create(path);
    if (folder != 0) {
        problem = printer_folder_problem(path, -folder);
        return folder;
    }
    problem = pdf_not_built();
    return problem.empty() ? 0 : -ENOTSUP;
}
