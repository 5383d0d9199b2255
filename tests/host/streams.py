#!/usr/bin/env python3
"""Standard streams: closed at start they are not handed to files, and console output
that cannot be written ends the program with a failure status. --memory takes only a
size the system starts in. A "Memory Full" with live data leaves a usable prompt.
Usage: streams.py BINARY [case ...]"""
import os, subprocess, sys, tempfile

BINARY = os.path.abspath(sys.argv[1])


def run(cwd, args, stdin, stdout):
    return subprocess.run([BINARY, "--no-banner"] + args, stdin=stdin, stdout=stdout,
                          stderr=subprocess.DEVNULL, cwd=cwd, timeout=60)


def case_a_closed_standard_input_is_not_a_file():
    # With standard input closed the file opened first would get descriptor 0, and the
    # break would read its answer (A, then the next line) from it.
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "DATA.TXT"), "w") as f:
            f.write("A")
        with open(os.path.join(tmp, "T.LSP"), "w") as f:
            f.write("(OPEN-INPUT-FILE 'DATA.TXT)\n(NO-SUCH-FUNCTION)\n(SYSTEM 5)\n")
        p = subprocess.run("exec %s --no-banner T <&- >/dev/null" % BINARY, shell=True, cwd=tmp,
                           timeout=60)
        assert p.returncode == 0, p.returncode
        assert open(os.path.join(tmp, "DATA.TXT")).read() == "A"


def case_lost_console_output_fails_the_exit_status():
    with tempfile.TemporaryDirectory() as tmp:
        for target, want in (("/dev/full", 1), ("&-", 1), ("/dev/null", 0)):
            p = subprocess.run("echo \"(PRINT 'HELLO)\" | exec %s --no-banner >%s" % (BINARY, target),
                               shell=True, cwd=tmp, timeout=60)
            assert p.returncode == want, (target, p.returncode)
        # A status asked for is kept.
        p = subprocess.run("echo '(SYSTEM 3)' | exec %s --no-banner >/dev/full" % BINARY,
                           shell=True, cwd=tmp, timeout=60)
        assert p.returncode == 3, p.returncode


def case_memory_option_accepts_only_what_starts():
    with tempfile.TemporaryDirectory() as tmp:
        def start(kb):
            return subprocess.run([BINARY, "--no-banner", "--memory", str(kb)], input=b"(+ 1 2)\n",
                                  capture_output=True, cwd=tmp, timeout=60)
        p = start(64)
        assert p.returncode == 2, p.returncode
        # "seglisp: --memory takes a size in kilobytes from LEAST to 1024"
        words = p.stderr.decode().split()
        least = int(words[words.index("from") + 1])
        assert start(least - 1).returncode == 2
        ok = start(least)
        assert ok.returncode == 0 and b"3" in ok.stdout, ok
        assert b"Insufficient" not in ok.stdout


def case_memory_full_with_live_data_leaves_the_prompt_usable():
    # The list stays alive; after "Memory Full" and Abort the next lines still read and
    # run, and after freeing the list the same happens again. Filling the whole heap
    # collects (and resizes) once per cons under the torture modes: skipped there, as the
    # end-to-end heap-filling case is.
    if os.environ.get("SEGLISP_GC_TORTURE", "0") != "0":
        return
    lines = ["(SETQ L NIL)", "(LOOP (SETQ L (CONS 1 L)))", "A", "(SETQ L (LENGTH L))",
             "(> L 1000)", "(SETQ L NIL)", "(LOOP (SETQ L (CONS 1 L)))", "A",
             "(PROGN (SETQ L NIL) 'FREED)", "(+ 3 4)"]
    with tempfile.TemporaryDirectory() as tmp:
        p = subprocess.run([BINARY, "--no-banner"], input=("\n".join(lines) + "\n").encode(),
                           capture_output=True, cwd=tmp, timeout=120)
        out = p.stdout.decode("latin-1").replace("\r", "")
        assert out.count("Memory Full Break") == 2, out
        results = [l for l in out.split("\n") if l and not l.startswith(("$", "GC:", "Memory", "Continue", "("))]
        assert results[-4:] == ["T", "NIL", "FREED", "7"], results
        assert p.returncode == 0, p.returncode


def main():
    names = sys.argv[2:] or [n for n in globals() if n.startswith("case_")]
    failed = 0
    for n in names:
        try:
            globals()[n]()
            print("ok  ", n)
        except Exception as e:  # noqa: BLE001
            failed += 1
            print("FAIL", n, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
