#!/usr/bin/env python3
"""The depths the derived execution form reaches: recursions through calls whose tests,
operands and assigned values it answers from reads alone (skipping the pushes the
condensed evaluator makes for them), and through calls it answers from their arguments
without binding, run until memory is full, and the depth reached, the values and the
transcript must be those of the condensed evaluator (SEGLISP_DERIVED=0), plain, with a
collection at every allocation and with random collections. So must the poll byte (the
countdown to the next poll point, DSMEMORY 188) after calls answered without running
them one by one (leaves, and definitions going on into themselves from their leaves).

    derived_depths.py BINARY
"""
import os, subprocess, sys

DEFINITIONS = r"""
(DEFUN DIVE (N) (SETQ REACHED N) ((NOT (< N 1000000)) N) (ADD1 (DIVE (ADD1 N))))
(DEFUN DIVE2 (N M) (SETQ REACHED N) ((NOT (< N M)) N) (LIST (DIVE2 (ADD1 N) (SUB1 (ADD1 M)))))
(DEFUN DIVE3 (N M) (SETQ REACHED N) ((NOT (< N M)) (THROW 'UP N)) (CATCH 'UP (DIVE3 (ADD1 N) M)))
(DEFUN DIVE4 (N) (SETQ REACHED N) ((EQ N 100000) N) (CONS (ADD1 N) (DIVE4 (ADD1 N))))
(DEFUN DIVE5 (N M) (SETQ REACHED N M 2) ((NOT (< N 1000000)) N)
  (LOOP ((EQ M 0)) (SETQ M (SUB1 M) J (CADR J) N (ADD1 N)) (RPLACA J M)) (ADD1 (DIVE5 (SUB1 N) M)))
(PROGN (SETQ J (LIST 1 2)) (RPLACD (CDR J) J) 'CIRCULAR)
(DEFUN LEAF1 (A B) ((NOT (< A B)) (THROW 'LF A)) ((EQ (ADD1 A) (SUB1 B)) 'Q) ((< A 3) (ADD1 A)) B)
(DEFUN LEAF2 (A B) ((< A B) A) (LIST A))
(DEFUN LEAF3 (X) ((NULL (CDR X)) (CAR X)) (LEAF3 (CDR X)))
(DEFUN DIVE6 (N M) (SETQ REACHED N)
  (LIST (LEAF1 N M) (LEAF2 (CAR (LIST N)) 0) (CATCH 'LF (LEAF1 M N)) (LEAF3 '(1 2 3 4 5 6 7 8 9)) (DIVE6 (ADD1 N) M)))
(DIVE3 0 50)
(DIVE6 0 5)
"""
# Each dive starts with k more argument slots in use (the operands of LIST before it), so
# that over the k the stack runs out at every position of a call.
# Tortured, the first position only.
def program(positions):
    return DEFINITIONS + "".join(
        "(PROGN (LIST %s(CATCH \"Memory Full\" %s)) REACHED)\n" % ("'A " * k, dive)
        for dive in ("(DIVE 0)", "(DIVE2 0 1000000)", "(DIVE3 0 1000000)", "(DIVE4 0)", "(DIVE5 0 0)",
                     "(DIVE6 0 30000)")
        for k in range(positions))

# Calls answered at once, and the poll byte each leaves.
POLLS = r"""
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


def run(binary, text, env_extra):
    env = dict(os.environ)
    for k in ("SEGLISP_DERIVED", "SEGLISP_GC_TORTURE"):
        env.pop(k, None)
    env.update(env_extra)
    p = subprocess.run([binary, "--no-banner"], input=text.encode(), capture_output=True,
                       env=env, timeout=600)
    return p.stdout.decode("latin-1") + "\n<status %d>\n" % p.returncode + p.stderr.decode("latin-1")


def main():
    binary = os.path.abspath(sys.argv[1])
    failures = 0
    for torture in (None, "1", "random:7"):
        extra = {"SEGLISP_GC_TORTURE": torture} if torture else {}
        text = program(1 if torture else 12)
        ref = run(binary, text, dict(extra, SEGLISP_DERIVED="0"))
        out = run(binary, text, extra)
        if "Memory Full" not in ref or out != ref:
            failures += 1
            print("torture %s: the derived run differs from the condensed one" % torture)
            print(ref[-1500:])
            print(out[-1500:])
        ref = run(binary, POLLS, dict(extra, SEGLISP_DERIVED="0"))
        out = run(binary, POLLS, extra)
        if out != ref:
            failures += 1
            print("torture %s: the poll byte differs from the condensed run's" % torture)
            print(ref[-1500:])
            print(out[-1500:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
