; The transcendental functions: exact answers, the branches of EXPT, the cached constants,
; and every error.
(SETQ *PRINT-POINT* NIL)
(LIST (GETD 'ROUND/) (GETD 'SINCOS-AUX T) *PRECISION* ^NUMBER *E* *PI* *LN2* *GRAPHING*)
(LIST (EXPT 2 10) (EXPT 2 100) (EXPT -3 3) (EXPT -1 7) (EXPT -1 8) (EXPT 2/3 3) (EXPT 2 -3) (EXPT 0 5) (EXPT 7 0) (EXPT 1 'X) (EXPT 'X 0) (EXPT 'X 1))
(LIST (EXPT 4 1/2) (SQRT 4) (SQRT 9/16) (EXPT 8 2/3) (EXPT -8 1/3) (EXPT -8/27 2/3) (EXPT 27 -2/3) (EXPT 0 1/2))
(LIST (IROOT 1000 3) (IROOT 999 3) (IROOT 3 2) (IROOT 0 5) (IROOT 12345678901234567890 1) (IROOT (EXPT 10 60) 7) (IROOT 'X 2) (IROOT 8 0) (IROOT -8 3))
(LIST (ISQRT 0) (ISQRT 1) (ISQRT 99) (ISQRT 100) (ISQRT (EXPT 10 41)) (RROOT 16 4) (RROOT 'X 2))
(LIST (EXP 0) (LN 1) (SIN 0) (COS 0) (ATAN 0) (ASIN 0) (ACOS 1) (LOG 8 0))
(LIST (EXP 1) (LN 2) (SQRT 2) (PI) (SIN 1) (COS 1) (TAN 1) (ATAN 1 1))
(LIST (ATAN 1 0) (ATAN -1 0) (ATAN 0 -1) (ATAN 1 -1) (ATAN -1 -1) (ASIN 1) (ASIN -1) (ACOS -1) (ACOS 0))
(LIST (EXPT 2 1/3) (EXPT 10 5/13) (EXPT 3/2 7/9) (EXPT 2 5/2) (LOG 8 2) (LOG 100) (EXP -1))
; The constants are computed once for each precision, and rounded when it drops.
(LIST (GET '*PI* 'PRECISION) (EQ (PI) (PI)) *PI* (GET '*PI* 'PRECISION))
(PRECISION 3)
(LIST (PI) (GET '*PI* 'PRECISION) (EXP 1) (GET '*E* 'PRECISION))
(PRECISION 1)
(LIST (PI) (GET '*PI* 'PRECISION) (GET-CONSTANT '*E* '(EXP-AUX 1)) (GET '*E* 'PRECISION))
; In exact mode only exact answers are given.
(SETQ *EXACT-MODE* T)
(LIST (SQRT 4) (EXPT 2 10) (EXP 0) (EXPT 4/9 3/2) (EXPT 1/3 2) (LN 1) (SIN 0) (ASIN 0))
(SQRT 2)
A
(EXP 1)
A
(LN 2)
A
(PI)
A
(SIN 1)
A
(COS 1)
A
(ASIN 1/2)
A
(ACOS 0)
A
(ATAN 1)
A
(ATAN 1 2)
A
(SETQ *EXACT-MODE* 'RATIONAL)
(LIST (SQRT 2) (EXP 1))
(SETQ *EXACT-MODE* NIL)
; Arguments that are not numbers, and arguments outside the domain.
(EXP 'X)
C
(LN 'X)
A
(SIN 'X)
A
(COS '(1))
A
(ASIN 'X)
A
(ACOS 'X)
A
(ATAN 'X)
A
(ATAN 1 'X)
A
(EXPT 'X 2)
A
(EXPT 2 'X)
A
(ISQRT 'X)
A
(ISQRT 1/2)
A
(TAN 'X)
A
(LN 0)
C
(LN -1)
A
(ISQRT -4)
A
(ASIN 2)
A
(ACOS -3/2)
A
(ATAN 0 0)
A
(EXPT -2 1/2)
A
(EXPT -8 1/2)
A
; Under *GRAPHING* those throw the tag "Invalid Argument" instead.
(SETQ *GRAPHING* T)
(LIST (CATCH "Invalid Argument" (LN 0) 'NOT-THROWN) *THROW-TAG*)
(MAPCAR '(LAMBDA (F) (CATCH "Invalid Argument" (EVAL F) 'NOT-THROWN)) '((LN -1) (ISQRT -4) (ASIN 2) (ACOS 2) (ATAN 0 0) (EXPT -2 1/2) (SQRT 4)))
(SETQ *GRAPHING* NIL)
; A trap function the program replaces gives its own value.
(DEFUN LNTRAP (N MSG) (LIST 'NO-LOG-OF N MSG))
(LIST (LN 'X) (LN -1))
