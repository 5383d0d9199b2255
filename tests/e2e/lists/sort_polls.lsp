; SORT with < and > on single-word integers takes its steps without calling the test; a
; collection hook run at its poll points shows the cells as they are relinked there (L is
; the first cell, M one of the second half). The hook's own loop leaves the poll count
; at a different place each time, so the steps between two polls vary. One two-word
; integer among the elements is compared by the test itself.
(DEFUN RANDOMS (N X L)
  (SETQ X 7)
  (LOOP ((= N 0) L)
    (SETQ X (REM (+ (* X 171) 11) 30269))
    (SETQ L (CONS (- X 15000) L) N (SUB1 N))))
(DEFUN SPIN (K) (LOOP ((= K 0)) (SETQ K (SUB1 K))))
(DEFUN SHOW ()
  (SETQ *GCHOOK* NIL HOOKS (ADD1 HOOKS))
  (PRINT (LIST HOOKS L M))
  (SPIN (REM (* HOOKS 37) 150))
  (RECLAIM)
  (SETQ *GCHOOK* 'SHOW))
(SETQ L (RANDOMS 40) M (NTHCDR 30 L) HOOKS 0)
(CAR (RPLACA (NTHCDR 25 L) 1234567))
(PROGN (SETQ *GCHOOK* 'SHOW) (RECLAIM) (SETQ S (SORT L '<)) (SETQ *GCHOOK* NIL) HOOKS)
S
(SETQ L (RANDOMS 24) M (NTHCDR 20 L) HOOKS 0)
(PROGN (SETQ *GCHOOK* 'SHOW) (RECLAIM) (SETQ S (SORT L '>)) (SETQ *GCHOOK* NIL) HOOKS)
S
