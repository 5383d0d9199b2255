#!/usr/bin/env python3
"""Differential test of the shortcuts against the plain paths.

Generates seeded random programs that always end (every definition call spends one unit
of a global FUEL, every loop counts), runs each through the binary with the derived
execution form and the C++ macro expanders on (the default) and off (SEGLISP_DERIVED=0,
SEGLISP_NATIVE_MACROS=0), and again with random
collections (SEGLISP_GC_TORTURE=random:SEED), and compares the whole transcript with the
run that has the derived form off and no torture. The programs use definitions with
spread and nospread lambda lists, recursion, body clauses, LOOP exits, the assignment
forms, CATCH/THROW and UNWIND-PROTECT through several definitions, RETURN, integers
around the one- and two-word boundaries, the list mutators, property lists, mapping
with the mapped function replaced part-way, the library macros and user macros, a
definition replacing itself while it runs, a replaced EQUAL, errors taken by a BREAK that
prints its form and message, and free variables seen by the callees.

    fast_paths_diff.py BINARY                 # the quick fixed set (make test)
    fast_paths_diff.py BINARY --seeds 500     # a larger run: seeds 1..500
    fast_paths_diff.py BINARY --seed 1234 --show   # print one program and its runs
"""
import argparse, os, random, subprocess, sys, tempfile, difflib
from concurrent.futures import ThreadPoolExecutor

INTS = [0, 1, 2, 3, -1, -2, 7, 100, 127, 128, 255, 256, 32767, 32768, -32768, -32769, 65534,
        65535, 65536, 65537, -65535, -65536, -65537, 4294967295, 4294967296, -4294967296,
        4294967297, 18446744073709551616]
