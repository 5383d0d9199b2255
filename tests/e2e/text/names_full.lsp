; New names made until the print-name and atom space of a small memory is full: each name
; kept is found again by its text, and names go on being made after some are let go.
; (Filling the memory is skipped under the torture mode, where every atom collects.)
(SETQ KEPT NIL)
(DEFUN FILL (N) (CATCH "Memory Full" (LOOP (SETQ KEPT (CONS (PACK (LIST 'NAME (LENGTH KEPT) 'ABCDEFGHIJKLMNOPQRSTUVWXYZ)) KEPT)))) (> (LENGTH KEPT) N))
(DEFUN INTACT (L) (LOOP ((NULL L) T) ((NOT (EQ (CAR L) (PACK (UNPACK (CAR L))))) NIL) ((NOT (EQ (CAR (LAST (UNPACK (CAR L)))) 'Z)) NIL) (SETQ L (CDR L))))
(IF (GETSET "SEGLISP_GC_TORTURE") T (FILL 500))
(PROGN (SETQ KEPT (NTHCDR 300 KEPT)) (RECLAIM) (INTACT KEPT))
(IF (GETSET "SEGLISP_GC_TORTURE") T (FILL 500))
(PROGN (SETQ KEPT (NTHCDR 300 KEPT)) (RECLAIM) (INTACT KEPT))
(IF (GETSET "SEGLISP_GC_TORTURE") T (EQ (PACK (QUOTE (NAME 0 ABCDEFGHIJKLMNOPQRSTUVWXYZ))) (CAR (LAST KEPT))))
