#!/usr/bin/env python3
"""Differential test of the exact arithmetic: random operations on integers of up to a few
hundred digits and on ratios, computed by seglisp (exact mode) and by Python's integers and
fractions, compared result by result, together with the printed text of numbers in bases 2,
10 and 16 and in positional notation.

usage: numbers_diff.py SEGLISP [--seed N] [--pairs N]

Console input lines are short, so a large operand is typed as a Horner expression over
chunks of 50 digits and kept in a variable; every checked result is printed as (R value) by
a one-line form, and the printed line is compared with the expected text."""
import argparse
import math
import random
import subprocess
import sys
from fractions import Fraction

CHUNK = 10 ** 50


def lisp_expr(v):
    """A Lisp expression with short lines whose value is the integer v."""
    mag = abs(v)
    chunks = []
    while True:
        chunks.append(mag % CHUNK)
        mag //= CHUNK
        if mag == 0:
            break
    chunks.reverse()
    expr = str(chunks[0])
    for c in chunks[1:]:
        expr = "(+ (* %s E)\n %d)" % (expr, c)
    return "(- %s)" % expr if v < 0 else expr


DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def int_text(v, base):
    mag = abs(v)
    s = ""
    while True:
        s = DIGITS[mag % base] + s
        mag //= base
        if mag == 0:
            break
    if s[0] > "9":
        s = "0" + s
    return "-" + s if v < 0 else s


