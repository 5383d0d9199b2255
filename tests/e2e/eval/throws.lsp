; Throws leave every form they pass at once: no later operand, assignment, call or
; output happens, bindings come back innermost first and cleanup forms run on the way.
; BOTH runs a body as a lambda expression (the list evaluator) and as a condensed
; definition, each inside (CATCH 'TG ..), and prints the value with the NOTE log.
(DEFUN NOTE (X) (PUSH X LOG) X)
(DEFUN BOTH (%B)
  (SETQ LOG NIL A 'A0 N 0)
  (SETQ V0 (CATCH 'TG (EVAL (LIST (CONS 'LAMBDA (CONS NIL %B))))))
  (SETQ L0 (LIST LOG A N))
  (SETQ LOG NIL A 'A0 N 0)
  (PUTD 'CASE-FN (CONS 'LAMBDA (CONS NIL %B)))
  (SETQ V1 (CATCH 'TG (CASE-FN)))
  (IF (AND (EQUAL V0 V1) (EQUAL L0 (LIST LOG A N)))
      (CONS V0 L0)
      (LIST 'DIFFER V0 L0 V1 (LIST LOG A N))))
(DEFUN STOP-AT-2 (X) (NOTE X) (IF (EQ X 2) (THROW 'TG 'STOPPED) X))
(DEFMACRO TM (X) (THROW 'TG (LIST 'EXPANDING X)))
; Forms left at once
(BOTH '((NOTE 1) (SETQ A (THROW 'TG 'T1)) (NOTE 2)))
(BOTH '((LIST (NOTE 1) (THROW 'TG 'T2) (NOTE 2))))
(BOTH '((PSETQ N (NOTE 1) A (THROW 'TG 'T3))))
(BOTH '((IF (THROW 'TG 'T4) (NOTE 1) (NOTE 2))))
(BOTH '((AND (NOTE 1) (THROW 'TG 'T5) (NOTE 2))))
(BOTH '((OR NIL (THROW 'TG 'T6) (NOTE 2))))
(BOTH '((COND ((THROW 'TG 'T7) (NOTE 1)) (T (NOTE 2)))))
(BOTH '(((THROW 'TG 'T8) (NOTE 1)) (NOTE 2)))
(BOTH '((PUSH (THROW 'TG 'T9) A)))
(BOTH '((INCQ N (THROW 'TG 'T10))))
(BOTH '((PROG1 (THROW 'TG 'T11) (NOTE 1))))
(BOTH '((LOOP (NOTE (INCQ N)) ((EQ N 3) (THROW 'TG 'T12)))))
(BOTH '((PRINT (THROW 'TG 'T13))))
(BOTH '((TM 1) (NOTE 1)))
; CATCH and UNWIND-PROTECT
(BOTH '((CONS (NOTE 1) (CATCH 'OTHER (THROW 'TG 'PASSED)))))
(BOTH '((CATCH 'TG (NOTE 1) (THROW 'TG 'INNER) (NOTE 2)) (NOTE 3) (THROW 'TG 'OUTER)))
(BOTH '((UNWIND-PROTECT (PROGN (NOTE 1) (THROW 'TG 'U1) (NOTE 2)) (NOTE 'CLEAN))))
(BOTH '((UNWIND-PROTECT (UNWIND-PROTECT (THROW 'TG 'U2) (NOTE 'INNER)) (NOTE 'OUTER))))
(BOTH '((UNWIND-PROTECT (THROW 'OTHER 1) (NOTE 'CLEAN) (THROW 'TG 'CLEANUP-WINS))))
(BOTH '((UNWIND-PROTECT (NOTE 1) (NOTE 2))))
; RETURN leaves the innermost lambda application
(BOTH '((LOOP (IF (EQ (NOTE (INCQ N)) 3) (RETURN 'R1))) (NOTE 'AFTER)))
(BOTH '((CATCH 'OTHER (RETURN 'R2)) (NOTE 1)))
(BOTH '((CATCH NIL (RETURN 'R3)) 'AFTER))
; Out of primitives that call Lisp functions
(BOTH '((MAPCAR '(LAMBDA (X) (NOTE X) (IF (EQ X 2) (THROW 'TG 'M1) X)) '(1 2 3))))
(BOTH '((MAPCAR 'STOP-AT-2 '(1 2 3)) (NOTE 'AFTER)))
(BOTH '((MAPC 'STOP-AT-2 '(1 2 3))))
(BOTH '((SOME '(LAMBDA (X) (NOTE X) (THROW 'TG 'S1)) '(1 2))))
(BOTH '((SORT (LIST 3 1 2) '(LAMBDA (A B) (NOTE 'COMPARED) (THROW 'TG 'S2)))))
(BOTH '((REDUCE '(LAMBDA (A B) (IF (EQ B 3) (THROW 'TG A) (+ A B))) '(1 2 3 4))))
(BOTH '((APPLY 'STOP-AT-2 '(2)) (NOTE 'AFTER)))
(BOTH '((FUNCALL '(LAMBDA (X) (THROW 'TG X)) 'F1) (NOTE 'AFTER)))
(BOTH '((EVAL '(PROGN (THROW 'TG 'E1) (NOTE 1))) (NOTE 2)))
; Bindings come back through definitions, lambda expressions and mapping
(SETQ X 'OUTER Y 'OUTER)
(DEFUN F1 (X) (F2 (LIST X)))
(DEFUN F2 (Y) ((LAMBDA (X) (F3 X)) (LIST Y)))
(DEFUN F3 (X) (THROW 'TG (LIST X Y)))
(DEFUN F4 (X) (MAPCAR 'F2 (LIST X)))
(LIST (CATCH 'TG (F1 1)) (CATCH 'TG (F4 2)) X Y)
(F1 'NO-CATCHER)
(LIST *THROW-TAG* X Y)
; A thrown value survives the collections of the cleanup forms on its way
(DEFUN DEEP (N)
  (IF (EQ N 0)
      (THROW 'TG (LIST 'A (CONS 'B 'C) N))
      (UNWIND-PROTECT (DEEP (SUB1 N)) (SETQ JUNK (MAPCAR 'LIST '(1 2 3 4 5 6))) (RECLAIM))))
(CATCH 'TG (DEEP 12))
; The break loop's throws unbind and run cleanup forms too
(DEFUN BAD (X) (NOSUCH X))
(BAD 1)
A
X
(UNWIND-PROTECT (BAD 2) (SETQ CLEANED (LIST 'CLEANED X)))
A
(LIST X CLEANED)
(CATCH NIL (BAD 3))
A
(MAPCAR 'BAD '(4 5))
T
(LIST *THROW-TAG* X)
; Quoted tags are what QUOTE gives: with QUOTE redefined, each is a fresh list
(PROGN (SETQ QSYM 'QUOTE OLDQ (GETD 'QUOTE)) 'SAVED)
(DEFUN TAGGED () (CATCH 'K (THROW 'K 'THROWN)))
(PUTD 'QUOTE '(NLAMBDA (X) (LIST X X)))
(LIST (CATCH NIL (TAGGED)) *THROW-TAG*)
(PUTD QSYM OLDQ)
(LIST (TAGGED) 'DONE)
