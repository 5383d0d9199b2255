#!/usr/bin/env python3
"""Printing 20,000 lines on a pseudo-terminal of 80 x 25: in a full-screen window and in
a 10-line window of the IBM PC's screen drawn by the renderer, and in the plain-stream
mode (TERM=dumb) writing the same text to the same kind of terminal.

The three cases run in alternating rounds (plain, full, window, plain, full, ...), each
in a fresh process, and the medians are reported: lines per second by the wall clock,
lines per second of seglisp's own processor time (user and system, which a busy machine
disturbs far less), and the bytes the terminal received per line. The ratio plain / full
screen is given for both clocks, as the median of the ratios taken round by round.

Usage: screen_output.py [--rounds N] [--lines N] [BINARY]
       (defaults: 7 rounds, 20000 lines, build/seglisp)"""
import argparse, fcntl, os, pty, select, statistics, struct, sys, termios, time

QUIET = 1.0  # seconds without output that end a run

CASES = [("plain", "plain stream (TERM=dumb)", "dumb", "T"),
         ("full", "full-screen window, PC screen", "xterm", "(MAKE-WINDOW)"),
         ("window", "10-line window, PC screen", "xterm", "(MAKE-WINDOW 0 0 10)")]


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


def cpu_seconds(pid):
    """Processor time the process has run so far, summed over its threads: the
    scheduler's nanosecond count where the kernel has it, else user + system ticks."""
    total, found = 0, False
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
                found = True
    except OSError:
        found = False
    if found:
        return total / 1e9
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(binary, lines, term, window):
    """One session: returns (wall seconds, cpu seconds, bytes received) of the run."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = term
        os.execv(binary, [binary, "--no-banner", "--no-history"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        read_until(fd, b"$", 10)
        setup = ("(DEFUN RUN (K) (SETQ N 0) (LOOP (INCQ N) (PRINC 'LINE-OF-TEXT-NUMBER)"
                 " (PRINC N) (TERPRI) (IF (= N K) (RETURN))))\r")
        os.write(fd, setup.encode())
        read_until(fd, b"\nRUN", 10)
        read_until(fd, b"$", 10)
        # Wait for the prompt's last bytes to be drawn, so that they are not counted.
        while select.select([fd], [], [], 0.2)[0]:
            if not os.read(fd, 1 << 16):
                break
        form = "(PROGN %s (RUN %d))\r" % (window, lines)
        cpu_before = cpu_seconds(pid)
        start = time.perf_counter()
        os.write(fd, form.encode())
        # The renderer writes only what changed, so no marker need appear whole: the run
        # has ended when the terminal has received nothing for a while.
        received, last = 0, start
        while True:
            r, _, _ = select.select([fd], [], [], QUIET)
            if not r:
                break
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            received += len(chunk)
            last = time.perf_counter()
        cpu = cpu_seconds(pid) - cpu_before
        return last - start, cpu, received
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
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary", nargs="?", default="build/seglisp")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--verbose", action="store_true", help="print every run")
    args = ap.parse_args()

    runs = {key: [] for key, _, _, _ in CASES}
    for round_number in range(args.rounds):
        for key, _, term, window in CASES:
            wall, cpu, received = run(args.binary, args.lines, term, window)
            runs[key].append((wall, cpu, received))
            if args.verbose:
                print("round %d %-7s %8.3f s wall %8.3f s cpu %9d bytes"
                      % (round_number + 1, key, wall, cpu, received), file=sys.stderr)

    n = args.lines
    print("%d lines, %d rounds, medians:" % (n, args.rounds))
    print("%-32s %14s %14s %12s" % ("", "lines/s wall", "lines/s cpu", "bytes/line"))
    for key, name, _, _ in CASES:
        wall = statistics.median(w for w, _, _ in runs[key])
        cpu = statistics.median(c for _, c, _ in runs[key])
        per_line = statistics.median(b for _, _, b in runs[key]) / n
        print("%-32s %14.0f %14.0f %12.1f" % (name, n / wall, n / cpu, per_line))
    for key in ("full", "window"):
        wall_ratio = statistics.median(f[0] / p[0] for f, p in zip(runs[key], runs["plain"]))
        cpu_ratio = statistics.median(f[1] / p[1] for f, p in zip(runs[key], runs["plain"]))
        spread = sorted(f[0] / p[0] for f, p in zip(runs[key], runs["plain"]))
        print("%-7s / plain stream: %.2fx wall (rounds %.2f-%.2f), %.2fx cpu"
              % (key, wall_ratio, spread[0], spread[-1], cpu_ratio))


if __name__ == "__main__":
    main()
