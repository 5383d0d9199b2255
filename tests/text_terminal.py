#!/usr/bin/env python3
"""Console reading and writing in a real terminal (tmux), with the session helpers of
tests/terminal/run_terminal.py: READ-BYTE takes an extended key as 255 and then its scan
code, and Ctrl-S typed during long output pauses it until the next key.
Usage: text_terminal.py BINARY"""
import os, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal"))
from run_terminal import Session, run_cases  # noqa: E402


def case_read_byte_takes_extended_keys_as_255_then_the_scan_code():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        # The first byte is the CR that ends the typed line; then two keys, unedited.
        s.type("(LIST (READ-BYTE) (READ-BYTE) (READ-BYTE) (READ-BYTE))")
        s.keys("Enter")
        time.sleep(0.3)
        s.keys("Left")
        s.type("a")
        s.wait_for("(13 255 75 97)")
    finally:
        s.close()


def case_ctrl_s_pauses_console_output_until_a_key():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        s.type("(SETQ N 0)")
        s.keys("Enter")
        s.wait_for("\n0\n")
        s.type("(LOOP (PRINC 'X) (PRINC (INCQ N)))")
        s.keys("Enter")
        time.sleep(0.5)
        s.keys("C-s")
        time.sleep(0.5)
        first = s.screen()
        time.sleep(0.5)
        assert s.screen() == first, "output went on after Ctrl-S"
        s.type("q")
        time.sleep(0.5)
        assert s.screen() != first, "output did not resume after a key"
        s.keys("Escape")
        s.wait_for("Console Interrupt Break")
        s.type("A")
        s.wait_prompt()
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals()))
