#!/usr/bin/env python3
"""Terminal sessions in tmux: the system runs in a real pseudo-terminal; keys are typed
with send-keys and the screen is read with capture-pane. Each case is a function; the
script runs the ones named on the command line (all by default)."""
import os, shutil, subprocess, sys, tempfile, time

BINARY = os.path.abspath(sys.argv[1])
SOCKET = ["seglisp-test-%d" % os.getpid()]


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET[0]] + list(args), capture_output=True,
                          text=True, check=check)


class Session:
    """The system in a fresh directory. HOME is that directory unless `home` names one
    (so the console history of one session can be seen by the next). launcher: words
    put before the binary (`env TERM=dumb`: tmux sets TERM in the pane itself, over -e)."""
    def __init__(self, args=(), env=None, home=None, launcher=""):
        self.cwd = tempfile.mkdtemp()
        SOCKET[0] = "seglisp-test-%d-%s" % (os.getpid(), os.path.basename(self.cwd))
        cmd = " ".join(([launcher] if launcher else []) + [BINARY] + list(args))
        extra = []
        env = dict(env or {})
        env.setdefault("HOME", home or self.cwd)
        for k, v in env.items():
            extra += ["-e", "%s=%s" % (k, v)]
        tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", self.cwd,
             *extra, cmd)

    def keys(self, *keys):
        tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        tmux("send-keys", "-t", "t", "-l", text)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", "t", check=False).stdout

    def wait_for(self, text, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            s = self.screen()
            if text in s:
                return s
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %r; screen:\n%s" % (text, self.screen()))

    def wait_prompt(self, timeout=10.0):
        """Waits until the screen's last non-empty line is a fresh prompt."""
        end = time.time() + timeout
        while time.time() < end:
            lines = [l for l in self.screen().splitlines() if l.strip()]
            if lines and lines[-1].rstrip() == "$":
                return
            time.sleep(0.05)
        raise AssertionError("no prompt; screen:\n%s" % self.screen())

    def cursor(self):
        """The cursor as (column, row)."""
        out = tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(out[0]), int(out[1])

    def end_with_system(self):
        """Types (SYSTEM 4) and waits until the system has ended."""
        self.type("(SYSTEM 4)")
        self.keys("Enter")
        end = time.time() + 5
        while self.alive() and time.time() < end:
            time.sleep(0.05)
        assert not self.alive(), "the system did not end"

    def alive(self):
        return tmux("has-session", "-t", "t", check=False).returncode == 0

    def close(self):
        tmux("kill-server", check=False)
        shutil.rmtree(self.cwd, ignore_errors=True)


def case_banner_prompt_and_a_line():
    s = Session()
    try:
        s.wait_for("Segment Lisp for IBM PC")
        s.wait_prompt()
        s.type("(CAR '(A B))")
        s.keys("Enter")
        screen = s.wait_for("\nA\n")
        assert "$ (CAR '(A B))" in screen, screen
    finally:
        s.close()


def case_backspace_edits_the_line():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(CONS 1 2X")
        s.keys("BSpace")
        s.type(")")
        s.keys("Enter")
        s.wait_for("(1 . 2)")
    finally:
        s.close()


def case_escape_ends_console_input_and_prompts_again():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(CAR 'abandoned")
        s.keys("Escape")
        time.sleep(0.3)
        s.type("'NEXT")
        s.keys("Enter")
        s.wait_for("\nNEXT\n")
    finally:
        s.close()


def case_escape_interrupts_a_running_loop():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(LOOP)")
        s.keys("Enter")
        time.sleep(0.5)
        s.keys("Escape")
        s.wait_for("Console Interrupt Break: NIL")
        s.type("T")
        s.wait_prompt()
        s.end_with_system()
    finally:
        s.close()


def case_escape_stops_primitives_on_circular_data():
    """EQUAL, PACK (of lists, which add nothing) and READ-FROM-STRING (of blanks) on
    circular lists do not run for ever: ESC breaks into each."""
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(PROGN (SETQ D (LIST 1 1) E (LIST 1 1) B (LIST '| |) C (LIST (LIST 1)))"
               " (RPLACD (CDR D) D) (RPLACD (CDR E) E) (RPLACD B B) (RPLACD C C) NIL)")
        s.keys("Enter")
        s.wait_prompt()
        for form in ["(EQUAL D E)", "(PACK C)", "(READ-FROM-STRING B)"]:
            s.type(form)
            s.keys("Enter")
            time.sleep(0.4)
            s.keys("Escape")
            end = time.time() + 10
            while time.time() < end:
                last = [l for l in s.screen().splitlines() if l.strip()][-2:]
                if last and "Console Interrupt Break" in last[0]:
                    break
                time.sleep(0.05)
            else:
                raise AssertionError("%s was not interrupted; screen:\n%s" % (form, s.screen()))
            s.type("T")
            s.wait_prompt()
        s.end_with_system()
    finally:
        s.close()


def run_cases(cases, names=None):
    """Runs the case_ functions of a module's globals (all, or those named); reports
    every case and fails when any did."""
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 1
    names = names or [n for n in cases if n.startswith("case_")]
    failed = 0
    for n in names:
        try:
            cases[n]()
            print("ok  ", n)
        except Exception as e:  # report every case, then fail
            failed += 1
            print("FAIL", n, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
