#!/usr/bin/env python3
"""The screen as a user sees it in a terminal (tmux): the machine types' output, windows,
colours (read back with capture-pane -e and decoded into cells), the history, a resize.
Usage: screen_terminal.py BINARY [case ...]"""
import os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_terminal import Session, run_cases, tmux  # noqa: E402

# Terminal colour numbers back to the PC's (1 blue, 4 red).
PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(session, rows=25):
    """The screen as rows of (character, fg, bg, blink) with PC colour numbers; fg 7 and
    bg 0 are the terminal's defaults."""
    text = tmux("capture-pane", "-p", "-e", "-t", "t", check=False).stdout
    screen = []
    for line in text.split("\n")[:rows]:
        fg, bg, blink, row, i = 7, 0, False, [], 0
        while i < len(line):
            m = SGR.match(line, i)
            if m:
                for p in (m.group(1) or "0").split(";"):
                    n = int(p or 0)
                    if n == 0: fg, bg, blink = 7, 0, False
                    elif n == 5: blink = True
                    elif n == 25: blink = False
                    elif 30 <= n <= 37: fg = PC_COLOUR[n - 30]
                    elif n == 39: fg = 7
                    elif 40 <= n <= 47: bg = PC_COLOUR[n - 40]
                    elif n == 49: bg = 0
                    elif 90 <= n <= 97: fg = 8 + PC_COLOUR[n - 90]
                i = m.end()
                continue
            row.append((line[i], fg, bg, blink))
            i += 1
        while len(row) < 80:
            row.append((" ", fg, bg, False))
        screen.append(row)
    return screen


def text_of(screen, row, column=0, n=80):
    return "".join(c[0] for c in screen[row][column:column + n])


def WRITE_BYTES(*codes):
    return " ".join("(WRITE-BYTE %d)" % c for c in codes)


def run(s, form, expect=None):
    """Types a form, in lines of at most 200 characters (the line editor takes 255)."""
    words, line = form.split(" "), ""
    for w in words:
        if len(line) + len(w) > 200:
            s.type(line)
            s.keys("Enter")
            line = ""
        line += w + " "
    s.type(line.rstrip())
    s.keys("Enter")
    if expect:
        s.wait_for(expect)
    else:
        time.sleep(0.4)


def case_pc_colours_and_the_pictures_of_the_character_set():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        # Foreground and background (system bytes 0xB7, 0xB8), high intensity and blink.
        run(s, "(PROGN (SETQ *AUTO-NEWLINE* NIL) (CLEAR-SCREEN) (DSMEMORY 183 14) (DSMEMORY 184 1)"
               " (PRINC 'AB) (SETQ *BLINK* T) (DSMEMORY 183 4) (DSMEMORY 184 0) (PRINC 'C)"
               " (SETQ *BLINK* NIL) (SETQ *HIGH-INTENSITY* T) (DSMEMORY 183 2) (PRINC 'D)"
               " (SETQ *HIGH-INTENSITY* NIL) (DSMEMORY 183 7)"
               " %s T)" % WRITE_BYTES(201, 205, 187, 1, 3, 16, 176), "░T")
        sc = cells(s)
        assert sc[0][0] == ("A", 14, 1, False), sc[0][0]
        assert sc[0][1] == ("B", 14, 1, False), sc[0][1]
        assert sc[0][2] == ("C", 4, 0, True), sc[0][2]
        assert sc[0][3] == ("D", 10, 0, False), sc[0][3]
        assert text_of(sc, 0, 4, 7) == "╔═╗☺♥►░", text_of(sc, 0, 0, 12)
    finally:
        s.close()


