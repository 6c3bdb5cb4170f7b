// SPDX-License-Identifier: MIT
// child_process_start and child_process_wait: the fork with the parent-death signal set before the
// child runs anything of its own, and the fixed slots in which the signal path finds the children
// still running.
#include "platform/printer/child_processes.h"

#include "platform/platform_internal.h"

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit status of a child whose program ended before its parent-death signal was set.
static const int orphan_exit_status = 125;

// The children still running, for the signal path: fixed slots, read without allocation.
static const int child_slots = 8;
static volatile sig_atomic_t child_pids[child_slots];

static void note_child(pid_t child) {
    for (int i = 0; i < child_slots; ++i) {
        if (child_pids[i] != 0) continue;
        child_pids[i] = child;
        return;
    }
}

static void forget_child(pid_t child) {
    for (int i = 0; i < child_slots; ++i)
        if (child_pids[i] == child) child_pids[i] = 0;
}

void child_processes_end() {
    for (int i = 0; i < child_slots; ++i) {
        pid_t child = child_pids[i];
        if (child > 0) kill(child, SIGKILL);
    }
}

pid_t child_process_start() {
    // Signals wait until the child is noted: none can end the program between the fork and the note
    // and leave the child unknown to the signal path.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < child_slots; ++i) child_pids[i] = 0;  // the program's children are not its own
        // The program's handlers (the terminal restored, files removed) are not the child's.
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction current;
            if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
                current.sa_handler != SIG_IGN)
                signal(sig, SIG_DFL);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A program that ended before the signal was set has left the child to another parent.
        if (getppid() != parent) _exit(orphan_exit_status);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        return 0;
    }
    int error = errno;
    if (child > 0) note_child(child);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        errno = error;
        return -error;
    }
    return child;
}

int child_process_wait(pid_t child, int& status) {
    // The child is waited for without being reaped, so that its id stays its own (and cannot be
    // killed by mistake as another process's) until the signal path has forgotten it.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        int error = errno;
        forget_child(child);
        errno = error;
        return -error;
    }
    forget_child(child);
    while (waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        return -errno;
    }
    return 0;
}
