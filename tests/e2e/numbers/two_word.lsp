; Sums, differences and remainders of integers of up to four digit words, as the general
; path gives them: a zero operand gives the other operand itself, results that fit in one
; word are the unique objects, and sums past 64 bits carry into larger integers.
(SETQ X (* 65536 7) Y (- X))
(LIST (EQ (+ X 0) X) (EQ (+ 0 X) X) (EQ (- X 0) X) (EQ (- 0 X) X) (- 0 X) (- 0 Y) (+ Y 0))
(LIST (+ 65535 1) (EQ (- 65536 1) 65535) (+ -65535 -1) (EQ (- -65536 -1) -65535) (EQ (+ -65536 65536) 0) (- 65536 65536))
(LIST (+ 18446744073709551615 1) (- -18446744073709551615 1) (- 18446744073709551615 -18446744073709551615) (+ 18446744073709551615 -18446744073709551615))
(LIST (+ 4294967296 -65536) (- 65536 4294967296) (+ -281474976710656 281474976710655) (- 1 65537))
; REM takes the dividend's sign, MOD the divisor's, for every size up to 64 bits.
(LIST (REM -100000 7) (MOD -100000 7) (REM 100000 -7) (MOD 100000 -7) (MOD -100000 -7) (MOD -7 100000) (MOD 7 -100000))
(LIST (REM 5000000 30269) (EQ (REM 5000000 30269) 5615) (REM 0 70000) (MOD 0 -70000) (REM 4294967296 65536) (MOD -18446744073709551615 18446744073709551614))
(LIST (REM 131072) (MOD -131072 -131072) (REM -131072 131073))
(MOD 70000 0)
A
; The generator loop of the sort benchmark, with its results checked as one-word objects.
(DEFUN RANDOMS (N X L)
  (SETQ X 1)
  (LOOP ((= N 0) L)
    (SETQ X (REM (+ (* X 171) 11) 30269))
    (SETQ L (CONS X L) N (SUB1 N))))
(LENGTH (SETQ R (RANDOMS 2000)))
(LIST (LENGTH R) (CAR R) (EQ (CAR R) (+ 0 (CAR R))) (EQ (CAR R) (READ-FROM-STRING (PACK (UNPACK (CAR R))))))
; SORT decides < and > on single-word integers itself and calls the test for any other
; pair: mixed lists give the order the called test gives, across many poll points.
(DEFUN ORDERED (L TEST) (LOOP ((NULL (CDR L)) T) ((FUNCALL TEST (CADR L) (CAR L)) NIL) (SETQ L (CDR L))))
(LENGTH (SETQ M (MAPCAR '(LAMBDA (X) (IF (= (REM X 3) 0) (* X -70000) X)) R)))
(LENGTH (SETQ A (SORT (COPY-LIST M) '<) B (SORT (COPY-LIST M) '(LAMBDA (X Y) (< X Y)))))
(LIST (EQUAL A B) (ORDERED A '<) (LENGTH A) (CAR A) (CAR (LAST A)))
(LENGTH (SETQ A (SORT (COPY-LIST R) '>)))
(LIST (ORDERED A '>) (LENGTH A) (CAR A) (CAR (LAST A)) (EQUAL (REVERSE A) (SORT (COPY-LIST R) '<)))