def case_a_full_screen_program_with_two_windows_and_a_status_line():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        run(s, "(DEFUN STATUS (TEXT) (MAKE-WINDOW 24 0 1 80) (DSMEMORY 183 15) (DSMEMORY 184 1)"
               " (CLEAR-SCREEN) (PRINC TEXT) (DSMEMORY 183 7) (DSMEMORY 184 0))", "\nSTATUS\n")
        run(s, "(DEFUN PANEL () (MAKE-WINDOW 0 0 11 40) (CLEAR-SCREEN) (PRINC 'FILES)"
               " (TERPRI) (PRINC 'ONE) (TERPRI) (PRINC 'TWO) (TERPRI) (PRINC 'THREE))", "\nPANEL\n")
        run(s, "(DEFUN LOG () (MAKE-WINDOW 11 0 12 80) (CLEAR-SCREEN) (SETQ N 0)"
               " (LOOP (INCQ N) (PRINC 'LINE) (PRINC N) (TERPRI) (IF (= N 30) (RETURN))))", "\nLOG\n")
        run(s, "(PROGN (MAKE-WINDOW) (CLEAR-SCREEN) (PANEL) (MAKE-WINDOW 0 40 11 40) (CLEAR-SCREEN)"
               " (PRINC 'RIGHT) (LOG) (STATUS 'READY) (MAKE-WINDOW 23 0 1 80) T)", "READY")
        time.sleep(0.5)
        sc = cells(s)
        assert text_of(sc, 0, 0, 10) == "FILES     ", text_of(sc, 0)
        assert text_of(sc, 3, 0, 6) == "THREE ", text_of(sc, 3)
        assert text_of(sc, 0, 40, 6) == "RIGHT ", text_of(sc, 0)
        # The log window scrolled by itself: its last twelve rows, the panel untouched.
        for i, n in enumerate(range(20, 31)):
            assert text_of(sc, 11 + i, 0, 7).rstrip() == "LINE%d" % n, (i, text_of(sc, 11 + i))
        assert text_of(sc, 22).strip() == "", text_of(sc, 22)
        # The status line: bright white on blue across the row.
        assert text_of(sc, 24, 0, 6) == "READY ", text_of(sc, 24)
        assert all(c[1:3] == (15, 1) for c in sc[24][:80]), sc[24][:8]
        assert all(c[1:3] == (7, 0) for c in sc[12][:80]), sc[12][:8]
    finally:
        s.close()


def case_lines_scrolled_off_the_screen_stay_in_the_history():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        run(s, "(PROGN (SETQ N 0) (LOOP (INCQ N) (PRINC 'ROW) (PRINC N) (TERPRI) (IF (= N 60) (RETURN))))")
        s.wait_for("ROW60")
        history = tmux("capture-pane", "-p", "-S", "-100", "-t", "t").stdout
        for n in (1, 2, 30, 59, 60):
            assert "\nROW%d\n" % n in history, (n, history)
    finally:
        s.close()


def case_ansi_terminal_sequences_positions_and_colours():
    s = Session(["--no-banner", "--machine", "3"])
    try:
        s.wait_prompt()
        # The program's own escape sequences reach the emulated ANSI terminal.
        run(s, "(PROGN (CLEAR-SCREEN) (SET-CURSOR 5 10) %s (PRINC 'RED) %s (SET-CURSOR 7 0) T)"
           % (WRITE_BYTES(27, 91, 51, 49, 109), WRITE_BYTES(27, 91, 48, 109)), "\nT\n")
        sc = cells(s)
        assert text_of(sc, 5, 10, 3) == "RED", text_of(sc, 5)
        assert all(c[1] == 4 for c in sc[5][10:13]), sc[5][10:13]
        assert text_of(sc, 0, 0, 5).strip() == "", text_of(sc, 0)
        # A half-screen window wraps to its top instead of scrolling.
        run(s, "(DEFUN LINES (K) (SETQ N 0) (LOOP (INCQ N) (PRINC 'W) (PRINC N) (TERPRI)"
               " (IF (= N K) (RETURN))))", "\nLINES\n")
        run(s, "(PROGN (MAKE-WINDOW 0 0 4) (CLEAR-SCREEN) (LINES 5) (MAKE-WINDOW 20 0 4) T)", "W5")
        time.sleep(0.3)
        sc = cells(s)
        assert text_of(sc, 0, 0, 3) == "W5 ", [text_of(sc, r, 0, 5) for r in range(5)]
        assert text_of(sc, 1, 0, 3) == "   ", text_of(sc, 1)
        assert text_of(sc, 2, 0, 3) == "W3 ", text_of(sc, 2)
    finally:
        s.close()


