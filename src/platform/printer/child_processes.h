// SPDX-License-Identifier: MIT
// Child processes that never outlive the program: the kernel kills each one when the program
// ends, however it ends (its parent-death signal), and the program's signal path kills them before
// it ends itself (child_processes_end, platform_internal.h). The PDF filter and the exchanges with
// a CUPS scheduler run this way.
#pragma once

#include <sys/types.h>

// Forks a child process. In the child (0): the program's signal handlers are back at their
// defaults, no signal is blocked, and the child is killed (SIGKILL) as soon as the program ends.
// In the program: the child's process id, noted for the signal path, or a negative errno.
pid_t child_process_start();

// Waits for a child that child_process_start gave to end and forgets it; its wait status in
// status. 0, or a negative errno.
int child_process_wait(pid_t child, int& status);
