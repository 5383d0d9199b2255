#!/usr/bin/env python3
"""The command line: options, the files named, script and batch modes. Each case runs the
binary in a fresh directory holding the case's files and checks the exit status, what
standard output must hold (and must not) and standard error exactly.
Usage: command_line.py BINARY"""
import os, re, subprocess, sys, tempfile

BINARY = os.path.abspath(sys.argv[1])

FILES = {
    "A.LSP": "(PRINT 'FROM-A)\n",
    "B.LSP": "(PRINT 'FROM-B)\n",
    "OK.LSP": "(PRINT 'HELLO)\n(SYSTEM 7)\n",
    "BAD.LSP": "(PRINT 'BEFORE)\n(FOO 1 2)\n(PRINT 'AFTER)\n",
    "READS.LSP": "(PRINT (LIST 'GOT (READ)))\n",
    "WRITES.LSP": "(OPEN-OUTPUT-FILE 'OUT.TXT)\n(PRINT 'SAVED)\n(CAR (CDR 'X (UNDEF)))\n",
}

# The least size is what the initial image needs (the streams test checks that it starts).
MEMORY_RANGE = re.compile(r"seglisp: --memory takes a size in kilobytes from (1[0-9][0-9]|[2-9][0-9]) to 1024\n")

# (name, args, stdin, stdout must contain, stdout must not contain, stderr, exit status)
CASES = [
    ("every file named is loaded in order", ["--no-banner", "A", "B"], "", ["FROM-A\nFROM-B\n"],
     [], "", 0),
    ("a missing file is reported and the rest loaded", ["--no-banner", "NOSUCH", "B"], "",
     ["File not found\a", "FROM-B"], [], "", 0),
    ("-h prints the usage", ["-h"], "", ["usage: seglisp", "--script FILE"], [], "", 0),
    ("-V prints the version", ["-V"], "", ["Segment Lisp"], [], "", 0),
    ("a bad --memory says the range", ["--memory", "5"], "", [], [],
     MEMORY_RANGE, 2),
    ("a missing --memory value says the range", ["--memory"], "", [], [],
     MEMORY_RANGE, 2),
    ("a bad --machine says the range", ["--machine", "x"], "", [], [],
     "seglisp: --machine takes a machine type from 1 to 10, or ask\n", 2),
    ("a script runs and ends with its SYSTEM code", ["--script", "OK.LSP"], "", ["HELLO\n"],
     ["$ ", "Segment Lisp"], "", 7),
    ("a script reads standard input", ["--script", "READS"], "INPUT-WORD\n", ["(GOT INPUT-WORD)"],
     [], "", 0),
    ("an error ends a script with status 1", ["--script", "BAD"], "C\n", ["BEFORE"],
     ["AFTER", "Continue,"], "Undefined Function Break: (FOO 1 2)\n", 1),
    ("an error in batch mode reads no keys", ["--batch", "--no-banner"],
     "(PRINT 'ONE)\n(UNDEF 2)\nC\n(PRINT 'TWO)\n", ["ONE"], ["TWO", "Continue,"],
     "Undefined Function Break: (UNDEF 2)\n", 1),
    ("a script that is missing", ["--script", "NOSUCH"], "", [], [], "File not found: NOSUCH\n", 1),
    ("batch mode closes the files as SYSTEM does", ["--script", "WRITES"], "", [], [],
     "Undefined Function Break: (UNDEF)\n", 1),
    # The shell's prompt after the system's output starts on its own line.
    ("piped input ends with a new line", ["--no-banner"], "'X", ["\n$ 'X\nX\n\n$ \n"], [], "", 0),
]


def run(case):
    name, args, stdin, want, unwanted, err, status = case
    with tempfile.TemporaryDirectory() as tmp:
        for f, text in FILES.items():
            open(os.path.join(tmp, f), "w").write(text)
        r = subprocess.run([BINARY] + args, input=stdin.encode(), capture_output=True, cwd=tmp,
                           timeout=60)
        out, errout = r.stdout.decode("latin-1"), r.stderr.decode("latin-1")
        problems = []
        if r.returncode != status:
            problems.append("exit status %d, expected %d" % (r.returncode, status))
        problems += ["output lacks %r" % w for w in want if w not in out]
        problems += ["output has %r" % u for u in unwanted if u in out]
        if (errout != err) if isinstance(err, str) else not err.fullmatch(errout):
            problems.append("standard error %r, expected %r" % (errout, err))
        if name.startswith("batch mode closes"):
            saved = os.path.join(tmp, "OUT.TXT")
            if not os.path.exists(saved) or open(saved).read() != "SAVED\n":
                problems.append("OUT.TXT not written: %s" % os.listdir(tmp))
        if out.endswith("$ "):
            problems.append("output ends without a new line")
        return problems, out


def main():
    failed = 0
    for case in CASES:
        problems, out = run(case)
        if problems:
            failed += 1
            print("FAIL", case[0], problems, "\n" + out[-600:])
        else:
            print("ok  ", case[0])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
