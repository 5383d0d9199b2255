#!/usr/bin/env python3
"""Terminal sessions for console input: pasted text is taken whole, control keys without
an action leave the line as the screen shows it. Same runner as run_terminal.py."""
import contextlib, os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal"))
from run_terminal import Session, run_cases, tmux  # noqa: E402


@contextlib.contextmanager
def at_prompt():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        yield s
    finally:
        s.close()


def enter(s, text):
    s.type(text)
    s.keys("Enter")


def case_a_10_kb_paste_is_taken_whole():
    # 600 lines of 17 characters arrive at once while each line's result is printed: the
    # keys that do not fit in the type-ahead ring wait in the host's buffer.
    with at_prompt() as s:
        enter(s, "(SETQ N 0)")
        s.wait_prompt()
        tmux("set-buffer", "-b", "paste", "(SETQ N (+ N 1))\r" * 600)
        tmux("paste-buffer", "-d", "-b", "paste", "-t", "t")
        s.wait_for("\n600\n", timeout=30)
        s.wait_prompt(timeout=30)
        enter(s, "(LIST 'COUNT N)")
        s.wait_for("(COUNT 600)")


def case_control_keys_without_an_action_are_not_stored():
    with at_prompt() as s:
        # Ctrl-C, Ctrl-Z, Ctrl-B, Ctrl-K and Ctrl-L (keys without an action) inside a name.
        s.type("(SETQ AB")
        s.keys("C-c", "C-z", "C-b", "C-k", "C-l")
        enter(s, "CD 7)")
        s.wait_for("\n7\n")
        s.wait_prompt()
        enter(s, "(LIST ABCD (PRINT-LENGTH 'ABCD))")
        screen = s.wait_for("(7 4)")
        assert "$ (SETQ ABCD 7)" in screen, screen


def case_tab_is_stored_as_the_spaces_it_shows():
    with at_prompt() as s:
        s.type("(PRINT-LENGTH '|A")
        s.keys("Tab")
        enter(s, "B|)")
        # The TAB typed at index 17 of the line fills it with spaces to index 24.
        screen = s.wait_for("\n11\n")
        assert "\t" not in screen, screen


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
