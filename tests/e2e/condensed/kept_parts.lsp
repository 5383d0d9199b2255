; What a macro call's expansion evaluated in a definition hands out stays intact after
; the conses that follow: tails of quoted data, forms a macro of the program keeps (also
; once a head that was a primitive becomes a macro between calls), and a failing form
; returned by Continue. The CONS calls after each reuse any cons given back too soon.
(DEFUN TAIL-IN-LET (X) (LET ((A X)) (MEMBER A '(1 2 3))))
(DEFUN TAIL-IN-DOLIST (L) (DOLIST (E L) (SETQ KEPT (MEMBER E '(A B C)))))
(DEFUN TAIL-IN-DO () (DO ((I 0 (ADD1 I))) ((= I 2) (CDR '(X Y Z)))))
(DEFUN TAIL-AFTER-INCF (X) (INCF (CAR X)) (LET ((A X)) (NTHCDR 1 '(N1 N2 N3))))
(LIST (TAIL-IN-LET 2) (TAIL-IN-DOLIST '(B)) (TAIL-IN-DO) (TAIL-AFTER-INCF (LIST 1)))
(LIST (CONS 'A 'B) (CONS 'C 'D) (CONS 'E 'F) (CONS 'G 'H) (CONS 'I 'J))
(LIST ** KEPT)
(MOVD 'CAR 'HEAD)
(DEFUN HEAD-IN-LET (X) (LET ((A X)) (HEAD A)))
(DEFUN HEAD-IN-SETF (X) (SETF (CAR X) (HEAD X)) X)
(LIST (HEAD-IN-LET '(1)) (HEAD-IN-LET '(2)) (HEAD-IN-SETF (LIST (LIST 3))) (HEAD-IN-SETF (LIST (LIST 4))))
(PUTD 'HEAD (LIST 'MACRO 'BODY '(SETQ KEPT BODY) '(LIST 'QUOTE (CADR BODY))))
(LIST (HEAD-IN-LET '(5)) KEPT (PROGN (HEAD-IN-SETF (LIST 6)) KEPT))
(LIST (CONS 'A 'B) (CONS 'C 'D) (CONS 'E 'F) (CONS 'G 'H) (CONS 'I 'J))
KEPT
(DEFUN FAILS-IN-LET (Q) (LET ((A 1)) (ENDP Q)))
(SETQ KEPT (FAILS-IN-LET 5))
C
(LIST (CONS 'A 'B) (CONS 'C 'D) (CONS 'E 'F) (CONS 'G 'H) (CONS 'I 'J))
KEPT
; A parameter named twice, with and without its arguments: the bindings are undone in
; the order they were made (the first argument stays), on every call path.
(SETQ X 'GX Y 'GY)
(DEFUN TWICE (X X) X)
(DEFUN TWICE-EACH (X Y X Y) (LIST X Y))
(LIST (TWICE 1 2) X (TWICE 3) X)
(SETQ X 'GX)
(LIST (TWICE-EACH 1 2 3 4) X Y (TWICE-EACH 5) X Y)
(MAPCAR 'TWICE '(7 8) '(9))
X
