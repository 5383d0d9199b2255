; Loading a source file keeps nothing per form: every form of a 300-form file runs
; with the argument stack as deep as the first one did.
(DEFUN WRITE-FORMS (N)
  (OPEN-OUTPUT-FILE 'many.lsp)
  (LOOP (IF (EQ N 0) (RETURN (CLOSE-OUTPUT-FILE)))
        (PRINT '(PUSH (LENGTH (STACK-LIST)) DEPTHS))
        (DECQ N)))
(WRITE-FORMS 300)
(SETQ DEPTHS NIL)
(LOAD 'many)
(LIST (LENGTH DEPTHS) (- (CAR DEPTHS) (CAR (LAST DEPTHS))))
