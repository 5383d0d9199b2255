; The usual steps of loops: assignments of plain and pure values, of calls that collect
; or fail, and primitive calls whose values are dropped, as LOOP steps and body steps.
(DEFUN COUNTS (N L I)
  (SETQ I 0)
  (LOOP ((NULL L) (LIST N I))
    (SETQ L (CDR L) I (ADD1 I) N (+ N I))))
(COUNTS 5 '(A B C) 0)
(DEFUN BARE (N) (LIST (SETQ) (SETQ N) N))
(BARE 1)
; A collection in the value of an assignment, after plain pairs and before others: the
; value kept and the one last assigned survive it.
(DEFUN GROW (N L K)
  (LOOP ((= N 0) (LIST L K))
    (SETQ K N N (SUB1 N) L (CONS (LIST K (PROGN (RECLAIM) 'KEPT)) L) K (CAR L))
    (SETQ K (CONS N K))))
(CAR (GROW 3 NIL NIL))
; Conses built by the assignments and lists written by the steps, answered without
; their frames: the tortured runs collect inside the assignment at every CONS.
(DEFUN BUILD (N L) (LOOP ((= N 0) (LIST (LENGTH L) (CAR L) (CADR L))) (SETQ L (CONS N L) N (SUB1 N)) (RPLACD L (CDR L))))
(BUILD 2000 NIL)
(DEFUN PUTS (L I)
  (LOOP ((NULL L) I)
    (PUT (CAR L) 'P I) (RPLACA (LIST I) L) (SETQ L (CDR L) I (+ I 70000))))
(LIST (PUTS '(S1 S2 S3) 65535) (GET 'S2 'P) (GET 'S3 'P))
; A pure value that cannot be answered from reads (a sum past the small integers) and a
; head whose function cell changed: the general path, from that pair on.
(DEFUN EDGE (N M) (SETQ N (ADD1 N) M (ADD1 N) N (SUB1 M)) (LIST N M))
(EDGE 65534 0)
(EDGE 10 0)
(SETQ OLD-ADD1 (GETD 'ADD1))
(PUTD 'ADD1 '(LAMBDA (X) (+ X 100)))
(EDGE 10 0)
(PUTD 'ADD1 OLD-ADD1)
(EDGE 10 0)
; RETURN out of a LOOP from an assignment's value and from a dropped primitive call.
(DEFUN FIND-BIG (L X)
  (LOOP ((NULL L) 'NONE)
    (SETQ X (IF (> (CAR L) 9) (RETURN (LIST 'BIG (CAR L))) (CAR L)) L (CDR L))))
(LIST (FIND-BIG '(1 5 12 3)) (FIND-BIG '(1 2)))
(DEFUN FIRST-OF (L) (LOOP ((NULL L) 'EMPTY) (RETURN (CAR L)) (SETQ L 'NOT-REACHED)) 'AFTER)
(LIST (FIRST-OF '(A B)) (FIRST-OF NIL))
; An error in an assignment's value inside a LOOP, continued from the break loop: the
; loop goes on with the value given.
(DEFUN TOTAL (L S)
  (SETQ S 0)
  (LOOP ((NULL L) S)
    (SETQ S (+ S (CAR L)) L (CDR L))))
(TOTAL '(1 2 X))
C
(TOTAL '(1 2 3))
(DEFUN DOUBLES (L N) (LOOP ((NULL L) N) (* (CAR L) 2) (SETQ L (CDR L) N (ADD1 N))))
(DOUBLES '(1 X 3) 0)
C
