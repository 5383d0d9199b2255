; SORT with < decides pairs of single-word integers itself; a collection hook that runs
; at one of its poll points and changes an element not yet placed changes the order as it
; does for any test. RECLAIM makes the first poll of the sort run the hook.
(DEFUN RANDOMS (N X L)
  (SETQ X 7)
  (LOOP ((= N 0) L)
    (SETQ X (REM (+ (* X 171) 11) 30269))
    (SETQ L (CONS X L) N (SUB1 N))))
(LENGTH (SETQ L (RANDOMS 400)))
(SETQ CELL (NTHCDR 397 L) OLD (CAR CELL))
(SETQ *GCHOOK* '(LAMBDA () (SETQ *GCHOOK* NIL) (RPLACA CELL -1)))
(PROGN (RECLAIM) (SETQ S (SORT L '<)) (LIST (LENGTH S) (CAR S) (CAR (LAST S)) *GCHOOK*))
(LIST OLD (CAR CELL) (POSITION -1 S))
S
