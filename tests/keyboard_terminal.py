#!/usr/bin/env python3
"""The line editor and the keyboard in a real terminal (tmux), typed as a user types:
every key of the editor with the line and the cursor read back from the screen, the
sideways scroll, LINE-EDIT's terminator, the bell of a full type-ahead ring, and the
console history across two runs.
Usage: keyboard_terminal.py BINARY [CASE ...]"""
import os, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal"))
from run_terminal import Session, run_cases, tmux  # noqa: E402

PROMPT = "$ "


def prompt_line(s):
    """The text after the last prompt on the screen (trailing spaces dropped)."""
    rows = [r for r in s.screen().splitlines() if r.startswith(PROMPT.rstrip())]
    return rows[-1][len(PROMPT):].rstrip() if rows else None


def enter(s, line):
    """Types a line and Enter."""
    s.type(line)
    s.keys("Enter")


def settle(s, want_line, want_x, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        line, (x, _) = prompt_line(s), s.cursor()
        if line == want_line and x == want_x:
            return
        time.sleep(0.03)
    raise AssertionError("line %r cursor %d, wanted %r cursor %d; screen:\n%s"
                         % (prompt_line(s), s.cursor()[0], want_line, want_x, s.screen()))


# (what, text typed first, keys then, the line afterwards, the cursor index)
EDITS = [
    ("Ctrl-S and Left", "abc", ["C-s", "Left"], "abc", 1),
    ("Ctrl-D and Right", "abc", ["Home", "C-d", "Right"], "abc", 2),
    ("Ctrl-A and Ctrl-Left", "foo bar baz", ["C-a", "C-Left"], "foo bar baz", 4),
    ("Ctrl-F and Ctrl-Right", "foo bar baz", ["Home", "C-f", "C-Right"], "foo bar baz", 8),
    ("Ctrl-G and Del", "abcd", ["Home", "C-g", "DC"], "cd", 0),
    ("Backspace, Ctrl-H and Ctrl-_", "abcde", ["BSpace", "C-h", "C-_"], "ab", 2),
    ("TAB inserts to a multiple of 8", "ab", ["Tab"], "ab", 8),
    ("TAB in overwrite mode moves", "0123456789", ["Home", "Right", "Right", "Right", "IC",
                                                  "Tab", "IC"], "0123456789", 8),
    ("TAB in overwrite mode appends", "01234", ["C-v", "Tab", "C-v"], "01234", 8),
    ("Ctrl-Q S and Ctrl-Q D", "abc", ["C-q", "s", "C-q", "C-d"], "abc", 3),
    ("Ctrl-Q DEL", "abcd", ["Left", "C-q", "C-h"], "d", 0),
    ("Ctrl-Q Y at index 4", "abcdefgh", ["Home"] + ["Right"] * 4 + ["C-q", "y"], "abcd", 4),
    ("Ctrl-T", "foo bar", ["Home", "C-t"], "bar", 0),
    ("Ctrl-V overwrites, Ins inserts", "abc", ["Home", "C-v", "X", "IC", "Y"], "XYbc", 2),
    ("Ctrl-Y then Ctrl-U", "(list 1 2)", ["C-y", "C-u"], "(list 1 2)", 10),
    ("F3 recalls", "xy", ["C-y", "F3", "F3"], "xyxy", 4),
    ("Ctrl-C does nothing visible", "ab", ["C-c", "c"], "abc", 3),
    ("Home and End", "abc", ["Home", "x", "End", "y"], "xabcy", 5),
]


def case_every_key_edits_the_line_on_the_screen():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        for what, text, keys, line, point in EDITS:
            try:
                s.type(text)
                s.keys(*keys)
                settle(s, line, len(PROMPT) + point)
            except AssertionError as e:
                raise AssertionError("%s: %s" % (what, e))
            s.keys("C-y")
            settle(s, "", len(PROMPT))
    finally:
        s.close()


def last_row(s, start):
    return [r for r in s.screen().splitlines() if r.startswith(start)][-1]


def wait_row(s, want, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        if last_row(s, "$") == want:
            return
        time.sleep(0.05)
    raise AssertionError("row %r, wanted %r" % (last_row(s, "$"), want))


def case_a_long_line_scrolls_by_a_quarter_with_the_indicators():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        # A control key entered with Ctrl-P shows as its picture.
        s.type("a")
        s.keys("C-p", "C-a")
        settle(s, "a\u263a", len(PROMPT) + 2)
        s.keys("C-y")
        width = 80 - len(PROMPT)
        quarter = (width + 3) // 4
        text = "".join(chr(ord("a") + i % 26) for i in range(width))
        s.type(text)
        # The view starts a quarter of the field further on, the left arrow before it.
        wait_row(s, "$\u25c4" + text[quarter:])
        assert s.cursor()[0] == len(PROMPT) + width - quarter, s.cursor()
        s.keys("Home")
        wait_row(s, "$ " + text)
        assert s.cursor()[0] == len(PROMPT)
        enter(s, "'")
        s.wait_for(text.upper()[:40])
    finally:
        s.close()


def case_line_edit_reports_f1_and_escape():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        enter(s, "(LIST (LINE-EDIT 'ABC 1 1) *LINE-TERMINATOR* *LINE-POINT*)")
        time.sleep(0.3)
        s.type("XY")
        s.keys("F1")
        s.wait_for("(AXYBC -59 3)")
        s.wait_prompt()
        enter(s, "(PROGN (LINE-EDIT) *LINE-TERMINATOR*)")
        time.sleep(0.3)
        s.keys("Escape")
        s.wait_for("\n27\n")
    finally:
        s.close()


def case_the_257th_key_typed_ahead_rings_the_bell_and_none_is_lost():
    s = Session(["--no-banner"])
    bells = os.path.join(s.cwd, "bells")
    try:
        tmux("set-option", "-g", "bell-action", "any")
        tmux("set-hook", "-g", "alert-bell", 'run-shell "echo >> %s"' % bells)
        s.wait_prompt()
        enter(s, "(SETQ K 0)")
        s.wait_prompt()
        # Busy until the file GO appears.
        enter(s, "(LOOP (COND ((PROBE-FILE 'GO) (RETURN))))")
        time.sleep(0.3)
        # 40 lines of 9 keys typed ahead while the loop runs: 360 keys.
        s.type("(INCQ K)\r" * 40)
        end = time.time() + 20
        while not os.path.exists(bells) and time.time() < end:
            time.sleep(0.05)
        open(os.path.join(s.cwd, "GO"), "w").close()
        assert os.path.exists(bells), "no bell"
        s.wait_for("\n40\n", timeout=30)
        s.wait_prompt()
        enter(s, "(LIST 'K K)")
        s.wait_for("(K 40)")
    finally:
        s.close()


def case_the_printer_gets_the_accepted_line_not_its_editing():
    s = Session(["--no-banner", "--printer", "printed.txt"])
    try:
        s.wait_prompt()
        enter(s, "(SETQ *PRINTER-ECHO* T)")
        s.wait_prompt()
        s.type("'ab")
        s.keys("Left")
        enter(s, "X")
        s.wait_for("\nAXB\n")
        s.wait_prompt()
        enter(s, "(SYSTEM)")
        end = time.time() + 5
        while s.alive() and time.time() < end:
            time.sleep(0.05)
        with open(os.path.join(s.cwd, "printed.txt"), "rb") as f:
            printed = f.read()
        assert b"$ 'aXb\r\nAXB" in printed, printed
        assert b"\x08" not in printed, printed
    finally:
        s.close()


def case_history_is_kept_across_two_runs():
    home = tempfile.mkdtemp()
    s = Session(["--no-banner"], home=home)
    try:
        s.wait_prompt()
        for line in ("(SETQ A 1)", "(SETQ B 2)"):
            enter(s, line)
            s.wait_prompt()
        s.keys("Up")  # on the first edit, Up is the previous line
        settle(s, "(SETQ B 2)", len(PROMPT) + 10)
        s.keys("C-y")
        enter(s, "(SYSTEM)")
        time.sleep(0.5)
    finally:
        s.close()
    s = Session(["--no-banner"], home=home)
    try:
        s.wait_prompt()
        s.type("half")
        s.keys("Up", "Up")
        settle(s, "(SETQ B 2)", len(PROMPT) + 10)
        s.keys("Down", "Down")
        settle(s, "half", len(PROMPT) + 4)
    finally:
        s.close()
    # With the history turned off nothing is read or written.
    s = Session(["--no-banner", "--no-history"], home=home)
    try:
        s.wait_prompt()
        s.keys("Up")
        enter(s, "'X")
        s.wait_for("\nX\n")
        with open(os.path.join(home, ".seglisp_history")) as f:
            kept = f.read().splitlines()
        assert kept == ["(SETQ A 1)", "(SETQ B 2)", "(SYSTEM)"], kept
    finally:
        s.close()
    # A history file that cannot be written is no error.
    s = Session(["--no-banner"], home=os.path.join(home, "missing"))
    try:
        s.wait_prompt()
        enter(s, "'Y")
        s.wait_for("\nY\n")
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
