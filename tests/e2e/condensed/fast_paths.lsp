; Small-integer arithmetic, comparisons and predicates answered by the evaluator itself
; agree with the primitives applied (which never take those shortcuts), at the ends of
; the single-word range, past it, on ratios and on argument counts other than the usual.
(DEFUN BOTH (F A B) (LIST (APPLY F (LIST A B)) (EVAL (LIST F A B))))
(DEFUN ARITH (A B)
  (LIST (BOTH '+ A B) (BOTH '- A B) (BOTH '< A B) (BOTH '> A B) (BOTH '= A B)
        (LIST (SUB1 A) (APPLY 'SUB1 (LIST A))) (LIST (ADD1 A) (APPLY 'ADD1 (LIST A)))))
(ARITH 3 5)
(ARITH 5 -3)
(ARITH 0 0)
(ARITH -65535 1)
(ARITH 65535 1)
(ARITH 30001 30002)
(ARITH 1/2 1)
(ARITH 70000 -70000)
(DEFUN COUNTS (A B C)
  (LIST (+) (+ A) (+ A B C) (- A) (- A B C) (<) (< A) (< A B C) (> C B A) (= A A A)
        (NOT) (NULL A) (NOT NIL) (EQ A) (EQ) (CAR) (CDR) (ATOM) (CONSP (LIST A))))
(COUNTS 1 2 3)
; A comparison with an operand that is not a number goes to the error as before.
(DEFUN BADLESS (X) (< X 1))
(BADLESS 'A)
C
; Redefining a primitive takes effect at the next call, also from running code, and
; putting the primitive back restores it.
(SETQ OLD-LESS (GETD '<) OLD-SUB1 (GETD 'SUB1))
(DEFUN USES (X) (LIST (< X 2) (SUB1 X)))
(USES 5)
(DEFUN SWAP-IN () (PUTD '< '(LAMBDA (A B) 'NEW-LESS)) (PUTD 'SUB1 (GETD 'CAR)) (USES '(7)))
(SWAP-IN)
(USES '(8))
(LIST (PUTD '< OLD-LESS) (PUTD 'SUB1 OLD-SUB1))
(USES 5)
(MOVD 'SUB1 'DOWN)
(DEFUN DOWN-TWICE (X) (DOWN (DOWN X)))
(DOWN-TWICE 10)
; A definition replaced while it runs: the running one finishes, the next call finds
; the new one. One replaced while the operands of a call of it are evaluated is still
; the one that call runs.
(DEFUN SELF (N) (PUTD 'SELF '(LAMBDA (N) (LIST 'NEW N))) (LIST 'OLD N (SELF (ADD1 N))))
(SELF 1)
(SELF 1)
(DEFUN OUTER (N) (LIST N (INNER (PROGN (PUTD 'INNER '(LAMBDA (X) (LIST 'B X))) N))))
(DEFUN INNER (X) (LIST 'A X))
(OUTER 4)
(OUTER 5)
; Collections in the middle of a call: in an operand, in the body, between bindings.
(DEFUN THREE (X Y Z) (RECLAIM) (LIST X Y Z))
(DEFUN CALLS-THREE (N)
  (THREE (LIST N) (PROGN (RECLAIM) (LIST (ADD1 N) 70000)) (THREE N (SUB1 N) (LIST 'Q))))
(CALLS-THREE 5)
; Parameters without arguments are bound to NIL and restored afterwards, also when the
; recursion makes the stack check reorganise memory while their slots are claimed.
(SETQ P1 'OUTER1 P2 'OUTER2)
(DEFUN MISSING (N P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 P13 P14 P15 P16 P17 P18 P19 P20
                 P21 P22 P23 P24 P25 P26 P27 P28 P29 P30 P31 P32 P33 P34 P35 P36 P37 P38 P39 P40
                 P41 P42 P43 P44 P45 P46 P47 P48 P49 P50 P51 P52 P53 P54 P55 P56 P57 P58 P59 P60)
  ((= N 0) (LIST P1 P2 P60))
  (MISSING (SUB1 N) (LIST N P1)))
(MISSING 3 'GIVEN)
(LENGTH (CAR (MISSING 150)))
(LIST P1 P2)
(DEFUN DUP (X X) X)
(LIST (DUP 1 2) (DUP 1))
; THROW of operands read alone follows its function cell as well; the throw goes out
; through definitions and CATCHes of one form.
(SETQ OLD-THROW (GETD 'THROW))
(DEFUN THROWS (X) (CATCH 'TG (LIST (THROW 'TG X))))
(THROWS 1)
(PUTD 'THROW '(LAMBDA (TAG V) (LIST 'NOT-THROWN TAG V)))
(THROWS 2)
(PUTD 'THROW OLD-THROW)
(THROWS 3)
(DEFUN THROWS-FAR (N) ((EQ N 0) (THROW 'FAR (LIST N))) (CATCH 'NEAR (THROWS-FAR (SUB1 N))))
(CATCH 'FAR (THROWS-FAR 5))
(CATCH 'NEAR (THROWS-FAR 0))
; A LOOP's exit test answered in place follows its function cell from the next pass on.
(SETQ OLD-NULL (GETD 'NULL))
(DEFUN COUNTDOWN (L N)
  (LOOP ((NULL L) N) (SETQ L (CDR L) N (ADD1 N))
    (IF (EQ N 2) (PUTD 'NULL '(LAMBDA (X) (EQ (CAR X) 'STOP))))))
(COUNTDOWN '(A B C STOP D E) 0)
(PUTD 'NULL OLD-NULL)
(COUNTDOWN '(A B C STOP D E) 0)
(PUTD 'NULL OLD-NULL)
