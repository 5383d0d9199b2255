; Definitions go on into further code spaces when the current one is full, as
; NEW-CODE-SPACE would add them; the earlier ones keep working. Eleven definitions of
; 3,000 body forms each (one shared list of forms, condensed anew each time) fill more
; than one code space.
(DEFUN FORMS (N ACC) (LOOP (IF (EQ N 0) (RETURN ACC)) (PUSH 'FILLER ACC) (DECQ N)))
(SETQ BODY (FORMS 3000 NIL))
(DEFUN DEFINE-BIG (COUNT NAME)
  (LOOP (IF (EQ COUNT 0) (RETURN 'DONE))
        (SETQ NAME (PACK (LIST 'BIG COUNT)))
        (PUTD NAME (CONS 'LAMBDA (CONS NIL (CONS (LIST 'QUOTE NAME) BODY))))
        (DECQ COUNT)))
(DEFINE-BIG 11)
(LIST (BIG1) (BIG11) (GETD 'BIG11 T) (CAR (CDR (CDR (GETD 'BIG11)))))
(DEFUN AFTER (X) (LIST X 'STILL-DEFINING))
(AFTER 1)
(NEW-CODE-SPACE)
(DEFUN LATER (X) (LIST (AFTER X) (BIG1)))
(LATER 2)
