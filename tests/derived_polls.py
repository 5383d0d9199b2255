#!/usr/bin/env python3
"""The poll byte (the countdown to the next poll point, DSMEMORY 188) after calls the
derived execution form answers without running them one by one (leaves, and definitions
going on into themselves from their leaves) must be where the condensed evaluator
(SEGLISP_DERIVED=0) leaves it, plain, with a collection at every allocation and with
random collections; so must the values and the rest of the transcript.

    derived_polls.py BINARY
"""
import os, subprocess, sys

PROGRAM = r"""
(DEFUN SHORTERP (X Y) ((NULL Y) NIL) ((NULL X) T) (SHORTERP (CDR X) (CDR Y)))
(DEFUN LISTN (N) ((= N 0) NIL) (CONS N (LISTN (SUB1 N))))
(DEFUN LASTOF (X) ((NULL (CDR X)) (CAR X)) ((EQ (CAR X) 'UP) (THROW 'UP (CDR X))) (LASTOF (CDR X)))
(DEFUN LEAF (A B) ((NOT (< A B)) B) A)
(DEFUN COUNTDOWNS (N L M R)
  (LOOP ((= N 0) R)
    (SETQ R (CONS (LIST (SHORTERP L M) (DSMEMORY 188) (LASTOF M) (DSMEMORY 188)
                        (CATCH 'UP (LASTOF (CONS 'UP M))) (LEAF N 5) (DSMEMORY 188)) R))
    (SETQ N (SUB1 N))))
(COUNTDOWNS 9 (LISTN 7) (LISTN 9) NIL)
(COUNTDOWNS 9 (LISTN 40) (LISTN 30) NIL)
(COUNTDOWNS 3 (LISTN 99) (LISTN 101) NIL)
(COUNTDOWNS 3 (LISTN 300) (LISTN 301) NIL)
"""


def run(binary, env_extra):
    env = dict(os.environ)
    for k in ("SEGLISP_DERIVED", "SEGLISP_GC_TORTURE"):
        env.pop(k, None)
    env.update(env_extra)
    p = subprocess.run([binary, "--no-banner"], input=PROGRAM.encode(), capture_output=True,
                       env=env, timeout=600)
    return p.stdout.decode("latin-1") + "\n<status %d>\n" % p.returncode + p.stderr.decode("latin-1")


def main():
    binary = os.path.abspath(sys.argv[1])
    failures = 0
    for torture in (None, "1", "random:7"):
        extra = {"SEGLISP_GC_TORTURE": torture} if torture else {}
        ref = run(binary, dict(extra, SEGLISP_DERIVED="0"))
        out = run(binary, extra)
        if out != ref:
            failures += 1
            print("torture %s: the derived run differs from the condensed one" % torture)
            print(ref[-1500:])
            print(out[-1500:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