def case_vt52_terminal_positions_and_reverse_video():
    s = Session(["--no-banner", "--machine", "5"])
    try:
        s.wait_prompt()
        run(s, "(PROGN (CLEAR-SCREEN) (SET-CURSOR 3 4) %s (PRINC 'REV) %s (PRINC 'OK) (SET-CURSOR 10 0) T)"
           % (WRITE_BYTES(27, 112), WRITE_BYTES(27, 113)), "REVOK")
        time.sleep(0.2)
        sc = cells(s)
        row = 3 + 1  # a 24-row screen on 25 rows: it is drawn at the bottom
        assert text_of(sc, row, 4, 5) == "REVOK", text_of(sc, row)
        assert sc[row][4][1:3] == (0, 7), sc[row][4]
        assert sc[row][7][1:3] == (7, 0), sc[row][7]
    finally:
        s.close()


def case_adm3a_terminal_positions_and_clears():
    s = Session(["--no-banner", "--machine", "8"])
    try:
        s.wait_prompt()
        run(s, "(PROGN (PRINC 'GONE) (CLEAR-SCREEN) (SET-CURSOR 10 20) (PRINC 'X)"
               " (SET-CURSOR 23 70) (PRINC 'Y) (SET-CURSOR 12 0) T)", "\nT\n")
        sc = cells(s)
        # A 24-row screen on 25 rows: drawn at the bottom, one row down.
        assert text_of(sc, 11, 20, 1) == "X", text_of(sc, 11)
        assert text_of(sc, 24, 70, 1) == "Y", text_of(sc, 24)
        assert "GONE" not in "".join(text_of(sc, r) for r in range(25))
    finally:
        s.close()


def case_a_smaller_terminal_clips_says_so_and_a_resize_redraws():
    s = Session(["--no-banner"])
    try:
        s.wait_prompt()
        run(s, "(PROGN (CLEAR-SCREEN) (PRINC 'TOPROW) (SET-CURSOR 20 0) (PRINC 'BOTTOM) T)", "BOTTOM")
        tmux("resize-window", "-t", "t", "-x", "70", "-y", "20")
        time.sleep(0.5)
        screen = s.screen()
        assert "BOTTOM" in screen and "TOPROW" not in screen, screen
        history = tmux("capture-pane", "-p", "-S", "-60", "-t", "t").stdout
        assert "smaller than the screen" in history, history
        tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        time.sleep(0.5)
        screen = s.screen()
        assert "TOPROW" in screen and "BOTTOM" in screen, screen
        # The system goes on working after the resizes.
        run(s, "(+ 2 3)", "5")
    finally:
        s.close()


def case_term_dumb_is_a_plain_stream():
    s = Session(["--no-banner"], launcher="env TERM=dumb")
    try:
        s.wait_for("$")
        # The typed line shows PLAIN at once: wait for the answer itself.
        run(s, "(PROGN (PRINC 'PLAIN) (CLEAR-SCREEN))")
        end = time.time() + 10
        while "PLAINNIL" not in s.screen().replace("\n", "") and time.time() < end:
            time.sleep(0.05)
        # A plain stream: a generic machine, which cannot position the cursor; the
        # terminal showed the typed line, so it appears once.
        screen = s.screen()
        assert "PLAINNIL" in screen.replace("\n", ""), screen
        assert screen.count("(PROGN") == 1, screen
    finally:
        s.close()


def case_the_menu_asks_for_the_machine_type():
    s = Session(["--machine", "ask"])
    try:
        s.wait_for("Please enter your computer type number:")
        screen = s.screen()
        assert "\n        1 = Other generic MS-DOS computer\n" in screen, screen
        assert "A = Fujitsu Computer" in screen, screen
        s.type("x")  # ignored
        s.type("a")
        s.wait_for("Segment Lisp for Fujitsu")
        s.wait_prompt()
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases(globals(), sys.argv[2:]))
