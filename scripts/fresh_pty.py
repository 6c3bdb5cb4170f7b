#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Runs a command on a pseudo-terminal of 80x25, as a user at a terminal would: its output is shown
# without escape sequences; once TEXT shows on its screen, Alt-X (ESC x) is typed, and the command
# must then end by itself with exit status 0. Fails when TEXT never shows within the time limit,
# or the command ends before it does. Used by scripts/test-fresh.sh.
# Usage: fresh_pty.py --screen TEXT --timeout SECONDS -- COMMAND...
import argparse
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

ESCAPES = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[=>78cDEHMNOZ])")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screen", required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    wanted = args.screen.encode()

    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    child = subprocess.Popen(args.command, stdin=slave, stdout=slave, stderr=slave,
                             preexec_fn=controlling_terminal, close_fds=True)
    os.close(slave)
    deadline = time.monotonic() + args.timeout
    seen = b""
    typed_at = None
    status = None
    while True:
        now = time.monotonic()
        if typed_at is None and now > deadline:
            print(f"\nfresh_pty: {args.screen!r} did not show within {args.timeout:.0f} s", flush=True)
            break
        if typed_at is not None and now > typed_at + 60:
            print("\nfresh_pty: the program did not end within 60 s of Alt-X", flush=True)
            break
        ready, _, _ = select.select([master], [], [], 1.0)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                break
            text = ESCAPES.sub(b"", data)
            sys.stdout.buffer.write(text.replace(b"\r", b""))
            sys.stdout.flush()
            seen = (seen + text)[-4096:]
            if typed_at is None and wanted in seen:
                print(f"\nfresh_pty: the screen shows {args.screen!r}; typing Alt-X", flush=True)
                time.sleep(1)
                os.write(master, b"\x1bx")
                typed_at = time.monotonic()
        elif child.poll() is not None:
            break
    try:
        status = child.wait(timeout=5)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        status = child.wait()
    os.close(master)
    if typed_at is None:
        print(f"fresh_pty: the command ended (exit status {status}) before {args.screen!r} showed", flush=True)
        return 1
    print(f"fresh_pty: the command ended with exit status {status}", flush=True)
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
