#!/usr/bin/env python3
"""A drawing program in mode 0x13 (a filled shape, lines in all eight octants, circles,
text) is run with --png; its picture must equal, pixel by pixel, a reference rendered
here from the same dots. Usage: graphics_png.py BINARY"""
import os, struct, subprocess, sys, tempfile, zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pc"))
import make_font  # noqa: E402  (the glyphs only: the drawing is done here)

W, H = 320, 200
RGB = {0: (0, 0, 0), 1: (0, 0, 0xAA), 2: (0, 0xAA, 0), 4: (0xAA, 0, 0), 9: (0x55, 0x55, 0xFF),
       12: (0xFF, 0x55, 0x55), 14: (0xFF, 0xFF, 0x55), 15: (0xFF, 0xFF, 0xFF)}


def line(dots, x1, y1, x2, y2, c):
    # Integer line by error terms, from the end points' differences.
    dx, dy = abs(x2 - x1), abs(y2 - y1)
    n = max(dx, dy)
    for i in range(n + 1):
        # y (or x) rounded from the exact position, ties towards the start point
        if dy < dx:
            x = x1 + (i if x2 >= x1 else -i)
            t = i * dy
            y = y1 + (1 if y2 > y1 else -1) * ((2 * t + dx - 1) // (2 * dx)) if dx else y1
        else:
            y = y1 + (i if y2 >= y1 else -i)
            t = i * dx
            x = x1 + (1 if x2 > x1 else -1) * ((2 * t + dy - 1) // (2 * dy)) if dy else x1
        dots[(x, y)] = c


def circle(dots, cx, cy, r, c):
    x, y, d = 0, r, 3 - 2 * r
    while True:
        for px, py in ((x, y), (y, x)):
            for sx in (1, -1):
                for sy in (1, -1):
                    dots[(cx + sx * px, cy + sy * py)] = c
        if x >= y:
            break
        if d < 0:
            d += 4 * x + 6
        else:
            d += 4 * (x - y) + 10
            y -= 1
        x += 1


def png_rows(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * 3, [], bytearray(w * 3)
    for y in range(h):
        f, cur = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = cur[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if f == 1: cur[i] = (cur[i] + a) & 0xFF
            elif f == 2: cur[i] = (cur[i] + b) & 0xFF
            elif f == 3: cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(cur))
        prev = cur
    return w, h, rows


def write_png(path, rows):
    raw = b"".join(b"\0" + r for r in rows)
    def chunk(k, b):
        return struct.pack(">I", len(b)) + k + b + struct.pack(">I", zlib.crc32(k + b))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    binary = os.path.abspath(sys.argv[1])
    forms, dots = ["(VIDEO-MODE 19)"], {}
    # A filled triangle: one row at a time.
    for y in range(20, 60):
        forms.append("(PLOT-LINE %d %d %d %d 4)" % (100 - (y - 20), y, 100 + (y - 20), y))
        for x in range(100 - (y - 20), 100 + (y - 20) + 1):
            dots[(x, y)] = 4
    # Lines from a centre into all eight octants (and the axes and diagonals).
    cx, cy = 230, 60
    for ex, ey in ((270, 75), (245, 100), (215, 100), (190, 75), (190, 45), (215, 20), (245, 20),
                   (270, 45), (270, 60), (230, 100), (190, 20), (270, 100)):
        forms.append("(PLOT-LINE %d %d %d %d 2)" % (cx, cy, ex, ey))
        line(dots, cx, cy, ex, ey, 2)
    for x, y, r in ((60, 140, 40), (160, 140, 15), (160, 140, 0)):
        forms.append("(PLOT-CIRCLE %d %d %d 9)" % (x, y, r))
        circle(dots, x, y, r, 9)
    # A dot off the screen is clipped; the default colour is 15.
    forms.append("(PLOT-DOT 400 10 12) (PLOT-DOT 300 190)")
    dots[(300, 190)] = 15
    # Text: 8x8 glyphs in the foreground colour at the BIOS cursor (row 22, column 25).
    forms.append('(FOREGROUND-COLOR 14) (SET-CURSOR 22 25) (PRINC "Hi!")')
    fonts = [make_font.read_psf("/usr/share/consolefonts/" + f) for f in
             ("Uni2-VGA8.psf.gz", "Uni2-VGA14.psf.gz", "Uni2-VGA16.psf.gz")]
    glyphs = make_font.convert(fonts, 8)
    for i, ch in enumerate("Hi!"):
        for r in range(8):
            bits = glyphs[ord(ch) * 8 + r]
            for b in range(8):
                dots[((25 + i) * 8 + b, 22 * 8 + r)] = 14 if bits & (0x80 >> b) else 0
    program = "(PROGN " + " ".join(forms) + " (SYSTEM))\r\n"
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run([binary, "--machine", "2", "--no-banner", "--png"], input=program.encode(),
                           cwd=d, capture_output=True, timeout=30)
        assert p.returncode == 0, p
        assert b"wrote seglisp-001.png" in p.stderr, p.stderr
        w, h, got = png_rows(os.path.join(d, "seglisp-001.png"))
        assert (w, h) == (W, H), (w, h)
        want = []
        for y in range(H):
            want.append(b"".join(bytes(RGB[dots.get((x, y), 0)]) for x in range(W)))
        write_png(os.path.join(d, "reference.png"), want)
        _, _, ref = png_rows(os.path.join(d, "reference.png"))
        bad = [(x, y) for y in range(H) for x in range(W) if got[y][3 * x:3 * x + 3] != ref[y][3 * x:3 * x + 3]]
        assert not bad, "%d pixels differ, first %s" % (len(bad), bad[:10])
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
