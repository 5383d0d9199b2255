#!/usr/bin/env python3
"""Terminal sessions for console input: pasted text is taken whole, control keys without
an action leave the line as the screen shows it. Same runner as run_terminal.py."""
import os, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal"))
from run_terminal import Session, run_cases, tmux  # noqa: E402


def case_a_10_kb_paste_is_taken_whole():
    # 600 lines of 17 characters arrive at once while each line's result is printed: the
    # keys that do not fit in the type-ahead ring wait in the host's buffer.
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(SETQ N 0)")
        s.keys("Enter")
        s.wait_prompt()
        line = "(SETQ N (+ N 1))\r"
        tmux("set-buffer", "-b", "paste", line * 600)
        tmux("paste-buffer", "-d", "-b", "paste", "-t", "t")
        s.wait_for("\n600\n", timeout=30)
        s.wait_prompt(timeout=30)
        s.type("(LIST 'COUNT N)")
        s.keys("Enter")
        s.wait_for("(COUNT 600)")
    finally:
        s.close()


def case_control_keys_without_an_action_are_not_stored():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        # Ctrl-C, Ctrl-Z, Ctrl-B, Ctrl-K and Ctrl-L (keys the editor gives no action)
        # between the letters of one name.
        s.type("(SETQ AB")
        s.keys("C-c", "C-z", "C-b", "C-k", "C-l")
        s.type("CD 7)")
        s.keys("Enter")
        s.wait_for("\n7\n")
        s.wait_prompt()
        s.type("(LIST ABCD (PRINT-LENGTH 'ABCD))")
        s.keys("Enter")
        screen = s.wait_for("(7 4)")
        assert "$ (SETQ ABCD 7)" in screen, screen
    finally:
        s.close()


def case_tab_is_stored_as_the_spaces_it_shows():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(PRINT-LENGTH '|A")
        s.keys("Tab")
        s.type("B|)")
        s.keys("Enter")
        # The TAB typed at index 17 of the line fills it with spaces to index 24.
        screen = s.wait_for("\n11\n")
        assert "\t" not in screen, screen
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
