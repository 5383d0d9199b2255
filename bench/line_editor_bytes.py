#!/usr/bin/env python3
"""Host bytes the line editor writes to the terminal per key, at a console line of 200
characters: a key inserted in the middle of the line, one typed at its end, and one
that makes the field scroll sideways. The system runs on a pseudo-terminal of 80 x 25;
each key's bytes are those the terminal receives until it has been quiet for a moment.
Usage: line_editor_bytes.py [BINARY]   (default build/seglisp)"""
import os, pty, select, sys, time

BINARY = sys.argv[1] if len(sys.argv) > 1 else "build/seglisp"
QUIET = 0.15
SAMPLES = 20


def drain(fd, quiet=QUIET):
    got = b""
    while True:
        r, _, _ = select.select([fd], [], [], quiet)
        if not r:
            return got
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def start():
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execv(BINARY, [BINARY, "--no-banner", "--no-history"])
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    time.sleep(0.3)
    drain(fd)
    return pid, fd


def key_bytes(fd, key):
    os.write(fd, key)
    return len(drain(fd))


def main():
    pid, fd = start()
    try:
        line = bytes(ord("a") + i % 26 for i in range(200))
        os.write(fd, line)
        drain(fd)
        at_end = []
        for _ in range(SAMPLES):
            at_end.append(key_bytes(fd, b"x"))
            key_bytes(fd, b"\x7f")
        # To index 100: Ctrl-Q S, then Right 100 times.
        os.write(fd, b"\x11s" + b"\x1b[C" * 100)
        drain(fd, 0.5)
        middle = []
        for _ in range(SAMPLES):
            middle.append(key_bytes(fd, b"y"))
            key_bytes(fd, b"\x7f")
        # A scroll: the cursor on the field's last cell, then one key past it. The field is
        # 78 wide; stepping right from the view's start 77 times reaches that cell.
        scroll = []
        for _ in range(SAMPLES):
            os.write(fd, b"\x11s")
            drain(fd)
            os.write(fd, b"\x1b[C" * 77)
            drain(fd, 0.5)
            scroll.append(key_bytes(fd, b"\x1b[C"))
        print("host bytes per key at a 200-character line:")
        print("  insertion at the end:    %.1f" % (sum(at_end) / len(at_end)))
        print("  insertion in the middle: %.1f" % (sum(middle) / len(middle)))
        print("  a sideways scroll:       %.1f" % (sum(scroll) / len(scroll)))
    finally:
        os.write(fd, b"\x1b")
        time.sleep(0.1)
        os.write(fd, b"(SYSTEM)\r")
        time.sleep(0.2)
        try:
            os.kill(pid, 9)
        except OSError:
            pass
        os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
