#!/usr/bin/env python3
"""Differential test of the transcendental functions against mpmath.

usage: library_diff.py SEGLISP [--seed N] [--count N]   (about 2N/3 arguments)

For *PRECISION* 1, 2, 4 and 16 at two word counts of (PRECISION), a few hundred arguments
across the argument reductions (large, tiny, negative, near multiples of pi/4, near 1 for
LN, every quadrant of ATAN) go through seglisp in the mode RATIONAL, where arithmetic
between the steps is exact and only the functions' own rounding (ROUND/) applies, and in
the approximate mode at the start-up precision. Every
result, printed as an exact ratio, must be within 2^-B of the true value, scaled by the
function's sensitivity there, max(|f(x)|, |x f'(x)|). B is the working precision,
*PRECISION* x (PRECISION) bits, unless the kernel's rounding of a ratio to (PRECISION) + 1
words cannot hold that many bits of this particular value or of the cached constants e,
pi and ln 2 that the reductions use: then B is what that rounding keeps, less 4 bits for
the roundings inside the method. Two bits of
slack on top. Arguments are exact ratios made in exact mode."""
import argparse
import os
import random
import subprocess
import sys
from fractions import Fraction

try:
    import mpmath
except ImportError:
    print("library_diff.py needs mpmath (Debian package python3-mpmath)")
    sys.exit(1)

mp = mpmath.mp

# (*EXACT-MODE*, *PRECISION*, (PRECISION)). The approximate mode (NIL) rounds between the
# steps as well; it is checked at the start-up precision.
CONFIGS = [("RATIONAL", 1, 4), ("RATIONAL", 2, 4), ("RATIONAL", 4, 4), ("RATIONAL", 16, 4),
           ("RATIONAL", 1, 16), ("RATIONAL", 2, 16), ("RATIONAL", 4, 16), ("RATIONAL", 16, 16),
           ("NIL", 16, 1)]
SLACK_BITS = 2
METHOD_BITS = 4


