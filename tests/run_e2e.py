#!/usr/bin/env python3
"""Runs one golden end-to-end case: NAME.lsp on standard input, output compared with
NAME.out. Optional companions: NAME.args (extra command-line words, one line),
NAME.exit (expected exit status, default 0), NAME.env (KEY=VALUE lines). The case runs in
a fresh temporary directory, so files it writes land there. SEGLISP_UPDATE_GOLDEN=1
rewrites NAME.out and NAME.exit from the actual run."""
import os, shlex, subprocess, sys, tempfile, difflib

def main():
    binary, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    stem = case[:-4]
    args = ["--no-banner"]
    if os.path.exists(stem + ".args"):
        args = shlex.split(open(stem + ".args").read())
    env = dict(os.environ)
    if os.path.exists(stem + ".env"):
        for line in open(stem + ".env"):
            if "=" in line:
                k, v = line.strip().split("=", 1)
                env[k] = v
    # A case that collects at every allocation, and more so under the sanitizers, runs
    # many times slower; the limit only has to catch a case that never ends.
    limit = 900 if os.environ.get("SEGLISP_GC_TORTURE") else 280
    with tempfile.TemporaryDirectory() as tmp:
        with open(case, "rb") as stdin:
            run = subprocess.run([binary] + args, stdin=stdin, capture_output=True,
                                 cwd=tmp, env=env, timeout=limit)
    actual = run.stdout.decode("latin-1")
    if os.environ.get("SEGLISP_UPDATE_GOLDEN") == "1":
        open(stem + ".out", "w", encoding="latin-1", newline="").write(actual)
        if run.returncode != 0:
            open(stem + ".exit", "w").write("%d\n" % run.returncode)
        print("updated", stem + ".out")
        return 0
    expected = open(stem + ".out", encoding="latin-1", newline="").read()
    want_exit = int(open(stem + ".exit").read()) if os.path.exists(stem + ".exit") else 0
    ok = True
    if actual != expected:
        ok = False
        sys.stdout.writelines(difflib.unified_diff(
            expected.splitlines(True), actual.splitlines(True), "expected", "actual"))
    if run.returncode != want_exit:
        ok = False
        print("exit status %d, expected %d" % (run.returncode, want_exit))
    if run.stderr:
        sys.stdout.write("stderr:\n" + run.stderr.decode("latin-1"))
        ok = False
    return 0 if ok else 1

if __name__ == "__main__":
    sys.exit(main())
