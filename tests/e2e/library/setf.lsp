; SETF: every kind of place, the forms it makes and the values it returns.
(SETQ L (LIST 1 2 3 4 5 6 7 8 9 10 11) TR (LIST (LIST 'A 'B) (LIST 'C 'D)))
(MAPCAR 'MACROEXPAND-1 '((SETF) (SETF X) (SETF X 1) (SETF X 1 Y 2) (SETF (CAR L) 1) (SETF (CDR L) 2) (SETF (REST L) 3)))
(MAPCAR 'MACROEXPAND-1 '((SETF (NTH 2 L) 4) (SETF (GET 'S 'K) 5) (SETF (SYMBOL-FUNCTION 'F) 6) (SETF (CADR L) 7) (SETF (CDDR L) 8) (SETF (CADDDR L) 9) (SETF (CDADDR L) 10)))
(MAPCAR 'MACROEXPAND-1 '((SETF (FIRST L) 1) (SETF (SECOND L) 5) (SETF (TENTH L) 10)))
(LIST (SETF (CADR L) 7) (SETF (FIRST L) 'ONE) (SETF (TENTH L) 'TEN) (SETF (NTH 2 L) 'N2) L)
(LIST (SETF (CAAR TR) 'X) (SETF (CDADR TR) '(Y)) (SETF (CDDR TR) '(Z)) TR)
(SETQ P (LIST 1 2))
(LIST (SETF (CDR P) 'TAIL) P (SETF (REST P) NIL) P)
(LIST (SETF (GET 'SYM 'COLOUR) 'RED) (GET 'SYM 'COLOUR))
(SETF (SYMBOL-FUNCTION 'TWICE) '(LAMBDA (X) (* 2 X)))
(TWICE 4)
(LIST (SETF A 1 B (+ A 1)) A B)
(SETF Q)
Q
; A macro used as a place is expanded first.
(DEFMACRO SECOND-OF (X) (LIST 'CADR X))
(MACROEXPAND-1 '(SETF (SECOND-OF L) 'S))
(LIST (SETF (SECOND-OF L) 'S) L)
; Every property of the accessors.
(MAPCAR 'SYMBOL-PLIST '(CAAR CADR CDAR CDDR CADDR CDDDDR CAADAR FIRST TENTH))
; A place SETF cannot assign is reported when the SETF is expanded; after Continue the
; value BREAK returns is the value of the SETF form.
(SETF (FOO X) 1)
C
(MACROEXPAND-1 '(SETF 5 1))
C
(DEFUN SET-NUMBER () (SETF (+ 1 2) 4))
(SET-NUMBER)
A
(SETF A 1 ((LAMBDA (X) X) B) 2)
C
