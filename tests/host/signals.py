#!/usr/bin/env python3
"""Ending by a signal: files are flushed and closed as SYSTEM closes them, the terminal
gets its mode back, and the status is the signal's. Ctrl-C typed while a program run by
EXECUTE runs ends that program only. Usage: signals.py BINARY [case ...]"""
import os, signal, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "terminal")]
from run_terminal import BINARY, Session, run_cases, tmux  # noqa: E402
from console_input import at_prompt, enter  # noqa: E402


def start_piped(cwd, *lines):
    p = subprocess.Popen([BINARY, "--no-banner"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, cwd=cwd)
    for line in lines:
        p.stdin.write(line.encode() + b"\n")
    p.stdin.flush()
    return p


def read_until(p, text, timeout=10.0):
    seen = b""
    end = time.time() + timeout
    os.set_blocking(p.stdout.fileno(), False)
    while time.time() < end:
        chunk = p.stdout.read()
        if chunk:
            seen += chunk
            if text.encode() in seen:
                return seen
        time.sleep(0.02)
    raise AssertionError("no %r in output: %r" % (text, seen))


def case_each_signal_flushes_the_files_and_ends_with_its_status():
    # The system waits for a key (TERM, HUP) or runs a loop (INT, QUIT) when the signal comes.
    for sig, busy in ((signal.SIGTERM, False), (signal.SIGHUP, False),
                      (signal.SIGINT, True), (signal.SIGQUIT, True)):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "KEPT.TXT"), "w") as f:
                f.write("old\n")
            lines = ["(OPEN-OUTPUT-FILE 'KEPT.TXT)", "(PRINT 'DATA)", "'WRITTEN"]
            if busy:
                lines.append("(LOOP)")
            p = start_piped(tmp, *lines)
            read_until(p, "\nWRITTEN\n")
            time.sleep(0.3)
            p.send_signal(sig)
            p.wait(timeout=10)
            assert p.returncode == -sig, (sig, p.returncode)
            assert open(os.path.join(tmp, "KEPT.TXT"), "rb").read() == b"DATA\r\n", sig
            assert open(os.path.join(tmp, "KEPT.BAK")).read() == "old\n", sig
            assert sorted(os.listdir(tmp)) == ["KEPT.BAK", "KEPT.TXT"], os.listdir(tmp)


def case_a_closed_output_pipe_flushes_the_files_and_ends_by_sigpipe():
    with tempfile.TemporaryDirectory() as tmp:
        p = start_piped(tmp, "(OPEN-OUTPUT-FILE 'KEPT.TXT)", "(PRINT 'DATA)", "'WRITTEN",
                        "(LOOP (PRINT 'X T))")
        read_until(p, "\nWRITTEN\n")
        p.stdout.close()
        p.wait(timeout=10)
        assert p.returncode == -signal.SIGPIPE, p.returncode
        assert open(os.path.join(tmp, "KEPT.TXT"), "rb").read() == b"DATA\r\n"


def terminal_mode(s, tmp, name):
    """The pane's terminal settings, written by the pane's shell to a file."""
    path = os.path.join(tmp, name)
    enter(s, "stty -g > %s" % path)
    end = time.time() + 10
    while time.time() < end:
        if os.path.exists(path) and open(path).read().strip():
            return open(path).read().strip()
        time.sleep(0.05)
    raise AssertionError("no stty output; screen:\n%s" % s.screen())


def system_pid(s):
    """The first child of the pane's process, once it runs."""
    shell = tmux("list-panes", "-t", "t", "-F", "#{pane_pid}").stdout.split()[0]
    end = time.time() + 10
    while time.time() < end:
        kids = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        if kids:
            return int(kids[0])
        time.sleep(0.05)
    raise AssertionError("no child process started")


