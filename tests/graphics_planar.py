#!/usr/bin/env python3
"""A routine of the user's in 8086 code draws in mode 0x12 through the adapter's graphics
controller (set/reset with a bit mask, write mode 2, exclusive-or on one plane, the
latches copied by write mode 1, reads by colour compare and by plane) and makes colour
5 red through INT 10h 1010h; MEMORY then writes a byte of the planes. READ-DOT, the
registers the routine returns and the PNG written at the end must show those dots.
Usage: graphics_planar.py BINARY"""
import os, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from graphics_png import png_rows  # noqa: E402

CODE = [  # ES = A000h; every OUT DX,AX below sends an index to DX and a value to DX + 1
    184, 0, 160, 142, 192, 186, 206, 3,
    184, 0, 12, 239, 184, 1, 15, 239, 184, 8, 129, 239,   # set/reset 12 on all planes, bit mask 81h
    38, 160, 0, 0, 38, 162, 0, 0,                         # latch and write byte 0 of row 0
    184, 1, 0, 239, 184, 8, 255, 239, 184, 5, 2, 239,     # write mode 2, all bits
    38, 198, 6, 1, 0, 5,                                  # colour 5 to byte 1
    184, 5, 0, 239, 184, 3, 24, 239,                      # write mode 0, exclusive-or
    186, 196, 3, 184, 2, 1, 239,                          # map mask: plane 0
    38, 160, 1, 0, 38, 198, 6, 1, 0, 240,                 # byte 1 ^= F0h in plane 0
    184, 2, 15, 239, 186, 206, 3, 184, 3, 0, 239,         # all planes, no function
    184, 5, 1, 239, 38, 160, 1, 0, 38, 162, 81, 0,        # write mode 1: byte 1 to row 1
    184, 2, 5, 239, 184, 5, 8, 239,                       # read mode 1, colour 5
    38, 160, 1, 0, 48, 228, 137, 198,                     # SI = the compare of byte 1
    184, 5, 0, 239, 184, 4, 2, 239,                       # read mode 0, plane 2
    38, 160, 1, 0, 48, 228, 137, 199,                     # DI = plane 2 of byte 1
    184, 4, 0, 239,
    184, 16, 16, 187, 5, 0, 182, 63, 49, 201, 205, 16,    # INT 10h 1010h: DAC 5 = (63, 0, 0)
    207]

# The console writes into a window below the dots (the whole screen only while they are
# read), so that its text and scrolling leave them alone.
PROGRAM = """(PROGN (VIDEO-MODE 18) (MAKE-WINDOW 20 0 5 80))
(SETQ BLOCK (ALLOCATE %d))
(PROGN (SETQ AT BLOCK) (MAPC '(LAMBDA (B) (CSMEMORY AT B) (SETQ AT (+ AT 1))) '(%s)) T)
(PROGN (MEMORY 384 BLOCK T) (MEMORY 386 (CSMEMORY) T) (INTERRUPT 96)
  (MEMORY (+ 655360 160) 255)
  (MAKE-WINDOW 0 0 25 80)
  (SETQ R (LIST (LIST (REGISTER 4) (REGISTER 5))
                (MAPCAR '(LAMBDA (X) (READ-DOT X 0)) '(0 1 7 8 11 12 15 16))
                (MAPCAR '(LAMBDA (X) (READ-DOT X 1)) '(7 8 11 12 15))
                (MAPCAR '(LAMBDA (X) (READ-DOT X 2)) '(0 7 8))))
  (MAKE-WINDOW 20 0 5 80)
  R)
(SYSTEM)
""" % (len(CODE) + 16, " ".join(map(str, CODE)))
# Only the rows above the window are compared.
TOP = 20 * 14

RGB = {0: (0, 0, 0), 4: (0xAA, 0, 0), 5: (0xFF, 0, 0), 12: (0xFF, 0x55, 0x55), 15: (0xFF, 0xFF, 0xFF)}


def main():
    binary = os.path.abspath(sys.argv[1])
    dots = {(0, 0): 12, (7, 0): 12}
    for y in (0, 1):
        for x in range(8, 16):
            dots[(x, y)] = 4 if x < 12 else 5
    for x in range(8):
        dots[(x, 2)] = 15
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run([binary, "--machine", "2", "--no-banner", "--png"], input=PROGRAM.encode(),
                           cwd=d, capture_output=True, timeout=30)
        assert p.returncode == 0, p
        out = p.stdout.decode()
        want = "((15 255) (12 0 12 4 4 5 5 0) (0 4 4 5 5) (15 15 0))"
        assert want in out, out
        w, h, rows = png_rows(os.path.join(d, "seglisp-001.png"))
        assert (w, h) == (640, 480), (w, h)
        bad = [(x, y) for y in range(TOP) for x in range(w)
               if rows[y][3 * x:3 * x + 3] != bytes(RGB[dots.get((x, y), 0)])]
        assert not bad, "%d pixels differ, first %s" % (len(bad), bad[:10])
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
