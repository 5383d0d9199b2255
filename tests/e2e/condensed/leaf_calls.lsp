; Calls of definitions whose first clauses decide the value from the arguments: the
; values, throws and errors are those of the binding and body walk they skip, whatever
; the tests' functions or the callee become between calls.
(DEFUN LF (A B)
  ((NOT (< A B)) B)
  ((EQ A 'X) 'QUOTED)
  ((< (ADD1 A) (SUB1 B)) (+ A B))
  ((EQ A B) (THROW 'LT (LIST A)))
  ((= A 0) (THROW 'LT A))
  A)
(DEFUN LF-ALL (A B) (LIST (CATCH 'LT (LF A B)) (CATCH 'LT (LF (CAR (LIST A)) B))))
(LIST (LF-ALL 5 3) (LF-ALL 1 9) (LF-ALL 0 1) (LF-ALL 2 3) (LF-ALL 65535 65536))
; A test the inline answers do not cover goes to the primitive, and its error is the
; same, with the same break form.
(LF 'X 3)
C
(LF 1/2 3)
; A throw whose tag is RETURN is the call's value, as the application takes it.
(DEFUN RET (X) ((ATOM X) (THROW 'RETURN X)) (CAR X))
(LIST (RET 'A) (RET '(B)) (CATCH 'RETURN (RET 'C)))
; The end of the leading clauses: an atom, or nothing (NIL).
(DEFUN ENDS-ATOM (X Y) ((NULL X) Y) ((NULL Y) X) Y)
(DEFUN ENDS-NIL (X) ((EQ X 1) 'ONE) ((EQ X 2) 'TWO))
(LIST (ENDS-ATOM NIL 1) (ENDS-ATOM 2 NIL) (ENDS-ATOM 3 4) (ENDS-NIL 1) (ENDS-NIL 3))
; Leaves whose tests are false go on with the rest of the body, which sees the
; parameters bound.
(DEFUN FIB (N) ((< N 2) N) (+ (FIB (SUB1 N)) (FIB (- N 2))))
(FIB 15)
(DEFUN SHORTERP (X Y) ((NULL Y) NIL) ((NULL X) T) (SHORTERP (CDR X) (CDR Y)))
(LIST (SHORTERP '(1) '(1 2)) (SHORTERP '(1 2) '(1)) (SHORTERP NIL NIL))
; A parameter named twice, a spread list with a dotted tail, a nospread parameter,
; fewer and more arguments than parameters: the ordinary binding decides.
(DEFUN TWICE (X X) ((< X 5) X) 'BIG)
(DEFUN DOTTED (X . Y) ((NULL Y) X) Y)
(DEFUN NOSPREAD L ((NULL L) 'NONE) L)
(LIST (TWICE 1 9) (TWICE 9 1) (DOTTED 1) (DOTTED 1 2) (NOSPREAD) (NOSPREAD 1 2))
(LIST (ENDS-ATOM 1) (ENDS-NIL) (ENDS-ATOM NIL 2 3))
; Free variables are read from their value cells.
(SETQ LIMIT 10)
(DEFUN UNDER (X) ((< X LIMIT) 'UNDER) 'OVER)
(DEFUN UNDER-AT (LIMIT X) (UNDER X))
(LIST (UNDER 5) (UNDER-AT 3 5) (UNDER 12) (UNDER-AT 20 12))
; The test's function redefined as a definition, then as another primitive, then back;
; QUOTE and THROW replaced; the callee itself redefined between calls.
(DEFUN CALLS () (LIST (LF 1 9) (CATCH 'LT (LF 0 1)) (LF 2 3) (LF 5 3) (LF 1 1)))
(CALLS)
(MOVD '< 'SAVED-LESS)
(PUTD '< '(LAMBDA (A B) (PRINT (LIST 'LESS A B)) (SAVED-LESS B A)))
(CALLS)
(MOVD '> '<)
(CALLS)
(MOVD 'SAVED-LESS '<)
(DEFUN ISA (X) ((EQ X 'A) 'YES) 'NO)
(DEFUN CALLS-ISA () (LIST (ISA 'A) (ISA 'B)))
(CALLS-ISA)
(SETQ QN 'QUOTE SQ 'SAVED-QUOTE)
(MOVD QN SQ)
(PUTD QN '(NLAMBDA (X) (LIST (CAR X) (CAR X))))
(CALLS-ISA)
(MOVD SQ QN)
(CALLS-ISA)
(MOVD 'THROW 'SAVED-THROW)
(PUTD 'THROW '(LAMBDA (TAG V) (LIST 'NOT-THROWN TAG V)))
(CALLS)
(MOVD 'SAVED-THROW 'THROW)
(DEFUN LF (A B) ((< A B) 'NEW-LF) 'NEW-OTHER)
(CALLS)
; A callee replaced while the operands of a call of it are evaluated: that call still
; runs the definition it found.
(DEFUN LF (A B) ((< A B) 'OLD-LF) 'OLD-OTHER)
(DEFUN REPLACING () (LF 1 (PROGN (DEFUN LF (A B) ((< A B) 'NEWER-LF) 'NEWER-OTHER) 2)))
(LIST (REPLACING) (LF 1 2))
; Leaves called from a caller that conses and collects, with the code moving.
(DEFUN SMALLER (A B) ((< A B) A) B)
(DEFUN CHURN (N R) (LOOP ((= N 0) (LENGTH R)) (SETQ R (CONS (SMALLER N 50) R)) (PUTD 'JUNK (LIST 'LAMBDA NIL (LIST 'QUOTE R))) (IF (= (REM N 50) 0) (RECLAIM)) (SETQ N (SUB1 N))))
(LIST (CHURN 300 NIL) (SMALLER 70 2))
; A definition ending in a call of itself on read or pure operands goes on from its
; leaves level by level: also past the poll interval, where the poll falls due inside;
; a throw or RETURN from the last level; a head that is not the definition itself any
; more. (tests/derived_depths.py checks the poll byte these calls leave.)
(DEFUN LISTN (N) ((= N 0) NIL) (CONS N (LISTN (SUB1 N))))
(DEFUN LASTOF (X) ((NULL (CDR X)) (CAR X)) ((EQ (CAR X) 'UP) (THROW 'UP (CDR X))) ((EQ (CAR X) 'RET) (THROW 'RETURN X)) (LASTOF (CDR X)))
(LIST (SHORTERP (LISTN 7) (LISTN 9)) (SHORTERP (LISTN 300) (LISTN 301)) (LASTOF (LISTN 300)))
(LIST (CATCH 'UP (LASTOF '(1 2 UP 3 4))) (LASTOF '(1 RET 2)) (LASTOF '(1 2 3)))
(MOVD 'LASTOF 'OLD-LASTOF)
(DEFUN LASTOF (X) (LIST 'NEW X))
(OLD-LASTOF '(1 2 3))
; A CATCH around a call its leaves answer with a THROW: the tag matching or not (the
; throw going on to an outer CATCH), computed, NIL, nested CATCHes of one tag, the
; throw's tag left in *THROW-TAG*, and the call going on past its leaves inside the
; CATCH and throwing from deeper down.
(DEFUN TL (A B) ((< A B) (THROW 'LOW A)) ((= A B) (THROW 'RETURN 'EVEN)) (THROW 'HIGH B))
(DEFUN CA (X Y Z) ((NOT (< Y X)) (THROW 'CA Z)) (CA (CATCH 'CA (CA (SUB1 X) Y Z)) (CATCH 'CA (CA (SUB1 Y) Z X)) (CATCH 'CA (CA (SUB1 Z) X Y))))
(DEFUN TAGS (TG) (LIST (CATCH 'LOW (TL 1 2)) *THROW-TAG* (CATCH 'LOW (LIST 'INNER (CATCH 'HIGH (TL 1 2)))) (CATCH 'HIGH (LIST 'INNER (CATCH 'LOW (TL 3 2)))) *THROW-TAG*))
(DEFUN MORE-TAGS (TG) (LIST (CATCH (CAR TG) (TL 5 4)) (CATCH NIL (TL 1 2)) (CATCH 'LOW (TL 2 2)) (CATCH 'LOW (LIST 'OUTER (CATCH 'LOW (TL 1 2))))))
(LIST (TAGS) (TAGS) (MORE-TAGS '(HIGH)) (MORE-TAGS '(HIGH)))
(LIST (CATCH 'CA (CA 12 8 4)) *THROW-TAG* (CATCH 'CA (CA 18 12 6)))
(DEFUN PAST (X) (CATCH 'OTHER (LIST (CATCH 'CA (CA X 2 3)))))
(DEFUN ESCAPING (X) (CATCH 'CA (LIST 'ESCAPED (CATCH 'OTHER (CA X 2 3)))))
(LIST (PAST 1) (ESCAPING 1) (PAST 9) (ESCAPING 9) (PAST 1) (ESCAPING 1))
; THROW, or CATCH itself, redefined under a definition that catches its leaves' throws.
(DEFUN CATCHES (A B) (CATCH 'LOW (TL A B)))
(LIST (CATCHES 1 2) (CATCHES 1 2))
(MOVD 'THROW 'SAVED-THROW)
(PUTD 'THROW '(LAMBDA (TAG V) (LIST 'NOT-THROWN TAG V)))
(LIST (CATCHES 1 2) (CATCHES 1 2) (TAGS))
(MOVD 'SAVED-THROW 'THROW)
(MOVD 'CATCH 'SAVED-CATCH)
(PUTD 'CATCH '(NLAMBDA (TAG FORM) (LIST 'NOT-CAUGHT TAG FORM)))
(LIST (CATCHES 1 2) (CATCHES 1 2))
(MOVD 'SAVED-CATCH 'CATCH)
(LIST (CATCHES 1 2) (CATCH (QUOTE HIGH) (CATCHES 3 2)) (CATCHES 2 2) (CATCH (QUOTE HIGH) (CATCHES 3 2)))