class ShellSession(Session):
    """A tmux pane running a shell, from which the system is started."""

    def __init__(self):
        import run_terminal
        self.cwd = tempfile.mkdtemp()
        run_terminal.SOCKET[0] = "seglisp-test-%d-%s" % (os.getpid(), os.path.basename(self.cwd))
        tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", self.cwd,
             "env PS1='sh> ' /bin/sh")
        self.wait_for("sh>")


def case_a_terminal_gets_its_mode_back_after_term():
    s = ShellSession()
    try:
        before = terminal_mode(s, s.cwd, "before")
        enter(s, "%s --no-banner" % BINARY)
        s.wait_prompt()
        os.kill(system_pid(s), signal.SIGTERM)
        time.sleep(0.5)
        after = terminal_mode(s, s.cwd, "after")
        assert before == after, (before, after)
    finally:
        s.close()


def case_a_fault_signal_restores_the_terminal_and_says_so_on_stderr():
    for sig, name in ((signal.SIGSEGV, "SEGV"), (signal.SIGBUS, "BUS"),
                      (signal.SIGFPE, "FPE"), (signal.SIGILL, "ILL")):
        s = ShellSession()
        try:
            before = terminal_mode(s, s.cwd, "before")
            # No core file, and standard error kept apart from the screen.
            enter(s, "ulimit -c 0; %s --no-banner 2>err; echo status=$?" % BINARY)
            s.wait_prompt()
            os.kill(system_pid(s), sig)
            s.wait_for("status=%d" % (128 + sig))
            after = terminal_mode(s, s.cwd, "after")
            assert before == after, (name, before, after)
            # The shell may add its own line about the signal after the system's.
            report = open(os.path.join(s.cwd, "err")).read().splitlines()
            assert report[:1] == ["seglisp: fatal signal %d (%s)" % (sig, name)], (name, report)
        finally:
            s.close()


def case_a_system_held_up_by_a_program_ends_at_a_second_signal_or_by_the_watchdog():
    # The program run by EXECUTE ignores TERM, so the kernel never comes back to a poll.
    for second_signal in (True, False):
        with tempfile.TemporaryDirectory() as tmp:
            hold = os.path.join(tmp, "hold")
            with open(hold, "w") as f:
                f.write("#!/bin/sh\ntrap '' TERM\necho $$ > %s/pid\nexec sleep 60\n" % tmp)
            os.chmod(hold, 0o755)
            env = dict(os.environ, PATH=tmp + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
            p = subprocess.Popen([BINARY, "--no-banner"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=tmp, env=env)
            p.stdin.write(b"(EXECUTE 'HOLD)\n")
            p.stdin.flush()
            pid_file = os.path.join(tmp, "pid")
            try:
                end = time.time() + 10
                while not (os.path.exists(pid_file) and open(pid_file).read().strip()):
                    assert time.time() < end, "the held program did not start"
                    time.sleep(0.02)
                started = time.time()
                p.send_signal(signal.SIGTERM)
                time.sleep(0.5)
                assert p.poll() is None, "ended before the program it runs"
                if second_signal:
                    p.send_signal(signal.SIGTERM)
                    p.wait(timeout=3)
                else:
                    p.wait(timeout=20)
                    assert time.time() - started >= 4, "ended before the watchdog's time"
                assert p.returncode == -signal.SIGTERM, (second_signal, p.returncode)
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()
                try:
                    os.kill(int(open(pid_file).read()), signal.SIGKILL)
                except (OSError, ValueError):
                    pass


def case_ctrl_c_during_execute_ends_only_the_program_run():
    with at_prompt() as s:
        enter(s, "(LIST 'RAN (EXECUTE 'SLEEP '|30|))")
        system_pid(s)  # the pane's process is the system; its child is the sleep
        time.sleep(0.3)
        s.keys("C-c")
        s.wait_for("(RAN 130)")
        s.wait_prompt()
        enter(s, "(CAR '(STILL HERE))")
        s.wait_for("\nSTILL\n")


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
