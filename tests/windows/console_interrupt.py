#!/usr/bin/env python3
"""Types Ctrl-C at a Windows console program under wine once it has printed a text.

    console_interrupt.py OUTPUT TEXT -- COMMAND...

COMMAND (e.g. wine lmr.exe ...) runs on a pseudo-terminal of its own, which wine takes as the
program's console, with its standard output and error going to the file OUTPUT. When TEXT shows
in OUTPUT, the byte Ctrl-C is written to the terminal, which wine delivers to the program as the
console's CTRL_C_EVENT. Prints OUTPUT and exits with COMMAND's exit status; 125 when TEXT never
showed, or COMMAND did not end, within the deadline (COMMAND is killed then).
"""
import os
import pty
import select
import signal
import sys
import time

DEADLINE_S = 120


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit("usage: console_interrupt.py OUTPUT TEXT -- COMMAND...")
    output, text, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    pid, terminal = pty.fork()
    if pid == 0:
        out = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(out, 1)
        os.dup2(out, 2)
        os.execvp(command[0], command)

    end = time.monotonic() + DEADLINE_S
    typed = False
    status = None
    while status is None and time.monotonic() < end:
        # The terminal is read so that what wine's console writes to it never blocks it.
        ready, _, _ = select.select([terminal], [], [], 0.05)
        if ready:
            try:
                os.read(terminal, 4096)
            except OSError:
                pass  # the program ended and closed the terminal
        if not typed and text in read_text(output):
            os.write(terminal, b"\x03")
            typed = True
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            status = os.waitstatus_to_exitcode(raw)

    sys.stdout.write(read_text(output))
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        print(f"console_interrupt: {'no end' if typed else 'no ' + repr(text)} "
              f"within {DEADLINE_S} s", file=sys.stderr)
        sys.exit(125)
    if not typed:
        print(f"console_interrupt: it ended before {text!r} showed", file=sys.stderr)
        sys.exit(125)
    print(f"console_interrupt: exit status {status}")
    sys.exit(status if status >= 0 else 125)


main()
