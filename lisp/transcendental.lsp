; Transcendental functions on exact rationals.
;
; Each series is summed as one fraction NUMR/DENR whose next term has the numerator TERM.
; The working precision is P bits: *PRECISION* bits for every word of the kernel's
; precision, plus guard bits. Whenever a length exceeds P, TERM, NUMR and DENR drop the
; excess low bits together (SHIFT-SERIES-AUX), so the integers stay P bits long and the
; sum ends when TERM has shifted down to 0. ROUND/ then rounds NUMR/DENR to the kernel's
; precision.
;
; The functions work in the approximate mode (*EXACT-MODE* NIL) and in the mode RATIONAL;
; in any other mode they refuse with "Exact Mode" unless the answer is exact.

(SETQ *PRECISION* 16 ^NUMBER 15 *GRAPHING* NIL)

; The trap functions: each breaks with a form naming its function and the arguments.
(MAPC '(LAMBDA (E)
         (PUTD (CAR E)
               (LIST 'LAMBDA 'ARGS
                     (LIST 'BREAK (LIST 'CONS (LIST 'QUOTE (CADR E)) '(BUTLAST ARGS))
                           '(CAR (LAST ARGS))))))
      '((EXPTRAP EXP) (LNTRAP LN) (ISQRTTRAP ISQRT) (PITRAP PI) (SINTRAP SIN)
        (COSTRAP COS) (ASINTRAP ASIN) (ACOSTRAP ACOS) (ATANTRAP ATAN) (EXPTTRAP EXPT)))

; An argument outside the domain: a throw to "Invalid Argument" while graphing (a plot
; skips the point), else the trap TRAP with ARGS.
(DEFUN INVALID-ARGUMENT-AUX (TRAP ARGS)
  (IF *GRAPHING*
      (THROW "Invalid Argument")
      (APPLY TRAP (APPEND ARGS '("Invalid Argument")))))

(DEFUN ROUND/ (NMB1 NMB2 *EXACT-MODE*) (/ NMB1 NMB2))

; The common step of the series: LEN is the length that must stay within P bits.
(DEFUN SHIFT-SERIES-AUX (LEN)
  (COND ((> (SETQ LEN (- LEN P)) 0)
         (SETQ LEN (- LEN) TERM (SHIFT TERM LEN) NUMR (SHIFT NUMR LEN) DENR (SHIFT DENR LEN)))))

(DEFUN GET-CONSTANT (CONSTANT FORM)
  ((LAMBDA (OLD)
     (COND ((EQUAL OLD (PRECISION)) (CAR CONSTANT))
           (T (SET CONSTANT (IF (AND (NUMBERP OLD) (< (PRECISION) OLD))
                                (ROUND/ (NUMERATOR (CAR CONSTANT)) (DENOMINATOR (CAR CONSTANT)))
                                (EVAL FORM)))
              (PUT CONSTANT 'PRECISION (PRECISION))
              (CAR CONSTANT))))
   (GET CONSTANT 'PRECISION)))

; ---------------------------------------------------------------------------------------
; e to the power n

(DEFUN EXP (N)
  (COND ((NOT (NUMBERP N)) (EXPTRAP N "Nonnumeric Argument"))
        ((ZEROP N) 1)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (EXPTRAP N "Exact Mode"))
        ((MINUSP N) (/ 1 (EXP (- N))))
        ((= N 1) (GET-CONSTANT '*E* '(EXP-AUX 1)))
        ((> N 1)
         ((LAMBDA (Q)
            (* (EXPT (GET-CONSTANT '*E* '(EXP-AUX 1)) (CAR Q))
               (EXP-AUX (/ (CDR Q) (DENOMINATOR N)))))
          (DIVIDE (NUMERATOR N) (DENOMINATOR N))))
        (T (EXP-AUX N))))

; The series of e^(p/q) for 0 <= p/q <= 1: after step M, NUMR/DENR = sum of (p/q)^k/k!
; for k <= M, with DENR = q^M M! and TERM = p^M (both shifted alike).
(DEFUN EXP-AUX (N)
  ((LAMBDA (P Q M TERM NUMR DENR)
     (SETQ TERM (NUMERATOR N) NUMR (+ TERM Q) DENR Q)
     (LOOP ((ZEROP TERM) (ROUND/ NUMR DENR))
           (SETQ M (ADD1 M)
                 TERM (* (NUMERATOR N) TERM)
                 NUMR (+ TERM (* Q NUMR M))
                 DENR (* Q DENR M))
           (SHIFT-SERIES-AUX (INTEGER-LENGTH DENR))))
   (+ (* *PRECISION* (PRECISION)) 12) (DENOMINATOR N) 1 NIL NIL NIL))

; ---------------------------------------------------------------------------------------
; Natural logarithm

(DEFUN LN (N)
  (COND ((NOT (NUMBERP N)) (LNTRAP N "Nonnumeric Argument"))
        ((NOT (PLUSP N)) (INVALID-ARGUMENT-AUX 'LNTRAP (LIST N)))
        ((= N 1) 0)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (LNTRAP N "Exact Mode"))
        ((= N 2) (GET-CONSTANT '*LN2* '(LN-AUX 2)))
        (T (LN-AUX N))))

; ln n = SHIFT ln 2 + ln (n / 2^SHIFT), the quotient scaled into [3/4, 3/2]; then
; ln m = 2 (x + x^3/3 + x^5/5 + ..) with x = (m - 1)/(m + 1).
(DEFUN LN-AUX (N)
  (COND ((< N 1) (- (LN-AUX (/ 1 N))))
        (T ((LAMBDA (P SHIFT A B LP LQ X2N X2D M TERM NUMR DENR)
              (COND ((= N 2))
                    ((AND (> (SETQ LP (INTEGER-LENGTH A)) (SETQ LQ (INTEGER-LENGTH B)))
                          (> (* 2 A) (* 3 B)))
                     (SETQ SHIFT (- LP LQ))
                     (COND ((> LP P) (SETQ A (SHIFT A (- P LP)) B (SHIFT B (- P LQ))))
                           (T (SETQ B (SHIFT B SHIFT))))
                     (COND ((> (* 2 A) (* 3 B)) (SETQ SHIFT (ADD1 SHIFT) B (* 2 B)))
                           ((< (* 4 A) (* 3 B)) (SETQ SHIFT (SUB1 SHIFT) B (SHIFT B -1)))))
                    ((AND (<= LP LQ) (> (* 2 A) (* 3 B))) (SETQ SHIFT 1 B (* 2 B))))
              ; x = (A - B)/(A + B) in lowest terms, and its square.
              (SETQ M (GCD (- A B) (+ A B))
                    TERM (* 2 (/ (- A B) M))
                    DENR (/ (+ A B) M)
                    X2N (* (/ (- A B) M) (/ (- A B) M))
                    X2D (* DENR DENR)
                    NUMR TERM
                    M 1
                    P (- P (INTEGER-LENGTH SHIFT)))
              (LOOP ((ZEROP TERM))
                    (SETQ TERM (* M TERM X2N)
                          M (+ M 2)
                          NUMR (+ TERM (* NUMR X2D M))
                          DENR (* M X2D DENR))
                    (SHIFT-SERIES-AUX (INTEGER-LENGTH NUMR)))
              (IF (ZEROP SHIFT)
                  (ROUND/ NUMR DENR)
                  (+ (ROUND/ NUMR DENR) (* SHIFT (GET-CONSTANT '*LN2* '(LN-AUX 2))))))
            (+ (* *PRECISION* (PRECISION)) 12) 0 (NUMERATOR N) (DENOMINATOR N)
            NIL NIL NIL NIL NIL NIL NIL NIL))))

(DEFUN LOG (M N)
  (COND ((NULL N) (LN M))
        ((EQUAL N 0) 0)
        (T (/ (LN M) (LN N)))))

; ---------------------------------------------------------------------------------------
; Roots and powers

; The integer n-th root of m, rounded down: Newton steps on a growing number of leading
; bits, then on the whole of m. The last steps can land one or two above the root, so
; the result is checked against m and moved onto it.
(DEFUN IROOT (M N)
  (COND ((NOT (AND (INTEGERP M) (INTEGERP N) (>= M 0) (PLUSP N))) NIL)
        ((= N 1) M)
        (T ((LAMBDA (ANS INC UPBND SHIFT PWR)
              (SETQ SHIFT (- (* N (TRUNCATE (SUB1 (INTEGER-LENGTH M)) N))))
              (LOOP ((ZEROP SHIFT))
                    (SETQ ANS (SHIFT ANS INC)
                          SHIFT (+ SHIFT (* N INC))
                          PWR (EXPT-AUX ANS (SUB1 N))
                          ANS (+ ANS (FLOOR (- (SHIFT M SHIFT) (* PWR ANS)) (* N PWR)))
                          INC (MIN (* 2 INC) (FLOOR (- SHIFT) N))))
              (SETQ ANS
                    (LOOP (SETQ PWR (EXPT-AUX ANS (SUB1 N))
                                INC (FLOOR (- M (* PWR ANS)) (* N PWR)))
                          ((OR (ZEROP INC) (< N 4)) (+ ANS INC))
                          (IF (PLUSP INC) (SETQ SHIFT ANS) (SETQ UPBND ANS))
                          (SETQ ANS (+ ANS INC))
                          ((OR (<= UPBND ANS) (<= ANS SHIFT)) (ROUND (+ UPBND SHIFT) 2))))
              (LOOP ((NOT (POWER-ABOVE-AUX ANS N M))) (SETQ ANS (SUB1 ANS)))
              (LOOP ((POWER-ABOVE-AUX (ADD1 ANS) N M) ANS) (SETQ ANS (ADD1 ANS))))
            1 1 M NIL NIL))))

; Whether x^n > m, for x >= 0, without making x^n when its length alone decides.
(DEFUN POWER-ABOVE-AUX (X N M)
  (COND ((>= (* (SUB1 (INTEGER-LENGTH X)) N) (INTEGER-LENGTH M)) (PLUSP X))
        (T (> (EXPT-AUX X N) M))))

(DEFUN ISQRT (N)
  (COND ((NOT (NUMBERP N)) (ISQRTTRAP N "Nonnumeric Argument"))
        ((NOT (INTEGERP N)) (ISQRTTRAP N "Noninteger Argument"))
        ((MINUSP N) (INVALID-ARGUMENT-AUX 'ISQRTTRAP (LIST N)))
        (T (ISQRT-AUX N))))

(DEFUN ISQRT-AUX (N)
  ((LAMBDA (ANS INC SHIFT)
     (SETQ SHIFT (- (* 2 (TRUNCATE (SUB1 (INTEGER-LENGTH N)) 2))))
     (LOOP ((ZEROP SHIFT))
           (SETQ ANS (SHIFT ANS INC)
                 SHIFT (+ SHIFT (* 2 INC))
                 ANS (+ ANS (FLOOR (- (SHIFT N SHIFT) (* ANS ANS)) (* 2 ANS)))
                 INC (MIN (* 2 INC) (FLOOR (- SHIFT) 2))))
     (IF (<= (* ANS ANS) N) ANS (SUB1 ANS)))
   1 1 NIL))

; The n-th root of the integer m to the working precision: the integer root of m scaled
; up by W bits per degree, divided by 2^W.
(DEFUN RROOT (M N)
  (COND ((NOT (AND (INTEGERP M) (INTEGERP N) (>= M 0) (PLUSP N))) NIL)
        (T ((LAMBDA (W) (ROUND/ (IROOT (SHIFT M (* N W)) N) (SHIFT 1 W)))
            (MAX 0 (- (+ (* *PRECISION* (PRECISION)) 7) (FLOOR (INTEGER-LENGTH M) N)))))))

; m^n exactly for a fractional n = a/b, or NIL when it is not rational: b even and m
; negative, or the a-th powers of m's numerator and denominator not both b-th powers.
(DEFUN EXACT-ROOT-AUX (M N)
  ((LAMBDA (B X Y)
     (COND ((AND (MINUSP M) (EVENP B)) NIL)
           ((AND (= (EXPT-AUX (SETQ X (IROOT (SETQ X (EXPT-AUX (ABS (NUMERATOR M)) (NUMERATOR N))) B)) B)
                    (EXPT-AUX (ABS (NUMERATOR M)) (NUMERATOR N)))
                 (= (EXPT-AUX (SETQ Y (IROOT (SETQ Y (EXPT-AUX (DENOMINATOR M) (NUMERATOR N))) B)) B)
                    (EXPT-AUX (DENOMINATOR M) (NUMERATOR N))))
            ((LAMBDA (*EXACT-MODE*) (/ (IF (AND (MINUSP M) (ODDP (NUMERATOR N))) (- X) X) Y)) T))))
   (DENOMINATOR N) NIL NIL))

(DEFUN EXPT (M N)
  (COND ((EQUAL M 1) 1)
        ((NUMBERP N)
         (COND ((ZEROP N) 1)
               ((= N 1) M)
               ((MINUSP N) (/ 1 (EXPT M (- N))))
               ((NOT (NUMBERP M)) (EXPTTRAP M N "Nonnumeric Argument"))
               ((ZEROP M) 0)
               (T (EXPT-AUX M N))))
        (T (EXPTTRAP M N "Nonnumeric Argument"))))

(DEFUN EXPT-AUX (M N)
  (COND ((ZEROP M) 0)
        ((INTEGERP N)
         (COND ((MINUSP M)
                (IF (= M -1)
                    (IF (EVENP N) 1 -1)
                    (* (EXPT-AUX -1 N) (EXPT-AUX (- M) N))))
               ((INTEGERP M)
                ; Square and multiply.
                ((LAMBDA (ANS)
                   (LOOP (IF (ODDP N) (SETQ ANS (* ANS M)))
                         ((ZEROP (SETQ N (SHIFT N -1))) ANS)
                         (SETQ M (* M M))))
                 1))
               ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL)))
                (/ (EXPT-AUX (NUMERATOR M) N) (EXPT-AUX (DENOMINATOR M) N)))
               ((< M 1) (/ 1 (EXPT-AUX (/ 1 M) N)))
               (T
                ; Numerator and denominator powered apart, each product cut back to P
                ; bits of its denominator.
                ((LAMBDA (P RN RD BN BD K)
                   (LOOP (COND ((ODDP N)
                                (SETQ RN (* RN BN) RD (* RD BD))
                                (IF (PLUSP (SETQ K (- P (INTEGER-LENGTH RD))))
                                    NIL
                                    (SETQ RN (SHIFT RN K) RD (SHIFT RD K)))))
                         ((ZEROP (SETQ N (SHIFT N -1))) (ROUND/ RN RD))
                         (SETQ BN (* BN BN) BD (* BD BD))
                         (IF (PLUSP (SETQ K (- P (INTEGER-LENGTH BD))))
                             NIL
                             (SETQ BN (SHIFT BN K) BD (SHIFT BD K)))))
                 (+ (* *PRECISION* (PRECISION)) 18) 1 1 (NUMERATOR M) (DENOMINATOR M) NIL))))
        ((> N 1) (* (EXPT-AUX M (FLOOR N)) (EXPT-AUX M (- N (FLOOR N)))))
        ((MINUSP M)
         (OR (EXACT-ROOT-AUX M N) (INVALID-ARGUMENT-AUX 'EXPTTRAP (LIST M N))))
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL)))
         (OR (EXACT-ROOT-AUX M N) (EXPTTRAP M N "Exact Mode")))
        ((> N 1/2) (/ M (EXPT-AUX M (- 1 N))))
        ((> (+ (* 2 (NUMERATOR N)) (DENOMINATOR N)) ^NUMBER) (EXP (* N (LN M))))
        ((INTEGERP M) (RROOT (EXPT-AUX M (NUMERATOR N)) (DENOMINATOR N)))
        (T (/ (RROOT (EXPT-AUX (NUMERATOR M) (NUMERATOR N)) (DENOMINATOR N))
              (RROOT (EXPT-AUX (DENOMINATOR M) (NUMERATOR N)) (DENOMINATOR N))))))

(DEFUN SQRT (N) (EXPT N 1/2))

; ---------------------------------------------------------------------------------------
; pi, by Ramanujan's series

(DEFUN PI ()
  (IF (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))
      (GET-CONSTANT '*PI* '(PI-AUX))
      (PITRAP "Exact Mode")))

(DEFUN PI-AUX ()
  ((LAMBDA (P M N TERM NUMR DENR B)
     (LOOP ((ZEROP TERM) (ROUND/ NUMR DENR))
           (SETQ M (ADD1 M)
                 N (+ N 21460)
                 TERM (* TERM (SUB1 (* 2 M)) (- 1 (* 4 M)) (- (* 4 M) 3))
                 B (* M M M 24893568)
                 NUMR (* NUMR B)
                 DENR (+ (* DENR B) (* N TERM)))
           (SHIFT-SERIES-AUX (- (INTEGER-LENGTH DENR) (INTEGER-LENGTH N)))))
   (* *PRECISION* (PRECISION)) 0 1123 1 3528 1123 NIL))

; ---------------------------------------------------------------------------------------
; Sine, cosine and tangent. The argument is divided by pi/4: the integer part is the
; octant, the fraction the position in it; the series then runs on at most pi/2. The
; reduction is exact (mode RATIONAL), so that an argument close to a multiple of pi/4
; keeps its distance from it; only the series result is rounded.

(DEFUN SIN (N)
  (COND ((NOT (NUMBERP N)) (SINTRAP N "Nonnumeric Argument"))
        ((ZEROP N) 0)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (SINTRAP N "Exact Mode"))
        (T ((LAMBDA (*EXACT-MODE* Q D)
              (SETQ Q (/ N (/ (PI) 4)) D (DIVIDE (NUMERATOR Q) (DENOMINATOR Q)))
              (SINCOS (MOD (CAR D) 8) (/ (CDR D) (DENOMINATOR Q))))
            'RATIONAL NIL NIL))))

(DEFUN COS (N)
  (COND ((NOT (NUMBERP N)) (COSTRAP N "Nonnumeric Argument"))
        ((ZEROP N) 1)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (COSTRAP N "Exact Mode"))
        (T ((LAMBDA (*EXACT-MODE* Q D)
              (SETQ Q (/ N (/ (PI) 4)) D (DIVIDE (NUMERATOR Q) (DENOMINATOR Q)))
              (SINCOS (MOD (+ 2 (CAR D)) 8) (/ (CDR D) (DENOMINATOR Q))))
            'RATIONAL NIL NIL))))

(DEFUN TAN (N) (/ (SIN N) (COS N)))

; The sine of (octant N + fraction Q) x pi/4: the sine or cosine series of Q pi/4 or of
; (1 - Q) pi/4, whichever the octant's identity names.
(DEFUN SINCOS (N Q)
  (COND ((> N 3) (- (SINCOS (- N 4) Q)))
        (T ((LAMBDA (ARG)
              (IF (OR (= N 0) (= N 3))
                  (SINCOS-AUX ARG 1 (NUMERATOR ARG) (DENOMINATOR ARG))
                  (SINCOS-AUX ARG 0 1 1)))
            (* (IF (ODDP N) (- 1 Q) Q) (/ (PI) 4))))))

; The sine series of ARG (N 1, NUMR/DENR the argument) or the cosine series (N 0, 1/1):
; each step multiplies the term by -ARG^2 / ((N - 1) N).
(DEFUN SINCOS-AUX (ARG N NUMR DENR)
  ((LAMBDA (P A2N A2D TERM FACTOR)
     (SETQ TERM NUMR)
     (LOOP ((ZEROP TERM) (ROUND/ NUMR DENR))
           (SETQ N (+ N 2)
                 FACTOR (* (SUB1 N) N A2D)
                 DENR (* FACTOR DENR)
                 TERM (* A2N TERM)
                 NUMR (+ (* FACTOR NUMR) TERM))
           (SHIFT-SERIES-AUX (INTEGER-LENGTH NUMR))))
   (+ (* *PRECISION* (PRECISION)) 14)
   (- (* (NUMERATOR ARG) (NUMERATOR ARG)))
   (* (DENOMINATOR ARG) (DENOMINATOR ARG))
   NIL NIL))

; ---------------------------------------------------------------------------------------
; Inverse functions

(DEFUN ATAN (N M)
  (COND ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL)))
         (IF M (ATANTRAP N M "Exact Mode") (ATANTRAP N "Exact Mode")))
        ((NOT (NUMBERP N)) (IF M (ATANTRAP N M "Nonnumeric Argument") (ATANTRAP N "Nonnumeric Argument")))
        ((NUMBERP M)
         (COND ((PLUSP M) (ATAN (/ N M)))
               ((ZEROP M)
                (COND ((PLUSP N) (/ (PI) 2))
                      ((MINUSP N) (- (/ (PI) 2)))
                      (T (INVALID-ARGUMENT-AUX 'ATANTRAP (LIST N M)))))
               ((ZEROP N) (PI))
               ((MINUSP N) (- (- (/ (PI) 2)) (ATAN (/ M N))))
               (T (+ (/ (PI) 2) (ATAN (/ (- M) N))))))
        (M (ATANTRAP N M "Nonnumeric Argument"))
        ((MINUSP N) (- (ATAN (- N))))
        ((> N 1) (- (/ (PI) 2) (ATAN (/ 1 N))))
        ; atan n = n/(1 + n^2) (1 + (2/3) y + (2 4/(3 5)) y^2 + ..), y = n^2/(1 + n^2)
        (T ((LAMBDA (P A B YN YD INDX TERM NUMR DENR)
              (SETQ YN (* A A) YD (+ YN (* B B)))
              (LOOP ((ZEROP TERM))
                    (SETQ INDX (+ INDX 2)
                          TERM (* (SUB1 INDX) YN TERM)
                          NUMR (+ TERM (* INDX YD NUMR))
                          DENR (* INDX YD DENR))
                    (SHIFT-SERIES-AUX (INTEGER-LENGTH NUMR)))
              (ROUND/ (* A B NUMR) (* YD DENR)))
            (+ (* *PRECISION* (PRECISION)) 14) (NUMERATOR N) (DENOMINATOR N) NIL NIL 1 1 1 1))))

(DEFUN ASIN (N)
  (COND ((NOT (NUMBERP N)) (ASINTRAP N "Nonnumeric Argument"))
        ((> (ABS N) 1) (INVALID-ARGUMENT-AUX 'ASINTRAP (LIST N)))
        ((ZEROP N) 0)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (ASINTRAP N "Exact Mode"))
        ((MINUSP N) (- (ASIN (- N))))
        ((= N 1) (/ (PI) 2))
        (T (ATAN (NUMERATOR N)
                 (SQRT (* (- (DENOMINATOR N) (NUMERATOR N)) (+ (DENOMINATOR N) (NUMERATOR N))))))))

(DEFUN ACOS (N)
  (COND ((NOT (NUMBERP N)) (ACOSTRAP N "Nonnumeric Argument"))
        ((> (ABS N) 1) (INVALID-ARGUMENT-AUX 'ACOSTRAP (LIST N)))
        ((= N 1) 0)
        ((NOT (OR (NULL *EXACT-MODE*) (EQ *EXACT-MODE* 'RATIONAL))) (ACOSTRAP N "Exact Mode"))
        ((= N -1) (PI))
        (T (ATAN (SQRT (* (- (DENOMINATOR N) (NUMERATOR N)) (+ (DENOMINATOR N) (NUMERATOR N))))
                 (NUMERATOR N)))))
