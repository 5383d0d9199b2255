; GETD, PUTD, MOVD and REMD
(LIST (INTEGERP (GETD 'CAR)) (ODDP (GETD 'CAR)) (GETD 'IF) (GETD 'IF T) (GETD 'CAR T) (GETD 'NOSUCH) (GETD 5))
(PUTD 'F (GETD 'CAR))
(F '(1 2))
(MOVD 'IF 'MYIF)
(LIST (MYIF T 1 2) (MYIF NIL 1 2) (GETD 'MYIF T))
(DEFUN F (X) (LIST X X))
(LIST (PUTD 'F NIL) (PUTD 'F 'CAR) (PUTD 5 '(LAMBDA NIL 1)) (PUTD 'F '(NOT A LAMBDA)) (PUTD 'F 70000))
(F 1)
(LIST (MOVD 'F 5) (REMD 5) (REMD 'NOSUCH))
(REMD 'F)
(GETD 'F)
(F 1)
C
(DEFUN F (NLAMBDA (X) X))
(LIST (GETD 'F T) (F (CAR X)) (APPLY 'F '((CAR X))))
(DEFUN G () (F (CAR X)))
(G)
(DEFMACRO M (A . B) (LIST 'CONS A (CAR B)))
(EQUAL (GETD 'M) '(MACRO BODY ((LAMBDA (A B) (LIST 'CONS A (CAR B))) (CAR (CDR BODY)) (CDR (CDR BODY)))))
(GETD 'M T)
(DEFUN USES-M (X) (M X 'TAIL))
(USES-M 1)
(DEFMACRO M (A . B) (LIST 'LIST A (CAR B)))
(USES-M 1)
(APPLY 'M '(X 3))
; A quoted list is kept alive through collections by the code that quotes it.
(DEFUN KEEP () '(KEPT (DATA)))
(PROGN (RECLAIM) (RECLAIM) (KEEP))
; Inline lambda expressions, and ones that are not LAMBDA
(DEFUN SQ (X) (CAR (LIST ((LAMBDA (Y) (* Y Y)) X))))
(SQ 3)
(DEFUN BAD () (CAR ((NLAMBDA (X) X) 3)))
(BAD)
C
; Variable operands that are not symbols
(DEFUN BADSET () (LIST (SETQ (CAR X) 1) (INCQ 5) (PUSH 1 (Y))))
(BADSET)
C
C
C
; RETURN leaves the definition that runs it, and only that one
(DEFUN INNER (N) (LOOP (IF (EQ N 3) (RETURN (LIST 'INNER N))) (INCQ N)) 'NOT-REACHED)
(DEFUN OUTER () (LIST (INNER 0) 'OUTER-GOES-ON))
(OUTER)
; Definitions that redefine others while they run, and themselves
(DEFUN SELF () (DEFUN SELF () 'NEW) 'OLD)
(LIST (SELF) (SELF) (SELF))
(DEFUN A1 () 1)
(DEFUN B1 () 2)
(DEFUN C1 (N) (DEFUN A1 () 'A-NEW) (DEFUN B1 (M) (LIST M 'B)) (LIST (A1) (B1 N) (IF (EQ N 0) 'END (C1 (- N 1)))))
(C1 3)
(LIST (A1) (B1 1) (EQUAL (GETD 'C1) '(LAMBDA (N) (DEFUN A1 () 'A-NEW) (DEFUN B1 (M) (LIST M 'B)) (LIST (A1) (B1 N) (IF (EQ N 0) 'END (C1 (- N 1)))))))
; Replaced definitions are reclaimed: 3000 of them would not fit in the code space.
(DEFUN REDEF-MANY (N) (LOOP ((EQ N 0) (F2 1)) (DEFUN F2 (X) (LIST X 'A 'B 'C 'D 'E)) (DECQ N)))
(REDEF-MANY 3000)
; Deep recursion ends normally or with Memory Full, never with a crash
(DEFUN DEEP (N) (IF (EQ N 0) 0 (+ 1 (DEEP (- N 1)))))
(DEEP 1000)
(CATCH '|Memory Full| (DEEP 100000))
*THROW-TAG*
(DEEP 2000)
