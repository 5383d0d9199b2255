; Two-operand +, -, *, REM, TRUNCATE, ADD1 and SUB1 called from definitions, where the
; evaluator answers integers of up to four digit words itself: the values, the objects
; given back (an operand itself for a zero or one operand, the unique single-word
; objects), the errors, a redefined function cell, and results made while the number
; space fills up and collects, as the primitives give them everywhere else.
(DEFUN ADD (X Y) (+ X Y))
(DEFUN SUB (X Y) (- X Y))
(DEFUN MUL (X Y) (* X Y))
(DEFUN RMD (X Y) (REM X Y))
(DEFUN QUO (X Y) (TRUNCATE X Y))
(DEFUN INC (X) (ADD1 X))
(DEFUN DEC (X) (SUB1 X))
(DEFUN ALL (X Y) (LIST (ADD X Y) (SUB X Y) (MUL X Y) (RMD X Y) (QUO X Y)))
(SETQ W2 196613 W3 8589934597 W4 281474976710677 W5 18446744073709551629)
(ALL 30268 171)
(ALL -30268 171)
(ALL 30268 -171)
(ALL W2 -65535)
(ALL (- W3) W2)
(ALL W4 (- W3))
(ALL (- W4) -281474976710656)
(ALL W5 W2)
(ALL 4294967295 4294967297)
(ALL -4294967296 -4294967296)
(LIST (MUL 65536 65536) (MUL -65536 65536) (MUL W4 65535) (MUL W4 -65536) (MUL 4294967296 4294967296))
(LIST (ADD 18446744073709551615 1) (SUB -18446744073709551615 1) (ADD 9223372036854775807 9223372036854775807))
(LIST (INC 65535) (DEC -65535) (INC -65536) (DEC 65536) (INC -1) (DEC 1) (INC W2) (DEC (- W2)))
; The same objects: an operand itself, or the unique object of a single-word value.
(LIST (EQ (ADD W3 0) W3) (EQ (ADD 0 W3) W3) (EQ (SUB W3 0) W3) (EQ (SUB 0 W3) W3) (EQ (MUL W3 1) W3) (EQ (MUL 1 W3) W3))
(LIST (EQ (MUL W3 -1) W3) (MUL W3 -1) (EQ (MUL W3 0) 0) (EQ (MUL 0 W3) 0) (EQ (RMD W3 W3) 0) (EQ (QUO 3 W3) 0))
(LIST (EQ (ADD 65535 -65534) 1) (EQ (SUB 65536 1) 65535) (EQ (RMD W2 65536) 5) (EQ (QUO W3 131072) 65536) (EQ (DEC 0) -1))
; Ratios and non-numbers take the primitive's own path.
(LIST (ADD 1/2 W2) (MUL 2/3 3) (RMD 7/2 2) (QUO -7/2 1))
(RMD 5 0)
T
(QUO W3 0)
T
(MUL 'A W2)
T
(DEC 'X)
T
; A function cell redefined takes effect at the next call.
(MOVD '* 'OLD*)
(DEFUN * (X Y) (LIST 'TIMES X Y))
(MUL 3 4)
(MOVD 'OLD* '*)
(MUL 3 4)
; Two-word products, sums and remainders made in a loop, with collections among them.
(DEFUN COUNT-GC () (SETQ GCS (ADD1 GCS)))
(DEFUN SPIN (N X S)
  (SETQ X 1 S 0)
  (LOOP ((= N 0) (LIST X S))
    (SETQ X (REM (+ (* X 171) 11) 30269) S (- (* S 3) X) S (REM S 4294967291) N (SUB1 N))))
(SETQ GCS 0 *GCHOOK* 'COUNT-GC)
(SPIN 4000)
(SETQ *GCHOOK* NIL)
(< 0 GCS)
