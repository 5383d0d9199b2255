#!/usr/bin/env python3
"""Fails when a source folder includes a folder it must not (the layering in README.md).

Usage: check_includes.py SOURCE_ROOT [--table]
With --table, prints how many #include lines each folder has into every other folder.
"""
import os
import re
import sys

# Each folder of the kernel and what it may include besides itself: a folder, or one
# header of a folder. Folders not listed (the top level, lisp/, tests/, bench/) may
# include anything. The subsystems reach the evaluator only through its public face, to
# call Lisp functions; the read macros of the reader are condensed definitions.
ALLOWED = {
    "host": set(),
    "pc": {"host"},
    "memory": {"pc"},
    "numbers": {"memory", "pc", "eval/eval.h"},
    "lists": {"memory", "numbers", "pc", "eval/eval.h"},
    "text": {"memory", "numbers", "lists", "io", "pc", "eval/eval.h", "eval/condensed.h"},
    "io": {"memory", "numbers", "lists", "text", "pc", "eval/eval.h"},
    "eval": {"memory", "numbers", "lists", "text", "io", "pc"},
}
# Start-up and images must reach the top level, the console and the files.
EXCEPTIONS = {
    "memory/startup.cpp",
    "memory/cold_start.cpp",
    "memory/image.cpp",
}

# The operating system's own headers, which only host/ may include: the emulated PC
# reaches the host's files, terminal and processes through host/.
SYSTEM_ONLY_IN_HOST = {"pc"}
SYSTEM_HEADER = re.compile(
    r"^(fcntl|unistd|dirent|termios|poll|signal|strings|spawn)\.h$|^(sys|linux)/")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else "(top)"


def sources(root):
    """Yields (relative path, open file) for every source file under root."""
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        for name in sorted(filenames):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name))
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                yield rel, f


def includes(root):
    """Yields (file, line number, included path) for every quoted #include."""
    for rel, f in sources(root):
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m and "/" in m.group(1):
                yield rel, number, m.group(1)


def system_violations(root):
    found = []
    for rel, f in sources(root):
        if folder_of(rel) not in SYSTEM_ONLY_IN_HOST:
            continue
        for number, line in enumerate(f, 1):
            m = SYSTEM_INCLUDE.match(line)
            if m and SYSTEM_HEADER.search(m.group(1)):
                found.append(f"{rel}:{number}: {folder_of(rel)}/ must not include <{m.group(1)}>"
                             " (the host's calls belong in host/)")
    return found


def violations(root):
    found = []
    for rel, number, target in includes(root):
        src, dst = folder_of(rel), folder_of(target)
        if src == dst or src not in ALLOWED or rel in EXCEPTIONS:
            continue
        if dst not in ALLOWED[src] and target not in ALLOWED[src]:
            found.append(f"{rel}:{number}: {src}/ must not include {target}")
    return found + system_violations(root)


def table(root):
    counts = {}
    for rel, _, target in includes(root):
        src, dst = folder_of(rel), folder_of(target)
        if src != dst:
            counts[(src, dst)] = counts.get((src, dst), 0) + 1
    for (src, dst), n in sorted(counts.items()):
        print(f"{src:>8} -> {dst:<8} {n}")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    if "--table" in sys.argv:
        table(root)
        return 0
    found = violations(root)
    for v in found:
        print(v)
    print(f"{len(found)} forbidden includes" if found else "layering holds")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
