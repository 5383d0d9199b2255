#!/usr/bin/env python3
"""The user's machine code and the cursor shape in a real terminal (tmux): an endless
loop of 8086 code is stopped by ESC into the break loop, continues from there, and is
abandoned by Abort; CURSOR-LINES shows the BIOS cursor shape on the terminal.
Usage: machine_terminal.py BINARY"""
import os, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal"))
from run_terminal import Session, run_cases, tmux  # noqa: E402

# INC AX; JMP back to it: a loop that never returns. Vector 60h points at it.
SETUP = ("(PROGN (SETQ B (ALLOCATE 16)) (CSMEMORY B 64) (CSMEMORY (+ B 1) 235)"
         " (CSMEMORY (+ B 2) 253) (MEMORY 384 B T) (MEMORY 386 (CSMEMORY) T) 'READY)")


def enter(s, text):
    s.type(text)
    s.keys("Enter")


def case_escape_stops_an_endless_loop_of_machine_code():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        enter(s, SETUP)
        s.wait_for("\nREADY")
        enter(s, "(PROGN (INTERRUPT 96) 'RETURNED)")
        time.sleep(0.5)
        s.keys("Escape")
        s.wait_for("Console Interrupt Break: NIL")
        # Continue: the loop runs on (AX keeps counting), until the next ESC.
        s.type("C")
        time.sleep(0.3)
        s.keys("Escape")
        time.sleep(0.3)
        assert s.screen().count("Console Interrupt Break") == 2, s.screen()
        s.type("A")
        s.wait_prompt()
        assert "\nRETURNED" not in s.screen(), s.screen()
        # The registers of the stopped code are in the block; the system goes on.
        enter(s, "(LIST (> (REGISTER 0) 0) (CAR '(ALIVE)))")
        s.wait_for("(T ALIVE)")
    finally:
        s.close()


def case_cursor_lines_shows_the_cursor_shape():
    s = Session(["--no-banner"])
    log = os.path.join(s.cwd, "pane.log")
    try:
        s.wait_prompt()
        tmux("pipe-pane", "-t", "t", "-o", "cat >> %s" % log)
        # The screen is drawn with the cursor in its shape; each shape differs from the
        # one before, so the terminal is told each time.
        shapes = [("(CURSOR-LINES 0 7)", "\x1b[?25h\x1b[1 q"),
                  ("(CURSOR-LINES 1 2)", "\x1b[?25h\x1b[5 q"),
                  ("(CURSOR-LINES 6 7)", "\x1b[?25h\x1b[3 q")]
        for form, sequence in shapes:
            enter(s, form)
            s.wait_prompt()
            time.sleep(0.2)
            data = open(log, encoding="latin-1").read()
            assert sequence in data and "$" in data, (form, data[-80:])
            open(log, "w").close()
        enter(s, "(CURSOR-LINES 32 0)")
        s.wait_prompt()
        flag = tmux("display", "-p", "-t", "t", "#{cursor_flag}").stdout.strip()
        assert flag == "0", "the cursor is still shown"
        enter(s, "(CURSOR-LINES)")
        s.wait_for("(32 0)")
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
