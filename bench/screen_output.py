#!/usr/bin/env python3
"""Printing 20,000 lines on a pseudo-terminal of 80 x 25: in a full-screen window and in
a 10-line window of the IBM PC's screen drawn by the renderer, and in the plain-stream
mode (TERM=dumb) writing the same text to the same kind of terminal. Reports lines per
second and the bytes the terminal received per line.
Usage: screen_output.py [BINARY] [LINES]   (default build/seglisp, 20000)"""
import fcntl, os, pty, select, struct, sys, termios, time

BINARY = sys.argv[1] if len(sys.argv) > 1 else "build/seglisp"
LINES = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
QUIET = 1.0  # seconds without output that end a run


def read_until(fd, needle, timeout=600):
    got = b""
    end = time.time() + timeout
    while needle not in got[-4096:] and time.time() < end:
        r, _, _ = select.select([fd], [], [], 1)
        if r:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
    return got


def run(term, window):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = term
        os.execv(BINARY, [BINARY, "--no-banner", "--no-history"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        read_until(fd, b"$", 10)
        setup = ("(DEFUN RUN (K) (SETQ N 0) (LOOP (INCQ N) (PRINC 'LINE-OF-TEXT-NUMBER)"
                 " (PRINC N) (TERPRI) (IF (= N K) (RETURN))))\r")
        os.write(fd, setup.encode())
        read_until(fd, b"\nRUN", 10)
        read_until(fd, b"$", 10)
        form = "(PROGN %s (RUN %d))\r" % (window, LINES)
        start = time.time()
        os.write(fd, form.encode())
        # The renderer writes only what changed, so no marker need appear whole: the run
        # has ended when the terminal has received nothing for a while.
        out, last = b"", time.time()
        while True:
            r, _, _ = select.select([fd], [], [], QUIET)
            if not r:
                break
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            out += chunk
            last = time.time()
        elapsed = last - start
        return LINES / elapsed, len(out) / LINES
    finally:
        os.write(fd, b"(SYSTEM)\r")
        time.sleep(0.2)
        try:
            os.kill(pid, 9)
        except OSError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    cases = [("full-screen window, PC screen", "xterm", "(MAKE-WINDOW)"),
             ("10-line window, PC screen", "xterm", "(MAKE-WINDOW 0 0 10)"),
             ("plain stream (TERM=dumb)", "dumb", "T")]
    results = {}
    for name, term, window in cases:
        rate, per_line = run(term, window)
        results[name] = rate
        print("%-32s %9.0f lines/s  %6.1f host bytes/line" % (name, rate, per_line))
    ratio = results["plain stream (TERM=dumb)"] / results["full-screen window, PC screen"]
    print("plain stream / full screen: %.2fx" % ratio)


if __name__ == "__main__":
    main()
