#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The pty side of the terminal benchmark: starts full-screen programs on a fresh 80x25 pseudo
terminal of their own, each the same way, and measures them from outside.

  pty_bench.py start RUNS PROGRAM PROGRAM...
      After one untimed round, RUNS interleaved rounds: the time from the start of a program to
      the moment its output, escape sequences left out, holds its marker; then its quit keys are
      typed and it must end with status 0. Prints one line per program:
      NAME MEDIAN_MS MIN_MS MAX_MS.
  pty_bench.py idle SECONDS PROGRAM
      Starts the program once, waits for its marker, lets it settle, and prints what it holds at
      idle: "rss_kb N", "libraries NAME...", "context_switches N" over SECONDS, and, where strace
      is installed, "syscalls N" over another stretch of SECONDS.

A PROGRAM is NAME:FOLDER:MARKER:QUIT:COMMAND (QUIT with Python escapes, such as \\x1bx; COMMAND
split at blanks), run in FOLDER with HOME there, TERM=xterm-256color and LANG=C.UTF-8.

Any failure (a program that does not start, never shows its marker, or does not end when told,
or a tracer that cannot attach) is reported on stderr with exit status 1, never as a figure.
"""
import fcntl
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

COLUMNS, ROWS = 80, 25
MARKER_TIMEOUT_S = 10.0  # a program that shows nothing this long has failed
EXIT_TIMEOUT_S = 5.0     # nor may it take longer than this to end when told
SETTLE_S = 0.5           # after the marker, before anything is read about the idle program
ESCAPES = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+].|[=>78DEHMNOZc])")


class BenchError(Exception):
    pass


def parse_program(text):
    name, folder, marker, quit_keys, command = text.split(":", 4)
    return {"name": name, "folder": folder, "marker": marker.encode(),
            "quit": quit_keys.encode().decode("unicode_escape").encode("latin-1"), "command": command.split()}


def spawn(program):
    """Starts the program on a new pty of 80x25 as the leader of a session of its own, the pty its
    controlling terminal; returns (pid, master fd, start time). posix_spawn (a vfork) keeps the
    benchmark's own size out of the figures."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    tty = os.ttyname(slave)
    # Opened after setsid, without O_NOCTTY, the pty becomes the new session's terminal.
    actions = [(os.POSIX_SPAWN_OPEN, 0, tty, os.O_RDWR, 0), (os.POSIX_SPAWN_DUP2, 0, 1),
               (os.POSIX_SPAWN_DUP2, 0, 2), (os.POSIX_SPAWN_CLOSE, master), (os.POSIX_SPAWN_CLOSE, slave)]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": program["folder"],
           "KVPRIEST_HOME": program["folder"], "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    here = os.getcwd()
    os.chdir(program["folder"])
    try:
        started = time.perf_counter()
        pid = os.posix_spawn(program["command"][0], program["command"], env, file_actions=actions, setsid=True)
    finally:
        os.chdir(here)
        os.close(slave)
    return pid, master, started


def kill(pid, master):
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except OSError:
        pass
    os.close(master)


def read_until(program, pid, master):
    """Reads the program's output until its text holds the marker; returns the time it did."""
    output = b""
    deadline = time.perf_counter() + MARKER_TIMEOUT_S
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            raise BenchError("%s: no %r on its screen within %.0f s; it showed %r" %
                             (program["name"], program["marker"], MARKER_TIMEOUT_S, ESCAPES.sub(b"", output)[-300:]))
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise BenchError("%s: ended before showing %r; it showed %r" %
                             (program["name"], program["marker"], ESCAPES.sub(b"", output)[-300:]))
        output += chunk
        if program["marker"] in ESCAPES.sub(b"", output):
            return time.perf_counter()


def finish(program, pid, master):
    """Types the quit keys and waits for the program to end with status 0, reading its output."""
    os.write(master, program["quit"])
    deadline = time.perf_counter() + EXIT_TIMEOUT_S
    while time.perf_counter() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            os.close(master)
            if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
                raise BenchError("%s: ended with wait status %d after its quit keys" % (program["name"], status))
            return
        ready, _, _ = select.select([master], [], [], 0.01)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                pass
    kill(pid, master)
    raise BenchError("%s: did not end within %.0f s of its quit keys" % (program["name"], EXIT_TIMEOUT_S))


def one_start(program):
    pid, master, started = spawn(program)
    try:
        painted = read_until(program, pid, master)
    except BaseException:
        kill(pid, master)
        raise
    finish(program, pid, master)
    return (painted - started) * 1000.0


def start_times(runs, programs):
    times = {p["name"]: [] for p in programs}
    for p in programs:
        one_start(p)  # the files in the page cache, the same for each
    for round_number in range(runs):
        # Each round in the other order, so that neither program always follows the other.
        for p in programs if round_number % 2 == 0 else list(reversed(programs)):
            times[p["name"]].append(one_start(p))
    for p in programs:
        t = times[p["name"]]
        print("%s %.3f %.3f %.3f" % (p["name"], statistics.median(t), min(t), max(t)))


def context_switches(pid):
    total = 0
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                total += int(value)
    return total


def traced_calls(pid, seconds):
    """The system calls of the process over the stretch, as strace -c counts them."""
    tracer = subprocess.Popen(["strace", "-f", "-c", "-p", str(pid)], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    _, report = tracer.communicate(timeout=10)
    report = report.decode(errors="replace")
    if "attached" not in report:
        raise BenchError("strace could not attach to the program: %s" % report.strip()[-300:])
    calls = 0
    for line in report.splitlines():
        fields = line.split()
        # Rows: % time, seconds, usecs/call, calls, [errors,] syscall. restart_syscall is the
        # wait that strace interrupted by attaching, not a wake-up of the program's own.
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] not in ("total", "restart_syscall"):
            calls += int(fields[3])
    return calls


def idle_figures(seconds, program):
    pid, master, _ = spawn(program)
    try:
        read_until(program, pid, master)
        time.sleep(SETTLE_S)
        with open("/proc/%d/status" % pid) as status:
            rss = [line.split()[1] for line in status if line.startswith("VmRSS:")]
        if not rss:
            raise BenchError("no VmRSS in /proc/%d/status" % pid)
        libraries = set()
        with open("/proc/%d/maps" % pid) as maps:
            for line in maps:
                fields = line.split()
                if len(fields) >= 6 and re.search(r"\.so(\.|$)", os.path.basename(fields[5])):
                    libraries.add(os.path.basename(fields[5]))
        print("rss_kb %s" % rss[0])
        print("libraries %s" % " ".join(sorted(libraries)))
        before = context_switches(pid)
        time.sleep(seconds)
        print("context_switches %d" % (context_switches(pid) - before))
        if shutil.which("strace"):
            print("syscalls %d" % traced_calls(pid, seconds))
    except BaseException:
        kill(pid, master)
        raise
    finish(program, pid, master)


def main(argv):
    if len(argv) >= 4 and argv[1] == "start":
        start_times(int(argv[2]), [parse_program(p) for p in argv[3:]])
    elif len(argv) == 4 and argv[1] == "idle":
        idle_figures(float(argv[2]), parse_program(argv[3]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (BenchError, OSError, ValueError, subprocess.SubprocessError) as error:
        sys.stderr.write("pty_bench: %s\n" % error)
        sys.exit(1)
