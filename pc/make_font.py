#!/usr/bin/env python3
"""Converts console fonts (PSF 1 or 2 with a Unicode table) into the PC's 8-pixel-wide
fonts in code page 437 order, as a C++ source: make_font.py OUT.cpp FONT...; the fonts are tried in order."""
import gzip
import struct
import sys

# Code page 437: the Unicode character each code shows (0x00 is blank).
CP437_LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
             0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
             0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
             0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437(code):
    if code < 0x20:
        return CP437_LOW[code]
    if code == 0x7F:
        return 0x2302
    if code == 0xFF:
        return 0x00A0
    return ord(bytes([code]).decode("cp437"))


def read_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table, pos, unicode = {}, 4 + count * height, bool(mode & 2)
        glyph = 0
        while unicode and pos + 1 < len(data) and glyph < count:
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == 0xFFFF:
                glyph += 1
            elif u != 0xFFFE:
                table.setdefault(u, glyph)
        return height, 8, glyphs, table
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572 or width != 8:
        raise SystemExit(f"{path}: not an 8-pixel-wide console font")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    table, pos, glyph = {}, header + count * size, 0
    while flags & 1 and pos < len(data) and glyph < count:
        b = data[pos]
        if b == 0xFF:
            glyph += 1
            pos += 1
            continue
        if b == 0xFE:
            pos += 1
            continue
        n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
        table.setdefault(ord(data[pos:pos + n].decode("utf-8")), glyph)
        pos += n
    return height, width, glyphs, table


# Codes whose usual character a font may lack, with the look-alike it may have instead.
ALTERNATIVES = {0x25BA: 0x25B6, 0x25C4: 0x25C0}


def lookup(font, u):
    _, _, glyphs, table = font
    for c in (u, ALTERNATIVES.get(u)):
        if c is not None and c in table:
            return glyphs[table[c]]
    return None


def resample(glyph, height):
    return bytes(glyph[r * len(glyph) // height] for r in range(height))


def convert(fonts, height):
    """The 256 glyphs of one height: from the fonts of that height in order, else from
    another height's font scaled to this one."""
    blank = bytes(height)
    out, source = [], []
    for code in range(256):
        u = cp437(code)
        if code == 0 or u == 0x00A0:
            out.append(blank)
            source.append(None)
            continue
        glyph = None
        for font in sorted(fonts, key=lambda f: f[0] != height):
            g = lookup(font, u)
            if g is not None:
                glyph = g if font[0] == height else resample(g, height)
                source.append(id(font))
                break
        if glyph is None:
            raise SystemExit(f"no font has a glyph for U+{u:04X} (code {code:#x})")
        out.append(glyph)
    # The inverse bullet and inverse circle are the exact complements of the bullet and
    # the circle (together they cover a cell); keep that when they come from two fonts.
    for plain, inverse in ((7, 8), (9, 10)):
        if source[plain] != source[inverse]:
            out[inverse] = bytes(0xFF ^ b for b in out[plain])
    return b"".join(out)


def main():
    out_path, *args = sys.argv[1:]
    # GLYPH=CODE:HEX replaces one 8x8 glyph (a font's variant of a character).
    overrides = dict(a[6:].split(":") for a in args if a.startswith("GLYPH="))
    fonts = [read_psf(p) for p in args if not p.startswith("GLYPH=")]
    lines = ["// Generated from console fonts by pc/make_font.py.",
             '#include "pc/font.h"', "namespace seglisp::platform {"]
    for height in (8, 14, 16):
        data = bytearray(convert(fonts, height))
        if height == 8:
            for code, glyph in overrides.items():
                data[int(code, 0) * 8:int(code, 0) * 8 + 8] = bytes.fromhex(glyph)
        lines.append(f"const uint8_t kFont8x{height}[256 * {height}] = {{")
        for i in range(0, len(data), 16):
            lines.append("  " + ", ".join(f"0x{b:02X}" for b in data[i:i + 16]) + ",")
        lines.append("};")
    lines.append("}  // namespace seglisp::platform")
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
