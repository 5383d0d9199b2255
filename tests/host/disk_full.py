#!/usr/bin/env python3
"""A full disk under an output file: one "Disk Full" break on the console, the old
version of the file kept, the system usable afterwards. Runs on a 64 KB tmpfs made for
the test, so it needs root; without it the case is skipped (exit status 77)."""
import os, subprocess, sys, tempfile

BINARY = os.path.abspath(sys.argv[1])
SKIP = 77


def main():
    if os.geteuid() != 0:
        print("skipped: mounting the small tmpfs needs root")
        return SKIP
    mnt = tempfile.mkdtemp()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt]).returncode:
        os.rmdir(mnt)
        print("skipped: tmpfs cannot be mounted here")
        return SKIP
    try:
        with open(os.path.join(mnt, "FOO.TXT"), "w") as f:
            f.write("old version\n")
        script = b"""(OPEN-OUTPUT-FILE 'FOO.TXT)
(LOOP (PRINT 'ABCDEFGHIJKLMNOPQRSTUVWXYZ))
C
(PRINT 'USABLE)
(LIST *OUTPUT-FILE* (OUTPUT-FILES))
(SYSTEM 5)
"""
        run = subprocess.run([BINARY, "--no-banner"], input=script, capture_output=True,
                             cwd=mnt, timeout=30)
        out = run.stdout.decode("latin-1")
        problems = []
        if out.count("Disk Full Break: NIL") != 1:
            problems.append("expected one Disk Full break")
        if "\nUSABLE\nUSABLE\n" not in out or "\n(NIL NIL)\n" not in out:
            problems.append("the system did not go on writing to the console")
        if run.returncode != 5:
            problems.append("exit status %d, expected 5" % run.returncode)
        if open(os.path.join(mnt, "FOO.TXT")).read() != "old version\n":
            problems.append("the old version of the file was not kept")
        left = sorted(os.listdir(mnt))
        if left != ["FOO.TXT"]:
            problems.append("files left: %s" % left)
        if problems:
            print("\n".join(problems))
            print(out[-3000:])
            return 1
        print("ok")
        return 0
    finally:
        subprocess.run(["umount", mnt])
        os.rmdir(mnt)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except subprocess.TimeoutExpired:
        print("the system did not end: locked up on the full disk")
        sys.exit(1)
