#!/usr/bin/env python3
"""Instruction counts of the macro pairs of bench_library_bench under callgrind: for each
pair, the forms with the macros and with their kernel forms, typed and condensed, and the
ratios. Counts do not depend on the machine's load, as times do.

Usage: bench/library_counts.py build/bench/bench_library_bench [PAIR ...]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

NAMES = ["run_typed_macro", "run_typed_kernel", "run_condensed_macro", "run_condensed_kernel"]
PASSES = 20000


def counts(binary, pair):
    fd, out = tempfile.mkstemp(prefix="library_counts.")
    os.close(fd)
    try:
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--collect-atstart=no"] +
                       ["--toggle-collect=*%s*" % n for n in NAMES] + [binary, "count", str(pair)],
                       capture_output=True, check=True)
        text = subprocess.run(["callgrind_annotate", "--inclusive=yes", out], capture_output=True,
                              text=True, check=True).stdout
    finally:
        os.unlink(out)
    found = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)", line)
        for n in NAMES:
            if m and n in line and n not in found:
                found[n] = int(m.group(1).replace(",", ""))
    return [found.get(n, 0) for n in NAMES]


def main():
    binary = sys.argv[1]
    pairs = [int(a) for a in sys.argv[2:]] or list(range(8))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda k: counts(binary, k), pairs))
    print("pair  instructions per pass: typed macro/kernel  ratio   condensed macro/kernel  ratio")
    for k, (tm, tk, cm, ck) in zip(pairs, results):
        print("%4d  %18d/%-6d %6.2f   %16d/%-6d %6.2f" %
              (k, tm // PASSES, tk // PASSES, tm / max(tk, 1), cm // PASSES, ck // PASSES, cm / max(ck, 1)))


if __name__ == "__main__":
    main()
