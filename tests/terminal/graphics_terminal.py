#!/usr/bin/env python3
"""Graphics modes in a terminal (tmux): the picture drawn as coloured half blocks inside
the terminal, F12 keeping it as a PNG file, and the terminal as the shell expects it
after the program ends. Usage: graphics_terminal.py BINARY [case ...]"""
import glob, os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_terminal import Session, run_cases, tmux  # noqa: E402


def case_a_graphics_mode_shows_a_preview_and_the_terminal_is_restored():
    # The shell goes on after the program, to show what it left.
    s = Session(["--no-banner", "; echo AFTER-THE-PROGRAM; sleep 30"])
    try:
        s.wait_prompt()
        # tmux answers the start-up question without sixel: the preview is blocks, and
        # no byte of its answer reaches the prompt as typed.
        s.type("(+ 2 3)")
        s.keys("Enter")
        s.wait_for("5")
        assert "$ (+ 2 3)\n5" in "\n".join(l.rstrip() for l in s.screen().split("\n")), s.screen()
        assert "1;2c" not in s.screen() and "Gi=31" not in s.screen(), s.screen()
        s.wait_prompt()
        s.type("(PROGN (VIDEO-MODE 4) (PLOT-LINE 0 100 319 100 3) (PLOT-CIRCLE 160 100 60 2)"
               " (READ-LINE))")
        s.keys("Enter")
        deadline = time.time() + 10
        while time.time() < deadline and "\u2580" not in s.screen():
            time.sleep(0.1)
        screen = s.screen()
        lines = screen.split("\n")
        assert any("\u2580" in l for l in lines), screen
        # Every line fits the 80 columns; the horizontal line is a run of blocks.
        assert all(len(l) <= 80 for l in lines), [len(l) for l in lines]
        coloured = tmux("capture-pane", "-p", "-e", "-t", "t", check=False).stdout
        assert "38;2;" in coloured, coloured[:400]
        # F12: a PNG of the screen in the current folder, 320 by 200.
        s.keys("F12")
        def written():
            # The file complete: it ends with its IEND chunk.
            for p in glob.glob(os.path.join(s.cwd, "seglisp-*.png")):
                with open(p, "rb") as f:
                    data = f.read()
                if data.endswith(b"IEND\xaeB`\x82"):
                    return data
            return None
        deadline = time.time() + 10
        while time.time() < deadline and not written():
            time.sleep(0.1)
        data = written()
        assert data, os.listdir(s.cwd)
        head = data[:24]
        assert head[:8] == b"\x89PNG\r\n\x1a\n", head
        assert int.from_bytes(head[16:20], "big") == 320 and int.from_bytes(head[20:24], "big") == 200
        s.keys("Enter")
        s.type("(SYSTEM)")
        s.keys("Enter")
        s.wait_for("AFTER-THE-PROGRAM")
        # The cursor is visible again, the shell's line is below the picture in the
        # default colours.
        assert tmux("display", "-p", "-t", "t", "#{cursor_flag}").stdout.strip() == "1"
        coloured = tmux("capture-pane", "-p", "-e", "-t", "t", check=False).stdout
        line = [l for l in coloured.split("\n") if "AFTER-THE-PROGRAM" in l][-1]
        assert "38;2" not in line and "48;2" not in line, repr(line)
        lines = s.screen().split("\n")
        at = [i for i, l in enumerate(lines) if "AFTER-THE-PROGRAM" in l][-1]
        assert any("\u2580" in l for l in lines[:at]), s.screen()
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
