#!/usr/bin/env python3
"""Printer and reader round trip through the binary.

Random symbols (any bytes: case, digits, macro and escape characters, white space,
control and high bytes) and random nested and dotted lists of them and of integers and
ratios are built inside Lisp from their character codes, written with PRIN1, and the
written text is read back with READ-FROM-STRING: the object read must be EQUAL to the one
built. A third run feeds random printable text to READ and checks that the system survives
every case. Usage: text_roundtrip.py BINARY [SEED]"""
import os, random, subprocess, sys

BINARY = os.path.abspath(sys.argv[1])
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 7
rng = random.Random(SEED)

# Markers around each printed object: bytes that no generated name contains.
OPEN, CLOSE = b"\x01\x02", b"\x02\x01"
POOL = (list(b"ABCXYZabcxyz0123456789") * 4 + list(b"()[]'\";,|\\.-+#`:/ \n\r") * 2
        + [0x0C, 0x1A, 0x1B, 0x7F, 0x80, 0x81, 0xA0, 0xE0, 0xFF, 0x00])

# Printable text with the syntax characters made common.
FUZZ = bytes(range(0x20, 0x7F)) + b"()[]'\";,|\\.-+ \n" * 3

PREAMBLE = ("(SETQ *AUTO-NEWLINE* NIL)\n(SETQ *PRINT-POINT* NIL)\n"
            "(DEFUN BREAK (OBJ MSG) (THROW 'RT-ERR MSG))\n")


def chars_expr(codes):
    if not codes:
        return "(PACK)"
    return "(PACK* " + " ".join("(ASCII %d)" % c for c in codes) + ")"


def random_name():
    n = rng.choice([0, 1, 1, 2, 3, 5, 8, 13])
    codes = [rng.choice(POOL) for _ in range(n)]
    # The plain-stream console writes a CR LF pair as one LF.
    for i in range(1, len(codes)):
        if codes[i - 1] == 0x0D and codes[i] == 0x0A:
            codes[i] = 0x41
    return codes


def random_number():
    kind = rng.random()
    if kind < 0.4:
        return str(rng.randint(-70000, 70000))
    if kind < 0.7:
        return str(rng.randint(-10**30, 10**30))
    num, den = rng.randint(-999, 999), rng.randint(2, 97)
    return "(/ %d %d)" % (num, den)


def random_object(depth=0):
    r = rng.random()
    if depth > 4 or r < 0.45:
        return chars_expr(random_name())
    if r < 0.6:
        return random_number()
    items = [random_object(depth + 1) for _ in range(rng.randint(0, 4))]
    expr = "(LIST " + " ".join(items) + ")"
    if items and rng.random() < 0.3:
        expr = "(CONS %s %s)" % (random_object(depth + 1), expr if rng.random() < 0.5
                                 else random_object(depth + 1))
    return expr


def run(program):
    p = subprocess.run([BINARY, "--no-banner"], input=program.encode("latin-1"),
                       capture_output=True, timeout=240)
    if p.returncode != 0 or p.stderr:
        sys.exit("binary failed (status %d): %s" % (p.returncode, p.stderr.decode("latin-1")))
    return p.stdout


def round_trip(settings):
    """PRIN1 then READ-FROM-STRING of 200 random objects under the given settings."""
    preamble = PREAMBLE + settings
    objects = [random_object() for _ in range(200)]
    mark = lambda m: chars_expr(list(m))
    prog = preamble + "".join(
        "(PROGN (WRITE-STRING %s) (PRIN1 %s) (WRITE-STRING %s) NIL)\n" % (mark(OPEN), o, mark(CLOSE))
        for o in objects)
    out = run(prog)
    texts = []
    pos = 0
    for _ in objects:
        start = out.index(OPEN, pos) + len(OPEN)
        end = out.index(CLOSE, start)
        texts.append(out[start:end])
        pos = end
    checks = preamble + "(SETQ BAD NIL)\n" + "".join(
        "(IF (NOT (EQUAL (CATCH 'RT-ERR (READ-FROM-STRING %s)) %s)) (SETQ BAD (CONS %d BAD)))\n"
        % (chars_expr(list(t)), o, i) for i, (t, o) in enumerate(zip(texts, objects)))
    checks += "(PROGN (WRITE-STRING 'RESULT:) (PRIN1 BAD) 'END)\n"
    out = run(checks)
    tail = out[out.rindex(b"RESULT:") + 7:]
    if not tail.startswith(b"NIL"):
        bad = tail.split(b")")[0].lstrip(b"(").split()
        for k in bad[:10]:
            k = int(k)
            print("case %d: %s\n  printed as %r" % (k, objects[k], texts[k]))
        sys.exit("%d of %d objects did not read back%s" % (len(bad), len(objects),
                                                          " with " + settings if settings else ""))


def main():
    # The same print and read settings on both sides, with and without upper-casing.
    round_trip("")
    round_trip("(SETQ *READ-UPCASE* NIL)\n")
    # Random printable text: every READ ends with an object, the end of input or an error.
    fuzz = PREAMBLE + "".join(
        "(CATCH 'RT-ERR (READ-FROM-STRING %s T 'EOF))\n"
        % chars_expr([rng.choice(FUZZ) for _ in range(rng.randint(0, 40))])
        for _ in range(300))
    fuzz += "(PROGN (WRITE-STRING 'SURVIVED) 'END)\n"
    if b"SURVIVED" not in run(fuzz):
        sys.exit("the system did not survive the random text")
    print("round trip of 2 x 200 objects and 300 random texts passed")


if __name__ == "__main__":
    main()
