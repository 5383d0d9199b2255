#!/usr/bin/env python3
"""A product larger than the free number space ends in "Memory Full" at the top level, and
the numbers kept before it are intact afterwards. The statistics line that the top level
writes with the message depends on the memory layout, so the output is checked by its
values rather than as a golden file.

usage: numbers_memory_full.py SEGLISP"""
import subprocess
import sys

K = 3 << 200
SESSION = """(SETQ K (SHIFT 3 200))
(PROGN (SETQ Y (SHIFT 1 65535)) (INTEGER-LENGTH Y))
(PROGN (SETQ Y (* Y Y)) (INTEGER-LENGTH Y))
(PROGN (SETQ Y (* Y Y)) (INTEGER-LENGTH Y))
(PROGN (SETQ Y (* Y Y)) (INTEGER-LENGTH Y))
T
(LIST 'R K)
(LIST 'R (- K 1))
(LIST 'R (INTEGER-LENGTH Y))
(LIST 'R (LOGAND Y 65535))
(LIST 'R (* 65535 65537))
(SYSTEM 0)
"""


def main():
    run = subprocess.run([sys.argv[1], "--no-banner"], input=SESSION, capture_output=True,
                         text=True, encoding="latin-1", timeout=120)
    out = run.stdout
    blocks = [b.lstrip("\n") for b in out.split("\n$ ")[1:]]
    values = [b.split("\n", 1)[1].strip() for b in blocks if b.startswith("(LIST 'R")]
    want = ["(R %d)" % K, "(R %d)" % (K - 1), "(R 262141)", "(R 0)", "(R 4294967295)"]
    ok = "Memory Full" in out and ["".join(v.split()) for v in values] == ["".join(w.split()) for w in want]
    if not ok:
        print(out[-2000:])
        print("expected", want, "got", [v[:200] for v in values])
    return 0 if ok and run.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
