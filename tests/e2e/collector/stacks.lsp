; Deep recursion makes the stack check reorganise memory (the code space's stack gap
; grows), then runs out with "Memory Full"; condensed definitions in three code spaces
; call each other across collections and resizes, their code and data moving each time.
(DEFUN DEEP (N) (IF (ZEROP N) 0 (ADD1 (DEEP (SUB1 N)))))
(DEEP 2000)
(DEEP 6000)
(CATCH "Memory Full" (DEEP 100000))
(EQ *THROW-TAG* "Memory Full")
(DEEP 10)
(SETQ *CONDENSE* T)
(DEFUN F1 (N) (IF (ZEROP N) (QUOTE (DONE 1)) (CONS N (F1 (SUB1 N)))))
(PROGN (NEW-CODE-SPACE) T)
(DEFUN F2 (N) (IF (ZEROP N) (F1 3) (CONS (LIST N 70000) (F2 (SUB1 N)))))
(PROGN (NEW-CODE-SPACE) T)
(DEFUN F3 (N) (LIST (F2 N) (F1 2) (QUOTE (Q 99999 1/3))))
(SETQ R (F3 5))
(NUMBERP (RECLAIM))
(F3 2)
(DEFUN SPIN (K) (LOOP (IF (ZEROP K) (RETURN (F3 1))) (F3 8) (SETQ K (SUB1 K))))
(SPIN (IF (GETSET "SEGLISP_GC_TORTURE") 5 400))
R
(CATCH "Memory Full" (F2 100000))
(F2 1)
(GETD 'F3)
