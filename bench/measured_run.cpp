// SPDX-License-Identifier: MIT
// Runs one program with standard input and output on files and reports, on standard output, its
// wall time in seconds, its peak resident memory in kB (wait4's, of it and the children it waited
// for) and its exit status. The benchmarks start their programs through it: a child forked from
// this small process starts with little resident memory of its parent's, which a child of the
// benchmark itself (a Python process) would carry into the figure.
//
// Usage: kvpriest_measured_run INPUT OUTPUT PROGRAM [ARGUMENT...]
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: kvpriest_measured_run INPUT OUTPUT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    int input = open(argv[1], O_RDONLY | O_CLOEXEC);
    int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (input < 0 || output < 0) {
        std::perror(input < 0 ? argv[1] : argv[2]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(127);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 1;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}