def num_text(x, base=10, point=None):
    x = Fraction(x)
    if x.denominator == 1:
        return int_text(x.numerator, base)
    if point is None:
        return int_text(x.numerator, base) + "/" + int_text(x.denominator, base)
    n, d = abs(x.numerator), x.denominator
    q, r = divmod(n, d)
    s = ("-" if x < 0 else "") + int_text(q, base) + "."
    for _ in range(point):
        if r == 0:
            break
        r *= base
        s += DIGITS[r // d]
        r %= d
    return s


def trunc(x):
    x = Fraction(x)
    q = abs(x.numerator) // x.denominator
    return q if x >= 0 else -q


def ceiling(x):
    return -math.floor(-Fraction(x))


def rgcd(x, y):
    x, y = Fraction(x), Fraction(y)
    return Fraction(math.gcd(x.numerator, y.numerator), math.lcm(x.denominator, y.denominator))


def rlcm(x, y):
    x, y = Fraction(x), Fraction(y)
    if x == 0 or y == 0:
        return Fraction(0)
    return Fraction(math.lcm(x.numerator, y.numerator), math.gcd(x.denominator, y.denominator))


def shift(a, k):
    mag = abs(a) << k if k >= 0 else abs(a) >> -k
    return -mag if a < 0 else mag


def boolean(b):
    return "T" if b else "NIL"


def random_int(rng):
    kind = rng.random()
    if kind < 0.15:
        v = rng.choice([0, 1, 2, 3, 65535, 65536, 65537, 2 ** 32 - 1, 2 ** 32, 2 ** 32 + 1,
                        2 ** 48 - 1, 2 ** 64 - 1, 2 ** 64, 2 ** 64 + 1, 2 ** 128 - 1,
                        2 ** 128, 2 ** 256 - 1, 2 ** 256, 2 ** 256 + 1, 2 ** 320 - 1])
    elif kind < 0.35:
        v = rng.randrange(1, 65536)
    elif kind < 0.55:
        v = rng.randrange(1, 2 ** rng.randrange(17, 130))
    elif kind < 0.7:
        # Words of all ones and all zeros reach the correction steps of long division.
        words = rng.randrange(2, 20)
        v = 0
        for _ in range(words):
            v = (v << 16) | rng.choice([0, 0xFFFF, 0x8000, 0x7FFF, 1, rng.randrange(65536)])
    else:
        v = rng.randrange(1, 10 ** rng.randrange(20, 400))
    return -v if rng.random() < 0.4 else v


# Operands at the edges of one word, of 64 bits (four words) and of the rounding rules,
# in every sign combination.
EDGE_PAIRS = [(sa * a, sb * b) for a, b in [
    (7, 2), (5, 2), (65535, 65535), (65536, 65535), (2 ** 32, 2 ** 16 + 1), (2 ** 48 - 1, 2 ** 32 - 1),
    (2 ** 64 - 1, 2), (2 ** 64 - 1, 2 ** 64 - 1), (2 ** 64 - 2, 2 ** 64 - 1), (2 ** 63 + 1, 2 ** 63),
    (1, 2 ** 40), (2 ** 64, 3), (2 ** 64 + 1, 2 ** 64 - 1), (3 * 2 ** 62, 2 ** 63)]
    for sa in (1, -1) for sb in (1, -1)]


class Session:
    def __init__(self):
        self.lines = []
        self.expected = []

    def form(self, text):
        self.lines.append(text)

    def check(self, form, expected):
        self.lines.append("(LIST 'R %s)" % form)
        self.expected.append((form, "(R %s)" % expected))

    def setq(self, var, value):
        self.lines.append("(PROGN (SETQ %s %s) 0)" % (var, lisp_expr(value)))


def integer_pair(s, rng, a, b):
    s.setq("A", a)
    s.setq("B", b)
    checks = [
        ("(+ A B)", num_text(a + b)),
        ("(- A B)", num_text(a - b)),
        ("(* A B)", num_text(a * b)),
        ("(GCD A B)", num_text(math.gcd(a, b))),
        ("(LCM A B)", num_text(abs(a * b) // math.gcd(a, b) if a and b else 0)),
        ("(LOGAND A B)", num_text(a & b)),
        ("(LOGIOR A B)", num_text(a | b)),
        ("(LOGXOR A B)", num_text(a ^ b)),
        ("(LOGNOT A)", num_text(~a)),
        ("(= A B)", boolean(a == b)),
        ("(< A B)", boolean(a < b)),
        ("(>= A B)", boolean(a >= b)),
        ("(/= A B)", boolean(a != b)),
        ("(> A B)", boolean(a > b)),
        ("(<= A B)", boolean(a <= b)),
        ("(- A)", num_text(-a)),
        ("(SUB1 A)", num_text(a - 1)),
        ("(MIN A B)", num_text(min(a, b))),
        ("(MAX A B)", num_text(max(a, b))),
        ("(INTEGER-LENGTH A)", num_text(abs(a).bit_length())),
        ("(SIGNUM A)", num_text((a > 0) - (a < 0))),
        ("(ABS A)", num_text(abs(a))),
    ]
    w = rng.choice([2, 3, 10, 255, 256, 65535, rng.randrange(2, 65536)]) * rng.choice([1, -1])
    checks += [("(* A %d)" % w, num_text(a * w)), ("(* %d B)" % w, num_text(w * b)),
               ("(ADD1 A)", num_text(a + 1))]
    k = rng.randrange(-300, 301)
    checks.append(("(SHIFT A %d)" % k, num_text(shift(a, k))))
    if b != 0:
        q = Fraction(a, b)
        checks += [
            ("(FLOOR A B)", num_text(math.floor(q))),
            ("(CEILING A B)", num_text(ceiling(q))),
            ("(TRUNCATE A B)", num_text(trunc(q))),
            ("(ROUND A B)", num_text(round(q))),
            ("(MOD A B)", num_text(a % b)),
            ("(REM A B)", num_text(a - b * trunc(q))),
            ("(DIVIDE A B)", "(%s . %s)" % (num_text(trunc(q)), num_text(a - b * trunc(q)))),
        ]
    for form, expected in checks:
        s.check(form, expected)


def ratio_pair(s, rng):
    def ratio():
        d = 0
        while d == 0:
            d = random_int(rng) if rng.random() < 0.5 else rng.randrange(1, 10 ** rng.randrange(1, 40))
        return random_int(rng), d

    (a, b), (c, d) = ratio(), ratio()
    s.setq("A", a)
    s.setq("B", b)
    s.setq("C", c)
    s.setq("D", d)
    s.form("(PROGN (SETQ X (/ A B)) (SETQ Y (/ C D)) 0)")
    x, y = Fraction(a, b), Fraction(c, d)
    checks = [
        ("X", num_text(x)),
        ("(+ X Y)", num_text(x + y)),
        ("(- X Y)", num_text(x - y)),
        ("(* X Y)", num_text(x * y)),
        ("(+ X A)", num_text(x + a)),
        ("(* A Y)", num_text(a * y)),
        ("(- C X)", num_text(c - x)),
        ("(NUMERATOR X)", num_text(x.numerator)),
        ("(DENOMINATOR X)", num_text(x.denominator)),
        ("(< X Y)", boolean(x < y)),
        ("(>= X A)", boolean(x >= a)),
        ("(= X Y)", boolean(x == y)),
        ("(MAX X Y)", num_text(max(x, y))),
        ("(GCD X Y)", num_text(rgcd(x, y))),
        ("(LCM X Y)", num_text(rlcm(x, y))),
        ("(ABS X)", num_text(abs(x))),
        ("(ADD1 X)", num_text(x + 1)),
    ]
    if y != 0:
        q = x / y
        checks += [
            ("(/ X Y)", num_text(q)),
            ("(FLOOR X Y)", num_text(math.floor(q))),
            ("(CEILING X Y)", num_text(ceiling(q))),
            ("(TRUNCATE X Y)", num_text(trunc(q))),
            ("(ROUND X Y)", num_text(round(q))),
            ("(MOD X Y)", num_text(x - y * math.floor(q))),
            ("(REM X Y)", num_text(x - y * trunc(q))),
            ("(DIVIDE X Y)", "(%s . %s)" % (num_text(trunc(q)), num_text(x - y * trunc(q)))),
        ]
    if x != 0:
        checks.append(("(/ C X)", num_text(c / x)))
    for form, expected in checks:
        s.check(form, expected)
    return x


def printed_text(s, rng, values):
    """The same numbers printed in bases 2, 10 and 16, and positionally."""
    for base in (2, 7, 16, 36, 10):  # ends in 10, which the checks after it use
        s.form("(SETQ *PRINT-BASE* %d)" % base)
        for i, v in enumerate(values):
            s.setq("P", v.numerator)
            s.setq("Q", v.denominator)
            s.check("(/ P Q)", num_text(v, base))
    places = rng.randrange(0, 40)
    s.form("(SETQ *PRINT-POINT* %d)" % places)
    for v in values:
        s.setq("P", v.numerator)
        s.setq("Q", v.denominator)
        s.check("(/ P Q)", num_text(v, 10, places))
    s.form("(SETQ *PRINT-POINT* NIL)")


def parse_results(output):
    """The printed values of the (LIST 'R ...) forms, in order."""
    results = []
    for block in output.split("\n$ ")[1:]:
        lines = block.lstrip("\n").split("\n")
        if not lines[0].startswith("(LIST 'R "):
            continue
        results.append("".join(lines[1:]))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seed", type=int, default=20261222)
    ap.add_argument("--pairs", type=int, default=700)
    ap.add_argument("--batch", type=int, default=5, help="operand pairs per seglisp run")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    compared = failures = 0
    for start in range(0, args.pairs, args.batch):
        # One run per batch keeps each session's live numbers well inside the number space.
        s = Session()
        s.form("(SETQ *EXACT-MODE* T)")
        s.form("(SETQ *PRINT-POINT* NIL)")
        s.form("(SETQ E %d)" % CHUNK)
        if start == 0:
            for a, b in EDGE_PAIRS:
                integer_pair(s, rng, a, b)
        for i in range(start, min(start + args.batch, args.pairs)):
            integer_pair(s, rng, random_int(rng), random_int(rng))
            if i % 2 == 0:
                x = ratio_pair(s, rng)
                if i % 10 == 0:
                    printed_text(s, rng, [x, Fraction(random_int(rng))])
        s.form("(SYSTEM 0)")
        run = subprocess.run([args.binary, "--no-banner"], input="\n".join(s.lines) + "\n",
                             capture_output=True, text=True, encoding="latin-1", timeout=120)
        got = parse_results(run.stdout)
        for i, (form, expected) in enumerate(s.expected):
            actual = got[i] if i < len(got) else "<missing>"
            # The printer may break a long line between elements: blanks do not count.
            if "".join(actual.split()) != "".join(expected.split()):
                failures += 1
                if failures <= 10:
                    print("MISMATCH %s\n  expected %s\n  actual   %s" % (form, expected[:300], actual[:300]))
        compared += len(s.expected)
        if len(got) != len(s.expected) or run.returncode != 0:
            print("run of pairs %d..: %d results printed, %d expected, exit %d"
                  % (start, len(got), len(s.expected), run.returncode))
            failures += 1
    print("%d results compared, %d mismatches (seed %d)" % (compared, failures, args.seed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
