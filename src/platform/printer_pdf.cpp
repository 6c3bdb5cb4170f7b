// The PDF rendering of a printout through the filter kvpriest-pdf, run as a child process of
// ours (no shell), and the pdf:FILE destination.
#include "platform/printer_pdf.h"

#include "platform/platform_internal.h"
#include "platform/printer_devices.h"
#include "platform/printer_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

static const char* const filter_name = "kvpriest-pdf";

static std::string chosen_filter;  // a test's own filter; empty: the one beside the program

void printer_set_pdf_filter(const std::string& path) { chosen_filter = path; }

std::string pdf_filter_path() {
    if (!chosen_filter.empty()) return chosen_filter;
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size() - 1) return "";
    std::string program(buffer.data(), static_cast<size_t>(length));
    return printer_folder_of(program) + "/" + filter_name;
}

// Starts the filter with standard input and output on these descriptors and standard error on
// /dev/null (its messages would land on the program's screen). 0 where it could not be started.
static pid_t start_filter(const std::string& filter, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    // The filter starts as a program started from a shell would: no signal blocked or ignored.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    bool prepared = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
                    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                    posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                    posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t child = 0;
    std::vector<char> name(filter.begin(), filter.end());
    name.push_back('\0');
    char* arguments[] = {name.data(), nullptr};
    if (prepared && posix_spawn(&child, filter.c_str(), &actions, &attributes, arguments, environ) != 0) child = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

bool pdf_render(const std::string& stream, int out_fd) {
    std::string filter = pdf_filter_path();
    if (filter.empty()) return false;
    int to_filter[2];
    if (pipe2(to_filter, O_CLOEXEC) != 0) return false;
    pid_t child = start_filter(filter, to_filter[0], out_fd);
    close(to_filter[0]);
    int input = to_filter[1];
    bool sent = false;
    if (child > 0) {
        // Only our end waits without blocking; the filter reads as any program does. It reads the
        // whole printout before it writes, so its work after that has no limit (a first run may
        // spend a while building its font cache).
        fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
        sent = printer_write_all(input, stream.data(), stream.size());
    }
    close(input);
    if (child <= 0) return false;
    // A filter that stopped taking the printout is not waited for.
    if (!sent) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool pdf_file_ready(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        // An existing file that this user may not write is refused, not replaced.
        if (!S_ISREG(info.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    return printer_folder_lets_create(path);
}

bool pdf_file_begin(pdf_file_run& run, const std::string& path) {
    run = pdf_file_run();
    if (!pdf_file_ready(path)) return false;
    std::string pattern = printer_folder_of(path) + "/.kvpriest-" + printer_name_of(path) + "-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The finished file gets the permissions a newly created file would get.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        close(fd);
        unlink(temp.data());
        return false;
    }
    run.final_path = path;
    run.temp_path = temp.data();
    run.fd = fd;
    temporary_file_note(run.temp_path);  // removed by the signal path should the run be cut off
    return true;
}

bool pdf_file_finish(pdf_file_run& run, const std::string& stream, bool keep) {
    if (run.fd < 0) return false;
    bool ok = keep && pdf_render(stream, run.fd);
    if (ok && fsync(run.fd) != 0) ok = false;
    if (close(run.fd) != 0) ok = false;
    run.fd = -1;
    if (ok && rename(run.temp_path.c_str(), run.final_path.c_str()) != 0) ok = false;
    if (!ok) unlink(run.temp_path.c_str());
    temporary_file_forget(run.temp_path);
    return ok;
}
