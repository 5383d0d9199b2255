; SORT with < and > on lists of single-word integers of every length up to 40, against
; the same sort through a test of its own, which decides every step by a call: the same
; order of the same cells (equal elements keep theirs, seen through the cells held from
; before the sort), each length twice so that the poll count stands at other places.
(DEFUN RANDOMS (N X L)
  (SETQ X N)
  (LOOP ((= N 0) L)
    (SETQ X (REM (+ (* X 171) 11) 30269))
    (SETQ L (CONS (- (REM X 9) 4) L) N (SUB1 N))))
(DEFUN CELLS (L R) (LOOP ((ATOM L) (REVERSE R)) (SETQ R (CONS L R) L (CDR L))))
(DEFUN PLACES (CS S) (MAPCAR '(LAMBDA (C) (POSITION C (CELLS S))) CS))
(DEFUN SORTED (N TEST OWN A B)
  (SETQ A (RANDOMS N) B (COPY-LIST A))
  (SETQ A (LIST (CELLS A) A) B (LIST (CELLS B) B))
  (SETQ A (LIST (CAR A) (SORT (CADR A) TEST)) B (LIST (CAR B) (SORT (CADR B) OWN)))
  (AND (EQUAL (CADR A) (CADR B)) (EQUAL (PLACES (CAR A) (CADR A)) (PLACES (CAR B) (CADR B)))))
(DEFUN ALL (TEST OWN N BAD)
  (SETQ N 0)
  (LOOP ((> N 40) (REVERSE BAD))
    (OR (SORTED N TEST OWN) (SETQ BAD (CONS N BAD)))
    (OR (SORTED N TEST OWN) (SETQ BAD (CONS N BAD)))
    (SETQ N (ADD1 N))))
(ALL '< '(LAMBDA (X Y) (< X Y)))
(ALL '> '(LAMBDA (X Y) (> X Y)))
(SORT (RANDOMS 12) '<)
(SORT (RANDOMS 12) '>)
; A dotted end stays with the cell that ends the result.
(SORT (CONS 3 (CONS 1 (CONS 2 (CONS 1 'END)))) '<)
(SORT (CONS 3 (CONS 1 (CONS 2 (CONS 1 'END)))) '(LAMBDA (X Y) (< X Y)))