def words(v):
    return max(1, -(-abs(v).bit_length() // 16))


def kernel_rounding(y, precision):
    """The ratio that the kernel's approximate mode makes of the real y: the last
    continued-fraction convergent whose numerator and denominator fit in precision + 1
    words, with the kernel's fallbacks."""
    man, exp = mpmath.mpf(y).man_exp
    x = Fraction(man) * (Fraction(2) ** exp)
    n, d = x.numerator, x.denominator
    if n == 0 or words(n) + words(d) <= precision + 1:
        return x
    big_is_num = abs(n) >= d
    L, S = (abs(n), d) if big_is_num else (d, abs(n))
    sign = -1 if n < 0 else 1
    if words(L) - words(S) > precision:
        return Fraction(sign * (L // S)) if big_is_num else Fraction(sign, L // S)
    h2, h1, k2, k1 = 0, 1, 1, 0
    a, b = L, S
    while b:
        q = a // b
        h, k = q * h1 + h2, q * k1 + k2
        if words(h) + words(k) > precision + 1:
            break
        h2, h1, k2, k1 = h1, h, k1, k
        a, b = b, a - q * b
    if k1 == 0:
        return Fraction(sign * (L // S)) if big_is_num else Fraction(sign, L // S)
    return Fraction(sign * h1, k1) if big_is_num else Fraction(sign * k1, h1)


def mpf(x):
    x = Fraction(x)
    return mpmath.mpf(x.numerator) / x.denominator


# name, arity, true value, sensitivity |x f'(x)| (besides |f(x)|)
def f_exp(x): return mpmath.exp(mpf(x))
def f_ln(x): return mpmath.log(mpf(x))
def f_sqrt(x): return mpmath.sqrt(mpf(x))
def f_sin(x): return mpmath.sin(mpf(x))
def f_cos(x): return mpmath.cos(mpf(x))
def f_tan(x): return mpmath.tan(mpf(x))
def f_atan(x): return mpmath.atan(mpf(x))
def f_asin(x): return mpmath.asin(mpf(x))
def f_acos(x): return mpmath.acos(mpf(x))
def f_atan2(n, m): return mpmath.atan2(mpf(n), mpf(m))
def f_expt(m, n): return mpmath.power(mpf(m), mpf(n))


def sens(name, args, y):
    x = mpf(args[0])
    if name == "EXP":
        return abs(x * y)
    if name == "LN":
        return mpmath.mpf(1)
    if name == "SQRT":
        return abs(y) / 2
    if name == "SIN":
        return abs(x * mpmath.cos(x))
    if name == "COS":
        return abs(x * mpmath.sin(x))
    if name == "TAN":
        return abs(x) * (1 + y * y)
    if name == "ATAN":
        return abs(x) / (1 + x * x)
    if name in ("ASIN", "ACOS"):
        return abs(x) / mpmath.sqrt(1 - x * x) if abs(x) < 1 else mpmath.mpf(0)
    if name == "ATAN2":
        return mpmath.mpf(1)
    if name == "EXPT":
        return abs(y) * abs(mpf(args[1]) * mpmath.log(mpf(args[0])))
    return mpmath.mpf(0)


TRUTH = {"EXP": f_exp, "LN": f_ln, "SQRT": f_sqrt, "SIN": f_sin, "COS": f_cos, "TAN": f_tan,
         "ATAN": f_atan, "ASIN": f_asin, "ACOS": f_acos, "ATAN2": f_atan2, "EXPT": f_expt}


def rand_ratio(rng, lo, hi, bits=40):
    """A random exact ratio in [lo, hi] with a denominator of up to `bits` bits."""
    d = rng.randrange(1, 1 << rng.randint(1, bits))
    return Fraction(lo) + Fraction(rng.randrange(0, d + 1), d) * (Fraction(hi) - Fraction(lo))


def arguments(rng, count):
    """(name, args) pairs across the reductions of every function."""
    cases = []
    pi = Fraction(mpmath.pi.__float__()).limit_denominator(10 ** 12)
    near = lambda v, k: v + Fraction(rng.choice([-1, 1]), 1 << k)
    for _ in range(count // 20):
        cases.append(("EXP", (rand_ratio(rng, -3, 3),)))
        cases.append(("EXP", (rng.choice([rand_ratio(rng, 3, 200), Fraction(1, 10 ** rng.randint(5, 30)),
                                          -rand_ratio(rng, 3, 100), Fraction(rng.randint(1, 60))]),)))
        cases.append(("LN", (rand_ratio(rng, Fraction(1, 100), 100),)))
        cases.append(("LN", (rng.choice([near(Fraction(1), rng.randint(4, 60)), Fraction(10 ** rng.randint(10, 40) + 7),
                                         Fraction(1, 10 ** rng.randint(10, 30) + 3), Fraction(rng.randint(2, 1000))]),)))
        cases.append(("SQRT", (rng.choice([rand_ratio(rng, 0, 10), Fraction(rng.randint(2, 10 ** 30)),
                                           Fraction(1, rng.randint(2, 10 ** 20))]),)))
        k = rng.randint(-16, 16)
        cases.append(("SIN", (rng.choice([rand_ratio(rng, -7, 7), near(k * pi / 4, rng.randint(5, 30)),
                                          Fraction(rng.randint(10, 10000)), Fraction(1, 10 ** rng.randint(3, 20))]),)))
        cases.append(("COS", (rng.choice([rand_ratio(rng, -7, 7), near(k * pi / 4, rng.randint(5, 30)),
                                          -Fraction(rng.randint(10, 1000))]),)))
        cases.append(("TAN", (rng.choice([rand_ratio(rng, -1, 1), near(k * pi / 4, rng.randint(3, 12))]),)))
        cases.append(("ATAN", (rng.choice([rand_ratio(rng, -1, 1), rand_ratio(rng, 1, 1000), -rand_ratio(rng, 1, 10 ** 6),
                                           Fraction(1, 10 ** rng.randint(3, 20))]),)))
        cases.append(("ATAN2", (rand_ratio(rng, -5, 5), rand_ratio(rng, -5, 5))))
        cases.append(("ASIN", (rand_ratio(rng, -1, 1),)))
        cases.append(("ACOS", (rand_ratio(rng, -1, 1),)))
        m = rng.choice([Fraction(rng.randint(2, 1000)), rand_ratio(rng, Fraction(1, 10), 10)])
        n = rng.choice([Fraction(1, 3), Fraction(2, 7), Fraction(3, 4), Fraction(5, 13), Fraction(7, 9),
                        Fraction(rng.randint(1, 9), rng.randint(2, 12)), rand_ratio(rng, -3, 3, 12)])
        if n.denominator != 1:
            cases.append(("EXPT", (m, n)))
    cases.append(("ATAN2", (Fraction(1), Fraction(0))))
    cases.append(("ATAN2", (Fraction(-1), Fraction(0))))
    cases.append(("ATAN2", (Fraction(0), Fraction(-2))))
    cases.append(("ASIN", (Fraction(1),)))
    cases.append(("ACOS", (Fraction(-1),)))
    return cases


def lisp_number(x):
    x = Fraction(x)
    if x.denominator == 1:
        return str(x.numerator)
    return "(Q %d %d)" % (x.numerator, x.denominator)


def lisp_call(name, args):
    fn = "ATAN" if name == "ATAN2" else name
    return "(LIST 'R (%s %s))" % (fn, " ".join(lisp_number(a) for a in args))


def parse_results(output):
    """The printed values of the (LIST 'R ...) forms, in order, as Fractions."""
    results = []
    for block in output.split("\n$ ")[1:]:
        lines = block.lstrip("\n").split("\n")
        if not lines[0].startswith("(LIST 'R "):
            continue
        text = "".join("".join(lines[1:]).split())
        if not (text.startswith("(R ") or text.startswith("(R")) or not text.endswith(")"):
            results.append(None)
            continue
        try:
            results.append(Fraction(text[2:-1]))
        except ValueError:
            results.append(None)
    return results


def run_config(binary, mode, star, words, cases):
    lines = ["(SETQ *PRINT-POINT* NIL *PRECISION* %d *EXACT-MODE* %s)" % (star, mode), "(PRECISION %d)" % words,
             "(DEFUN Q (N D) ((LAMBDA (*EXACT-MODE*) (/ N D)) T))"]
    lines += [lisp_call(name, args) for name, args in cases]
    run = subprocess.run([binary, "--no-banner"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, encoding="latin-1", timeout=600)
    return parse_results(run.stdout), run.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seed", type=int, default=20261224)
    ap.add_argument("--count", type=int, default=None)
    args = ap.parse_args()
    if args.count is None:
        # Under the collection torture every allocation collects: fewer arguments still
        # take every path through the reductions.
        args.count = 40 if os.environ.get("SEGLISP_GC_TORTURE") else 300
    rng = random.Random(args.seed)
    cases = arguments(rng, args.count)
    failures = compared = 0
    for mode, star, words in CONFIGS:
        mp.prec = star * words + 64
        got, rc = run_config(args.binary, mode, star, words, cases)
        if rc != 0 or len(got) != len(cases):
            print("%s, *PRECISION* %d, (PRECISION) %d: %d results for %d cases, exit %d"
                  % (mode, star, words, len(got), len(cases), rc))
            failures += 1
        worst = None
        constants = min(-mpmath.log(abs(mpf(kernel_rounding(c, words)) - c) / c, 2)
                        for c in (mpmath.e, mpmath.pi, mpmath.log(2)))
        for (name, a), r in zip(cases, got):
            compared += 1
            y = TRUTH[name](*a)
            if r is None:
                failures += 1
                print("NO NUMBER (%s %s) at %s, *PRECISION* %d, (PRECISION) %d" % (name, a, mode, star, words))
                continue
            scale = max(abs(y), sens(name, a, y))
            err = abs(mpf(r) - y)
            correct = mpmath.inf if err == 0 else -mpmath.log(err / scale, 2)
            rep = abs(mpf(kernel_rounding(y, words)) - y)
            held = min(constants, mpmath.inf if rep == 0 else -mpmath.log(rep / scale, 2)) - METHOD_BITS
            promised = min(star * words, held) - SLACK_BITS
            if worst is None or correct - promised < worst[0]:
                worst = (correct - promised, name, a)
            if correct < promised:
                failures += 1
                if failures <= 20:
                    print("INACCURATE (%s %s) at %s, *PRECISION* %d, (PRECISION) %d: %.1f bits, %.1f promised"
                          % (name, " ".join(str(x) for x in a), mode, star, words, float(correct), float(promised)))
        if worst:
            print("%s, *PRECISION* %d, (PRECISION) %d: %d cases, smallest margin %.1f bits (%s %s)"
                  % (mode, star, words, len(cases), float(worst[0]), worst[1], " ".join(str(x) for x in worst[2])))
    print("%d passed, %d failed" % (compared - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