SYMS = ["'X", "'Y", "'Z", "'S1", "'S2", "NIL", "T"]
KEYS = ["'K1", "'K2", "'K3"]
TAGS = ["'T1", "'T2", "'T3"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.nfun = self.r.randint(3, 6)
        self.kinds = {}     # function index -> 'spread3' | 'spread2' | 'nospread'
        self.cur = 0
        self.loop_id = 0
        self.nmacro = 2
        # Calls of the leaf definitions (LEAVES) wrapped around expressions come from a
        # generator of their own, so that the rest of each seed's program stays as it was.
        self.lr = random.Random(seed * 1000003 + 17)

    def chance(self, p):
        return self.r.random() < p

    def pick(self, xs):
        return self.r.choice(xs)

    # The current definition's parameters: integer-valued and list-valued.
    def int_vars(self):
        k = self.kinds[self.cur]
        base = ["G1", "G2", "V", "W"]
        if k == "nospread":
            return base + ["(CAR L)"]
        return base + ["N", "A"] if k == "spread3" or k == "spread2" else base

    def list_vars(self):
        k = self.kinds[self.cur]
        if k == "nospread":
            return ["G3", "L", "(CDR L)"]
        return ["G3", "B"]

    def n_expr(self):
        return "(CAR L)" if self.kinds[self.cur] == "nospread" else "N"

    # ---- expressions -------------------------------------------------------------------
    def int_expr(self, d):
        e = self.int_expr1(d)
        if self.lr.random() < 0.08:
            other = self.lr.choice(self.int_vars() + [str(self.lr.choice(INTS[:12]))])
            form = self.lr.choice(["(LF1 %s %s)", "(LF1 %s %s)", "(CATCH 'T1 (LF1 %s %s))",
                                   "(CATCH 'T2 (LF2 %s %s))", "(LF3 %s)", "(LF4 %s %s)"])
            e = form % ((e, other) if form.count("%s") == 2 else (e,))
        return e

    def int_expr1(self, d):
        if d <= 0 or self.chance(0.3):
            if self.chance(0.03):   # a wrong-type operand
                return self.pick(["'X", "'(1)", "NIL"])
            return str(self.pick(INTS)) if self.chance(0.5) else self.pick(self.int_vars())
        c = self.r.randint(0, 17)
        if c == 0:
            return "(%s %s)" % (self.pick(["+", "-", "*"]), " ".join(self.int_expr(d - 1) for _ in range(self.r.randint(0, 4))))
        if c == 1:
            return "(+ %s %s %s)" % (self.int_expr(d - 1), self.int_expr(d - 1), self.int_expr(d - 1))
        if c == 2:
            return "(- %s %s)" % (self.int_expr(d - 1), self.int_expr(d - 1))
        if c == 3:  # a literal factor only, so that values stay of a bounded size
            return "(* %s %s)" % (self.int_expr(d - 1), self.pick(INTS[:12] + [65535, 65536]))
        if c == 4:
            return "(%s %s)" % (self.pick(["ADD1", "SUB1", "-", "ABS"]), self.int_expr(d - 1))
        if c == 5:
            return "(%s %s %s)" % (self.pick(["REM", "QUOTIENT", "MOD"]), self.int_expr(d - 1),
                                   self.pick(["3", "7", "65536", "-5", self.int_expr(0)]))
        if c == 6:
            return "(LENGTH %s)" % self.list_expr(d - 1)
        if c == 7:
            return "(IF %s %s %s)" % (self.test_expr(d - 1), self.int_expr(d - 1), self.int_expr(d - 1))
        if c == 8:
            return self.call(d - 1)
        if c == 9:
            v = self.pick(["G1", "G2"] + (["A"] if self.kinds[self.cur] != "nospread" else []))
            return "(%s %s %s)" % (self.pick(["INCQ", "DECQ"]), v, self.pick(["", "1", "3", "65536"]))
        if c == 10:
            return "(OR (GET %s %s) %s)" % (self.pick(SYMS[:5]), self.pick(KEYS), self.int_expr(d - 1))
        if c == 11:
            return "(CATCH %s %s)" % (self.pick(TAGS), self.int_expr(d - 1))
        if c == 12:
            return "(LET ((V %s) (W %s)) (SETQ G2 (+ V W)) (- V W))" % (self.int_expr(d - 1), self.int_expr(d - 1))
        if c == 13:
            return "(MAX %s %s)" % (self.int_expr(d - 1), self.int_expr(d - 1))
        if c == 14:
            return "(%s %s %s)" % (self.pick(["M1", "M2"]), self.test_expr(d - 1), self.int_expr(d - 1))
        if c == 15:
            return "(CAR %s)" % self.list_expr(d - 1)
        if c == 16:
            return "(PROG1 %s %s)" % (self.int_expr(d - 1), self.stmt(d - 1))
        return "(COND (%s %s) (%s) (T %s))" % (self.test_expr(d - 1), self.int_expr(d - 1),
                                               self.int_expr(d - 1), self.int_expr(d - 1))

    def list_expr(self, d):
        if d <= 0 or self.chance(0.3):
            if self.chance(0.5):
                return self.pick(self.list_vars())
            return "'(%s)" % " ".join(str(self.pick(INTS)) for _ in range(self.r.randint(0, 4)))
        c = self.r.randint(0, 12)
        if c == 0:
            return "(CONS %s %s)" % (self.any_expr(d - 1), self.list_expr(d - 1))
        if c == 1:
            return "(LIST %s)" % " ".join(self.any_expr(d - 1) for _ in range(self.r.randint(0, 3)))
        if c == 2:
            return "(CDR %s)" % self.list_expr(d - 1)
        if c == 3:
            return "(APPEND %s %s)" % (self.list_expr(d - 1), self.list_expr(d - 1))
        if c == 4:
            return "(REVERSE %s)" % self.list_expr(d - 1)
        if c == 5:
            return "(MEMBER %s %s)" % (self.any_expr(d - 1), self.list_expr(d - 1))
        if c == 6:
            return "(MAPCAR '%s %s)" % (self.pick(["ADD1", "LIST", "FM"] + self.callees()), self.list_expr(d - 1))
        if c == 7:
            return "(ASSOC %s '((1 . 2) (65536 . X) (X 3) (NIL)))" % self.any_expr(d - 1)
        if c == 8:
            return "(SORT (COPY-LIST %s) '<)" % self.list_expr(d - 1)
        if c == 9:
            self.loop_id += 1
            return "(LET ((R NIL)) (DOLIST (E %s R) (PUSH (LIST E %s) R)))" % (self.list_expr(d - 1), self.int_expr(d - 1))
        if c == 10:
            return "(DO ((I 0 (ADD1 I)) (R NIL (CONS I R))) ((= I %d) R) %s)" % (self.r.randint(0, 3), self.stmt(d - 1))
        if c == 11:
            return "(OR (GET %s %s) %s)" % (self.pick(SYMS[:5]), self.pick(KEYS), self.list_expr(d - 1))
        return "(CATCH %s %s)" % (self.pick(TAGS), self.list_expr(d - 1))

    def any_expr(self, d):
        c = self.r.randint(0, 9)
        if c < 4:
            return self.int_expr(d)
        if c < 7:
            return self.list_expr(d)
        if c < 9:
            return self.pick(SYMS)
        return self.test_expr(d)

    def test_expr(self, d):
        if d <= 0:
            return "(%s %s %s)" % (self.pick(["<", ">", "=", "EQ", "EQUAL"]), self.int_expr(0), self.int_expr(0))
        c = self.r.randint(0, 8)
        if c == 0:
            return "(NOT %s)" % self.test_expr(d - 1)
        if c == 1:
            return "(AND %s %s)" % (self.test_expr(d - 1), self.any_expr(d - 1))
        if c == 2:
            return "(OR %s %s)" % (self.test_expr(d - 1), self.test_expr(d - 1))
        if c == 3:
            return "(%s %s)" % (self.pick(["ATOM", "NULL", "CONSP", "NUMBERP", "ZEROP", "MINUSP", "PLUSP", "EVENP"]), self.any_expr(d - 1))
        if c == 4:
            return "(EQUAL %s %s)" % (self.any_expr(d - 1), self.any_expr(d - 1))
        if c == 5:
            return "(%s %s)" % (self.pick(["<", ">", "=", "/="]), " ".join(self.int_expr(d - 1) for _ in range(self.r.randint(1, 3))))
        return "(%s %s %s)" % (self.pick(["<", ">", "=", "<=", ">=", "EQL"]), self.int_expr(d - 1), self.int_expr(d - 1))

    def callees(self):
        return ["F%d" % j for j in range(self.cur, self.nfun)]

    def call(self, d):
        f = self.pick(self.callees() + ["F%d" % self.cur])
        j = int(f[1:])
        n = "(SUB1 %s)" % self.n_expr() if self.chance(0.7) else self.int_expr(0)
        k = self.kinds[j]
        if k == "spread3":
            args = [n, self.int_expr(d), "(TRIM %s)" % self.list_expr(d)]
        elif k == "spread2":
            args = [n, self.int_expr(d)]
        else:
            args = [n] + ["(TRIM %s)" % self.any_expr(d) for _ in range(self.r.randint(0, 3))]
        if self.chance(0.1):   # too few or too many arguments
            args = args[:-1] if self.chance(0.5) else args + ["'EXTRA"]
        if self.chance(0.05):
            f = "UNDEFINED-%d" % self.r.randint(1, 3)
        return "(%s %s)" % (f, " ".join(args))

    # ---- statements (forms run for their effect) ---------------------------------------
    def stmt(self, d):
        c = self.r.randint(0, 26)
        iv = ["G1", "G2"]
        if c == 0:
            return "(SETQ %s %s)" % (self.pick(iv), self.int_expr(d))
        if c == 1:
            return "(PSETQ G1 %s G2 %s)" % (self.int_expr(d), self.pick(["G1", "G2", self.int_expr(d)]))
        if c == 2:
            return "(PUSH (TRIM %s) G3)" % self.any_expr(d)
        if c == 3:
            return "(POP G3)"
        if c == 4:
            return "(PUT %s %s %s)" % (self.pick(SYMS[:5]), self.pick(KEYS), "(TRIM %s)" % self.any_expr(d))
        if c == 5:
            return "(PRINT (LIST 'P%d %s))" % (self.r.randint(0, 99), self.any_expr(d))
        if c == 6:
            return "(THROW %s %s)" % (self.pick(TAGS), self.any_expr(d))
        if c == 7:
            return "(UNWIND-PROTECT %s (PRINT (LIST 'U%d G1)) %s)" % (self.stmt(d - 1) if d > 0 else self.int_expr(0),
                                                                   self.r.randint(0, 99), self.stmt(d - 1) if d > 0 else "(SETQ G2 1)")
        if c == 8:
            self.loop_id += 1
            k = "K%d" % self.loop_id
            body = " ".join(self.stmt(d - 1) for _ in range(self.r.randint(1, 2))) if d > 0 else "(INCQ G2)"
            exitc = "((= (INCQ %s) %d) %s)" % (k, self.r.randint(1, 4), self.int_expr(0))
            if self.chance(0.5):
                return "((LAMBDA (%s) (LOOP %s %s (%s))) 0)" % (k, exitc, body, self.test_expr(0))
            return "(LET ((%s 0)) (LOOP %s %s))" % (k, body, exitc)
        if c == 9:
            return "(IF (CONSP G3) (RPLACA G3 (TRIM %s)))" % self.int_expr(d)
        if c == 10:
            return "(IF (CONSP G3) (RPLACD G3 (LIST (TRIM %s))))" % self.int_expr(d)
        if c == 11:
            return "(SETF (GET %s %s) %s)" % (self.pick(SYMS[:5]), self.pick(KEYS), self.any_expr(d))
        if c == 12:
            return "(INCF %s %s)" % (self.pick(iv), self.int_expr(0))
        if c == 13:
            return "(IF (CONSP G3) (SETF (CAR G3) (TRIM %s)))" % self.any_expr(d)
        if c == 14:
            return "(PROGN (RECLAIM) %s)" % self.any_expr(d)
        if c == 15:
            return "(CATCH %s %s %s)" % (self.pick(TAGS), self.stmt(d - 1) if d > 0 else "(INCQ G1)", self.any_expr(d))
        if c == 16:
            return "(SETQ G3 (TRIM %s))" % self.list_expr(d)
        if c == 17:
            return "(IF %s (RETURN %s))" % (self.test_expr(d), self.any_expr(d))
        if c == 18:
            return "(DOLIST (E %s) %s)" % (self.list_expr(d), self.stmt(d - 1) if d > 0 else "(INCQ G1)")
        if c == 19:
            return "(SWAP G1 G2)"
        if c == 20:
            return "(REMPROP %s %s)" % (self.pick(SYMS[:5]), self.pick(KEYS))
        if c == 21 and self.kinds[self.cur] != "nospread":
            # an assignment to a parameter, undone when the call returns
            return "(%s)" % self.pick(["SETQ A %s" % self.int_expr(d), "INCQ A", "PSETQ A %s N A" % self.int_expr(d)])
        if c == 22:
            return "(SETQ V %s)" % self.int_expr(d)
        if c == 25:
            # a primitive with an inline answer given another's definition for a call
            self.loop_id += 1
            f, g = self.pick([("<", ">"), ("CAR", "CDR"), ("EQ", "EQUAL"), ("NULL", "ATOM")])
            saved = "SAVED-%d" % self.loop_id
            return "(PROGN (MOVD '%s '%s) (MOVD '%s '%s) (UNWIND-PROTECT %s (MOVD '%s '%s)))" % (
                f, saved, g, f, self.call(d), saved, f)
        if c == 24:
            # one definition copied over another, maybe one that is running, and the
            # code space collected
            return "(PROGN (PUTD '%s (GETD '%s)) (RECLAIM) %s)" % (
                self.pick(self.callees()), "F%d" % self.r.randint(0, self.nfun - 1), self.int_expr(0))
        if c == 23:
            f = self.pick(self.callees())
            return "(%s '%s %s)" % (self.pick(["APPLY", "FUNCALL"]), f,
                                     "(LIST 1 2 3)" if f != "" else "")
        return self.call(d)

    def body(self, i, name, params):
        self.cur = i
        forms = ["((< (DECQ FUEL) 0) (PRINT (LIST 'DRY '%s)) 'DRY)" % name,
                 "((< %s 1) %s)" % (self.n_expr(), self.any_expr(2))]
        if self.chance(0.3):   # this definition replaces itself while it runs
            new = "(LAMBDA %s ((< (DECQ FUEL) 0) 'DRY) (PRINT (LIST 'NEW-%s %s)) %s)" % (
                params, name, self.n_expr(), self.int_expr(1))
            if self.chance(0.5):
                replace = "(PUTD '%s '%s)" % (name, new)
            else:
                replace = "(DEFUN %s %s)" % (name, new[len("(LAMBDA "):-1])
            if self.chance(0.3):
                replace = "(PROGN %s (RECLAIM) NIL)" % replace
            if self.chance(0.4):   # the body goes on after the replacement
                forms.append("(IF (= %s %d) %s)" % (self.n_expr(), self.r.randint(1, 4), replace))
            else:
                forms.append("((= %s %d) %s %s)" % (self.n_expr(), self.r.randint(1, 4), replace,
                                                    self.call(1) if self.chance(0.5) else self.int_expr(1)))
        for _ in range(self.r.randint(1, 4)):
            c = self.r.randint(0, 3)
            if c == 0:
                forms.append("(%s %s %s)" % (self.test_expr(1), self.stmt(1), self.any_expr(2)))
            elif c == 1:
                forms.append(self.stmt(2))
            else:
                forms.append(self.any_expr(3))
        return " ".join(forms)

    def program(self):
        kinds = ["spread3", "spread2", "nospread"]
        for i in range(self.nfun):
            self.kinds[i] = self.pick(kinds)
        out = []
        if self.chance(0.5):
            out.append("(DEFUN BREAK (FORM MSG) (PRINT (LIST 'BRK MSG FORM)) (THROW 'ERR MSG))")
        else:   # BREAK's value is the value of the call in error
            out.append("(DEFUN BREAK (FORM MSG) (PRINT (LIST 'BRK MSG FORM)) ((< (DECQ FUEL) 0) (THROW 'ERR MSG)) 0)")
        out.append("(SETQ G1 %s G2 %s G3 '(1 2 3) FUEL 0 V 5 W -65536 B '(B))" % (self.pick(INTS), self.pick(INTS)))
        # TRIM copies at most a dozen conses: lists that pass between calls stay small
        # and free of cycles, so that no transcript grows without bound.
        out.append("(DEFUN TRIM (X) (SETQ TRIMN 12) (TRIM1 X))")
        out.append("(DEFUN TRIM1 (X) ((ATOM X) X) ((< (DECQ TRIMN) 0) NIL) (CONS (TRIM1 (CAR X)) (TRIM1 (CDR X))))")
        out.append("(DEFMACRO M1 (A B) (LIST 'IF A B (LIST '- B)))")
        out.append("(DEFMACRO M2 (A . B) (LIST 'COND (LIST A (CAR B)) (LIST 'T 7)))")
        out.append("(DEFMACRO SWAP (A B) (LIST 'PSETQ A B B A))")
        out.append("(DEFUN FM (X) (PUTD 'FM '(LAMBDA (X) (LIST 'SECOND X))) (LIST 'FIRST X))")
        out.extend(LEAVES)
        for i in reversed(range(self.nfun)):
            name = "F%d" % i
            k = self.kinds[i]
            params = {"spread3": "(N A B)", "spread2": "(N A)", "nospread": "L"}[k]
            out.append("(DEFUN %s %s %s)" % (name, params, self.body(i, name, params)))
        for t in range(self.r.randint(3, 6)):
            self.cur = 0
            if self.chance(0.2):
                out.append(self.pick([
                    "(DEFMACRO M1 (A B) (LIST 'IF A (LIST '+ B 1) B))",
                    "(DEFMACRO M2 (A . B) (LIST 'IF A 5 (CAR B)))",
                    "(DEFUN FM (X) (PUTD 'FM '(LAMBDA (X) (LIST 'SECOND X))) (LIST 'FIRST X))",
                    "(PROGN (IF (NOT (GETD 'OLD-EQUAL)) (MOVD 'EQUAL 'OLD-EQUAL)) (PUTD 'EQUAL '(LAMBDA (X Y) (PRINT (LIST 'EQUAL? X Y)) (OLD-EQUAL X Y))))",
                    "(IF (GETD 'OLD-EQUAL) (MOVD 'OLD-EQUAL 'EQUAL))",
                    "(MOVD 'F%d 'F%d)" % (self.r.randint(1, self.nfun - 1), self.r.randint(1, self.nfun - 1)),
                ]))
            k = self.kinds[0]
            n = self.r.randint(1, 5)
            if k == "spread3":
                args = "%d %s %s" % (n, self.pick(INTS), self.pick(["'(1 2)", "NIL", "'(65536 X)"]))
            elif k == "spread2":
                args = "%d %s" % (n, self.pick(INTS))
            else:
                args = "%d %s" % (n, " ".join(str(self.pick(INTS)) for _ in range(self.r.randint(0, 2))))
            if self.lr.random() < 0.2:
                out.append(self.lr.choice(LEAVES_REPLACED))
            out.append("(LIST (CATCH NIL (SETQ FUEL %d) (F0 %s)) *THROW-TAG*)" % (self.r.randint(5, 60), args))
            out.append("(LIST G1 G2 G3 (MAPCAR '(LAMBDA (S) (LIST (GET S 'K1) (GET S 'K2) (GET S 'K3))) '(X Y Z S1 S2)))")
            out.append("(SETQ *THROW-TAG* NIL)")
        out.append("(GETD 'F0)")
        return "\n".join(out) + "\n"


# Definitions whose first clauses decide most calls from the arguments (a value, a
# pure call, a throw), with a self call after them, and one with a parameter named
# twice; and replacements of them between runs.
LEAVES = [
    "(DEFUN LF1 (X Y) ((NOT (< X Y)) Y) ((EQ X 0) 7) ((< (ADD1 X) (SUB1 Y)) (+ X Y)) ((= X 1) (THROW 'T1 X)) X)",
    "(DEFUN LF2 (X Y) ((NULL X) (THROW 'T2 Y)) ((ATOM X) (THROW 'T2 X)) (CAR X))",
    "(DEFUN LF3 (X) ((EQ X 0) 0) ((< X 0) (- 0 X)) ((< X 100) X) (LF3 (QUOTIENT X 100)))",
    "(DEFUN LF4 (X X) ((< X 5) X) 9)",
]
LEAVES_REPLACED = [
    "(DEFUN LF1 (X Y) ((< X Y) X) Y)",
    "(DEFUN LF1 (X Y) (PRINT (LIST 'LF1 X Y)) X)",
    "(DEFUN LF2 (X Y) ((EQ X Y) (THROW 'T1 X)) 5)",
    LEAVES[0],
    LEAVES[1],
]


# A run of the whole suite under collection torture keeps its setting for every run here,
# in place of the seeded random collections.
OUTER_TORTURE = os.environ.get("SEGLISP_GC_TORTURE")


# The switches that turn the shortcuts off: the derived execution form of definitions and
# the C++ expanders of the library macros.
PLAIN = {"SEGLISP_DERIVED": "0", "SEGLISP_NATIVE_MACROS": "0"}


def run(binary, text, env_extra):
    env = dict(os.environ)
    for k in PLAIN:
        env.pop(k, None)
    env.update(env_extra)
    if OUTER_TORTURE:
        env["SEGLISP_GC_TORTURE"] = OUTER_TORTURE
    with tempfile.TemporaryDirectory() as tmp:
        try:
            p = subprocess.run([binary, "--no-banner"], input=text.encode("latin-1"),
                               capture_output=True, cwd=tmp, env=env, timeout=600 if OUTER_TORTURE else 60)
        except subprocess.TimeoutExpired:
            return "<timed out>"
    out = p.stdout.decode("latin-1")
    if p.returncode != 0:
        out += "\n<exit status %d>" % p.returncode
    if p.stderr:
        out += "\n<stderr>\n" + p.stderr.decode("latin-1")
    return out


def configurations(seed):
    if OUTER_TORTURE:
        return [("fast", {})]
    return [("fast", {}),
            ("fast+torture", {"SEGLISP_GC_TORTURE": "random:%d" % seed}),
            ("plain+torture", dict(PLAIN, SEGLISP_GC_TORTURE="random:%d" % seed))]


# The same program with the collection statistics on: every "GC:" line (the free and
# total room of each space before and after each collection) must match the plain run's
# under the same collection setting, so a shortcut that allocates other objects than the
# plain path (or leaves other stack depths) shows even where the values agree.
GCSTAT = "(SETQ *GCSTAT* T)\n"


def gcstat_pairs(seed):
    if OUTER_TORTURE:
        return [("fast+gcstat", {}, PLAIN)]
    torture = {"SEGLISP_GC_TORTURE": "random:%d" % seed}
    return [("fast+gcstat", {}, PLAIN),
            ("fast+torture+gcstat", torture, dict(PLAIN, **torture))]


def check(binary, seed):
    text = Gen(seed).program()
    ref = run(binary, text, PLAIN)
    bad = []
    if "<timed out>" in ref or "<exit status" in ref or "<stderr>" in ref:
        bad.append(("plain", ref))
    for name, env in configurations(seed):
        out = run(binary, text, env)
        if out != ref:
            bad.append((name, out))
    for name, env, plain in gcstat_pairs(seed):
        gc_ref = run(binary, GCSTAT + text, plain)
        out = run(binary, GCSTAT + text, env)
        if out != gc_ref:
            bad.append((name, out, gc_ref))
    return seed, text, ref, bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seeds", type=int, default=40, help="run seeds 1..N")
    ap.add_argument("--first", type=int, default=1)
    ap.add_argument("--seed", type=int, help="run this seed only")
    ap.add_argument("--show", action="store_true", help="print the program and its reference run")
    ap.add_argument("--jobs", type=int, default=4)
    a = ap.parse_args()
    a.binary = os.path.abspath(a.binary)
    seeds = [a.seed] if a.seed is not None else range(a.first, a.first + a.seeds)
    failures = 0
    with ThreadPoolExecutor(a.jobs) as ex:
        for seed, text, ref, bad in ex.map(lambda s: check(a.binary, s), seeds):
            if a.show:
                print(text)
                print(ref)
            for name, out, *plain in bad:
                failures += 1
                print("seed %d: %s differs from the plain run" % (seed, name))
                if name == "plain":
                    print(out[-2000:])
                    continue
                for line in list(difflib.unified_diff(
                        (plain[0] if plain else ref).splitlines(True), out.splitlines(True), "plain", name))[:30]:
                    print(line.rstrip("\n")[:300])
    print("%d programs, %d differences" % (len(seeds), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
