// SPDX-License-Identifier: MIT
// The signals that end a program without a terminal (kvpriest-index): its child processes are
// killed and the temporary files of its replacing writes removed, then the signal ends the
// program as it would have.
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <csignal>

// Every signal whose default action ends the program (SIGPIPE is ignored: a failed write), crashes
// included: a half-written file is never left behind.
static const int ending_signals[] = {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,  SIGTRAP,
                                     SIGSTKFLT, SIGPWR,  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};

// Async-signal-safe: kill, unlink, signal and raise alone.
static void end_by_signal(int sig) {
    child_processes_end();
    temporary_files_remove();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void handle(int sig) {
    struct sigaction previous;
    // One that the starter ignored (nohup, a background job's SIGINT) is left ignored.
    if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

void platform_start_without_terminal() {
    program_start_folder_note();
    signal(SIGPIPE, SIG_IGN);
    for (int sig : ending_signals) handle(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
}
