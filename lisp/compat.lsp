; The compatibility layer: SETF, LET, DO, CASE, PROG and the other forms people write,
; as macros and functions over the kernel's special forms.
;
; Macros are expanded again at every call, so the expanders are written for speed: one
; pass over their operands, no intermediate lists, constant parts shared as quoted data.
; Every definition here uses kernel forms only (never the macros of this file), so that
; calling a library function costs no expansion.
;
; A parameter of an inner LAMBDA is a local variable; lambda lists of the named
; definitions are exactly the ones GETD is meant to show.

(SETQ *GENSYM-PREFIX* 'G)
(SETQ *GENSYM-COUNT* 0)
(SETQ *RANDOM-STATE* 91667255)

; ---------------------------------------------------------------------------------------
; Symbols and definitions

(DEFUN GENSYM (ATM)
  (COND ((NULL ATM))
        ((SYMBOLP ATM) (SETQ *GENSYM-PREFIX* ATM))
        ((AND (INTEGERP ATM) (>= ATM 0)) (SETQ *GENSYM-COUNT* ATM)))
  (PROG1 (PACK* *GENSYM-PREFIX* *GENSYM-COUNT*)
         (SETQ *GENSYM-COUNT* (ADD1 *GENSYM-COUNT*))))

(DEFUN EVAL-FUNCTION-P (SYM) (EQ (GETD SYM T) 'LAMBDA))
(DEFUN NO-EVAL-FUNCTION-P (SYM) (EQ (GETD SYM T) 'NLAMBDA))
(DEFUN MACRO-FUNCTION-P (SYM) (EQ (GETD SYM T) 'MACRO))
(DEFUN SPECIAL-FORM-P (SYM) (EQ (GETD SYM T) 'SPECIAL))
(DEFUN FBOUNDP (SYM) (GETD SYM T))

(DEFUN FUNCTIONP (OBJ)
  (COND ((SYMBOLP OBJ))
        ((ATOM OBJ) NIL)
        ((EQ (CAR OBJ) 'LAMBDA))))

(DEFUN SYMBOL-VALUE (SYM) (IF (SYMBOLP SYM) (CAR SYM)))
(DEFUN SYMBOL-PLIST (SYM) (IF (SYMBOLP SYM) (CDR SYM)))

(DEFUN SYMBOL-FUNCTION (SYM)
  (COND ((NOT (SYMBOLP SYM)) NIL)
        ((GETD SYM T) (GETD SYM))
        (T (BREAK (LIST 'SYMBOL-FUNCTION SYM) "Undefined Function"))))

(DEFUN MACRO-FUNCTION (SYM) (IF (EQ (GETD SYM T) 'MACRO) (GETD SYM)))

; ---------------------------------------------------------------------------------------
; Characters, bits and integers

(DEFUN CHAR-CODE (SYM) (IF (SYMBOLP SYM) (ASCII SYM)))

(DEFUN CODE-CHAR (N) (IF (AND (INTEGERP N) (>= N 0) (<= N 255)) (ASCII N)))

(DEFUN LOGEQV LST (REDUCE '(LAMBDA (A B) (LOGNOT (LOGXOR A B))) LST -1))

(DEFUN LOGTEST (N M) (NOT (ZEROP (LOGAND N M))))

(DEFUN LOGBITP (INDEX N) (LOGTEST (SHIFT 1 INDEX) N))

; SHIFT moves the magnitude, so a negative number shifted right rounds toward zero; the
; arithmetic shift rounds toward minus infinity: -(((|n| - 1) >> k) + 1).
(DEFUN ASH (N COUNT)
  (COND ((AND (INTEGERP N) (INTEGERP COUNT) (MINUSP N) (MINUSP COUNT))
         (- -1 (SHIFT (- -1 N) COUNT)))
        (T (SHIFT N COUNT))))

(DEFUN PARSE-INTEGER (SYM RADIX)
  ((LAMBDA (C SIGN VALUE D)
     (SETQ *STRING-INDEX* 0)
     (LOOP ((NOT (OR (EQ (SETQ C (CHAR SYM *STRING-INDEX*)) '| |)
                     (EQ C (ASCII 9)))))
           (INCQ *STRING-INDEX*))
     (COND ((EQ C '-) (SETQ SIGN -1) (INCQ *STRING-INDEX*))
           ((EQ C '+) (INCQ *STRING-INDEX*)))
     (COND ((SETQ D (DIGIT-CHAR-P (CHAR SYM *STRING-INDEX*) RADIX))
            (SETQ VALUE D)
            (LOOP ((NOT (SETQ D (DIGIT-CHAR-P (CHAR SYM (INCQ *STRING-INDEX*)) RADIX)))
                   (* SIGN VALUE))
                  (SETQ VALUE (+ (* VALUE (IF (AND (INTEGERP RADIX) (>= RADIX 2) (<= RADIX 36))
                                              RADIX 10))
                                 D))))))
   NIL 1 0 NIL))

; ---------------------------------------------------------------------------------------
; Random numbers: a 32-bit linear congruential generator.

(DEFUN RANDOM-STATE-P (OBJ) (AND (INTEGERP OBJ) (>= OBJ 0)))

(DEFUN MAKE-RANDOM-STATE (STATE)
  (COND ((NULL STATE) *RANDOM-STATE*)
        ((EQ STATE T) (TIME))
        ((RANDOM-STATE-P STATE) STATE)))

(DEFUN RANDOM (N STATE)
  (IF (RANDOM-STATE-P STATE) (SETQ *RANDOM-STATE* STATE))
  (SETQ *RANDOM-STATE* (LOGAND (+ (* 3141592653 *RANDOM-STATE*) 1) 4294967295))
  (COND ((AND (INTEGERP N) (PLUSP N))
         ((LAMBDA (ANS BL COUNT)
            (LOOP (SETQ COUNT (- COUNT 32))
                  ((> BL COUNT) (SHIFT (* N ANS) COUNT))
                  (SETQ *RANDOM-STATE* (LOGAND (+ (* 3141592653 *RANDOM-STATE*) 1) 4294967295))
                  (SETQ ANS (+ (SHIFT ANS 32) *RANDOM-STATE*))))
          *RANDOM-STATE* (- -10 (INTEGER-LENGTH N)) 0))
        ((NUMBERP N)
         ((LAMBDA (A) (/ (* (ABS N) (RANDOM A)) A))
          (SHIFT 1 (- (* 16 (ADD1 (MAX (PRECISION) 1))) 10))))))

; ---------------------------------------------------------------------------------------
; Console questions and input

(DEFUN READ-CHAR-NO-HANG (SOURCE EOF-VALUE-P EOF-VALUE)
  (IF (OR (LISTEN SOURCE) (INPUT-FILE-P SOURCE))
      ((LAMBDA (B) (IF (INTEGERP B) (ASCII B) B))
       (READ-BYTE SOURCE EOF-VALUE-P EOF-VALUE))))

(DEFUN Y-OR-N-P (MSG)
  ((LAMBDA (KEY)
     (COND (MSG (FRESH-LINE T) (WRITE-STRING MSG T) (WRITE-STRING " (Y/N) " T)))
     (CLEAR-INPUT T)
     (LOOP (SETQ KEY (CHAR-UPCASE (ASCII (READ-BYTE T))))
           ((EQ KEY 'Y) (WRITE-STRING KEY T) T)
           ((EQ KEY 'N) (WRITE-STRING KEY T) NIL)
           (WRITE-BYTE 7 1 T)))
   NIL))

(DEFUN YES-OR-NO-P (MSG)
  ((LAMBDA (LINE)
     (CLEAR-INPUT T)
     (LOOP (COND (MSG (FRESH-LINE T) (WRITE-STRING MSG T) (WRITE-STRING " (Yes or No) " T)))
           (WRITE-BYTE 7 1 T)
           (SETQ LINE (STRING-UPCASE (READ-LINE T)))
           ((EQ LINE 'YES) T)
           ((EQ LINE 'NO) NIL)))
   NIL))

; ---------------------------------------------------------------------------------------
; Simple macros

(DEFMACRO PROG2 (F1 . FORMS) (LIST 'PROGN F1 (CONS 'PROG1 FORMS)))
(DEFMACRO WHEN (TEST . FORMS) (LIST 'IF TEST (CONS 'PROGN FORMS)))
(DEFMACRO UNLESS (TEST . FORMS) (LIST 'IF TEST NIL (CONS 'PROGN FORMS)))

(DEFMACRO PUSHNEW (OBJ SYM TEST)
  (LIST 'SETQ SYM (IF TEST (LIST 'ADJOIN OBJ SYM TEST) (LIST 'ADJOIN OBJ SYM))))

(DEFMACRO STRING-EQUAL (A B) (LIST 'STRING= A B T))
(DEFMACRO STRING-LESSP (A B) (LIST 'STRING< A B T))
(DEFMACRO STRING-GREATERP (A B) (LIST 'STRING> A B T))
(DEFMACRO STRING-NOT-GREATERP (A B) (LIST 'STRING<= A B T))
(DEFMACRO STRING-NOT-LESSP (A B) (LIST 'STRING>= A B T))
(DEFMACRO STRING-NOT-EQUAL (A B) (LIST 'STRING/= A B T))

; ---------------------------------------------------------------------------------------
; CASE binds the key to the dynamic variable KEY, visible in the clauses.

(DEFMACRO CASE (KEYFORM . CASES)
  ((LAMBDA (CLAUSES C K)
     (LOOP ((ATOM CASES))
           (SETQ C (POP CASES) K (CAR C))
           (PUSH (CONS (COND ((OR (EQ K T) (EQ K 'OTHERWISE)) T)
                             ((ATOM K) (LIST 'EQL 'KEY (LIST 'QUOTE K)))
                             (T (LIST 'MEMBER 'KEY (LIST 'QUOTE K))))
                       (OR (CDR C) '(NIL)))
                 CLAUSES))
     (LIST (LIST 'LAMBDA '(KEY) (CONS 'COND (NREVERSE CLAUSES))) KEYFORM))
   NIL NIL NIL))

; ---------------------------------------------------------------------------------------
; Binding forms. A letlist element is VAR, (VAR INIT) or, for DO and DO*, (VAR INIT STEP).
; LET and DO pass the inits as lambda arguments; LET* and DO* pass each variable's own
; value and assign the inits in order, so that each init sees the variables before it.

(DEFMACRO LET (LETLIST . FORMS)
  ((LAMBDA (VARS INITS E)
     (LOOP ((ATOM LETLIST))
           (SETQ E (POP LETLIST))
           (COND ((ATOM E) (PUSH E VARS) (PUSH NIL INITS))
                 (T (PUSH (CAR E) VARS) (PUSH (CADR E) INITS))))
     (CONS (LIST* 'LAMBDA (NREVERSE VARS) FORMS) (NREVERSE INITS)))
   NIL NIL NIL))

(DEFMACRO LET* (LETLIST . FORMS)
  ((LAMBDA (VARS SETS E)
     (LOOP ((ATOM LETLIST))
           (SETQ E (POP LETLIST))
           (COND ((ATOM E) (PUSH E VARS) (SETQ SETS (LIST* NIL E SETS)))
                 (T (PUSH (CAR E) VARS) (SETQ SETS (LIST* (CADR E) (CAR E) SETS)))))
     (SETQ VARS (NREVERSE VARS))
     (CONS (LIST* 'LAMBDA VARS (IF SETS (CONS (CONS 'SETQ (NREVERSE SETS)) FORMS) FORMS))
           VARS))
   NIL NIL NIL))

(DEFMACRO DO (LETLIST . FORMS)
  ((LAMBDA (VARS INITS STEPS E)
     (LOOP ((ATOM LETLIST))
           (SETQ E (POP LETLIST))
           (COND ((ATOM E) (PUSH E VARS) (PUSH NIL INITS))
                 (T (PUSH (CAR E) VARS) (PUSH (CADR E) INITS)
                    (IF (CDDR E) (SETQ STEPS (LIST* (CADDR E) (CAR E) STEPS))))))
     (CONS (LIST 'LAMBDA (NREVERSE VARS)
                 (CONS 'LOOP (IF STEPS (APPEND FORMS (LIST (CONS 'PSETQ (NREVERSE STEPS))))
                                 FORMS)))
           (NREVERSE INITS)))
   NIL NIL NIL NIL))

(DEFMACRO DO* (LETLIST . FORMS)
  ((LAMBDA (VARS SETS STEPS E)
     (LOOP ((ATOM LETLIST))
           (SETQ E (POP LETLIST))
           (COND ((ATOM E) (PUSH E VARS) (SETQ SETS (LIST* NIL E SETS)))
                 (T (PUSH (CAR E) VARS) (SETQ SETS (LIST* (CADR E) (CAR E) SETS))
                    (IF (CDDR E) (SETQ STEPS (LIST* (CADDR E) (CAR E) STEPS))))))
     (SETQ VARS (NREVERSE VARS)
           FORMS (CONS 'LOOP (IF STEPS (APPEND FORMS (LIST (CONS 'SETQ (NREVERSE STEPS))))
                                 FORMS)))
     (CONS (IF SETS (LIST 'LAMBDA VARS (CONS 'SETQ (NREVERSE SETS)) FORMS)
               (LIST 'LAMBDA VARS FORMS))
           VARS))
   NIL NIL NIL NIL))

; The list and the count are held in the variables DOLIST$ and DOTIMES$. Every expansion
; uses the same symbol: nested loops bind it again and get their own value back when the
; inner loop ends, and no new symbol is made each time a loop runs (a fresh symbol per
; expansion would fill the atom space, since macros expand at every call).

(DEFMACRO DOLIST ((VAR LISTFORM RESULTFORM) . FORMS)
  (LIST 'LET (LIST (LIST 'DOLIST$ LISTFORM))
        (LIST* 'LOOP (LIST '(ATOM DOLIST$) RESULTFORM) (LIST 'SETQ VAR '(POP DOLIST$)) FORMS)))

(DEFMACRO DOTIMES ((VAR COUNTFORM RESULTFORM) . FORMS)
  (LIST 'LET (LIST (LIST VAR 0) (LIST 'DOTIMES$ COUNTFORM))
        (CONS 'LOOP (CONS (LIST (LIST '>= VAR 'DOTIMES$) RESULTFORM)
                          (APPEND FORMS (LIST (LIST 'INCQ VAR)))))))

; ---------------------------------------------------------------------------------------
; PROG: the statements run one by one with EVAL; GO names the label to continue after,
; and the jump happens when the running statement has finished.

(DEFUN PROG (NLAMBDA LST$
  (EVAL (LIST (LIST 'LAMBDA (CAR LST$) '(PROG-AUX (CDR LST$)))))))

(DEFUN GO (NLAMBDA (LABEL$) (SETQ GO-LABEL$ LABEL$)))

(DEFUN PROG-AUX (BDY$ LST$ GO-LABEL$ ANS$)
  (SETQ LST$ BDY$)
  (LOOP ((ATOM LST$) ANS$)
        (SETQ ANS$ (EVAL (POP LST$)))
        (COND (GO-LABEL$ (SETQ LST$ (CDR (MEMBER GO-LABEL$ BDY$)) GO-LABEL$ NIL)))))

; ---------------------------------------------------------------------------------------
; SETF. Accessors of the CxR family and FIRST .. TENTH name, in their property lists, the
; cell that an assignment through them changes.

(MAPC '(LAMBDA (E) (PUT (CAR E) (CADR E) (CADDR E)))
      '((CAAR CAR CAR) (CADR CAR CDR) (CDAR CDR CAR) (CDDR CDR CDR)
        (CAAAR CAR CAAR) (CAADR CAR CADR) (CADAR CAR CDAR) (CADDR CAR CDDR)
        (CDAAR CDR CAAR) (CDADR CDR CADR) (CDDAR CDR CDAR) (CDDDR CDR CDDR)
        (CAAAAR CAR CAAAR) (CAAADR CAR CAADR) (CAADAR CAR CADAR) (CAADDR CAR CADDR)
        (CADAAR CAR CDAAR) (CADADR CAR CDADR) (CADDAR CAR CDDAR) (CADDDR CAR CDDDR)
        (CDAAAR CDR CAAAR) (CDAADR CDR CAADR) (CDADAR CDR CADAR) (CDADDR CDR CADDR)
        (CDDAAR CDR CDAAR) (CDDADR CDR CDADR) (CDDDAR CDR CDDAR) (CDDDDR CDR CDDDR)
        (FIRST NTH 0) (SECOND NTH 1) (THIRD NTH 2) (FOURTH NTH 3) (FIFTH NTH 4)
        (SIXTH NTH 5) (SEVENTH NTH 6) (EIGHTH NTH 7) (NINTH NTH 8) (TENTH NTH 9)))

; The assignment form for one place; every form made returns the new value. A place
; that no row fits is reported when the SETF is expanded.
(DEFUN MAKE-SET-FORM (PLACE VALUE)
  (COND ((OR (ATOM PLACE) (NOT (SYMBOLP (CAR PLACE)))) (INVALID-PLACE-AUX PLACE VALUE))
        ((EQ (CAR PLACE) 'CAR) (LIST 'CAR (LIST 'RPLACA (CADR PLACE) VALUE)))
        ((OR (EQ (CAR PLACE) 'CDR) (EQ (CAR PLACE) 'REST)) (LIST 'CDR (LIST 'RPLACD (CADR PLACE) VALUE)))
        ((EQ (CAR PLACE) 'NTH)
         (LIST 'CAR (LIST 'RPLACA (LIST 'NTHCDR (CADR PLACE) (CADDR PLACE)) VALUE)))
        ((EQ (CAR PLACE) 'GET) (LIST 'PUT (CADR PLACE) (CADDR PLACE) VALUE))
        ((EQ (CAR PLACE) 'SYMBOL-FUNCTION) (LIST 'PUTD (CADR PLACE) VALUE))
        ((GET (CAR PLACE) 'CAR)
         (LIST 'CAR (LIST 'RPLACA (LIST (GET (CAR PLACE) 'CAR) (CADR PLACE)) VALUE)))
        ((GET (CAR PLACE) 'CDR)
         (LIST 'CDR (LIST 'RPLACD (LIST (GET (CAR PLACE) 'CDR) (CADR PLACE)) VALUE)))
        ((GET (CAR PLACE) 'NTH)
         (LIST 'CAR (LIST 'RPLACA (LIST 'NTHCDR (GET (CAR PLACE) 'NTH) (CADR PLACE)) VALUE)))
        ((EQ (GETD (CAR PLACE) T) 'MACRO) (CAR (SETF-AUX (LIST (MACROEXPAND PLACE) VALUE))))
        (T (INVALID-PLACE-AUX PLACE VALUE))))

; The error of a place that cannot be assigned. Should the break loop continue, the value
; BREAK returns is the value of the SETF form (the same expansion again would only give
; the same error).
(DEFUN INVALID-PLACE-AUX (PLACE VALUE)
  (LIST 'QUOTE (BREAK (LIST 'SETF PLACE VALUE) "Invalid Place Form")))

; The assignment forms of the place/value pairs of LST, in order.
(DEFUN SETF-AUX (LST)
  (IF (CONSP LST)
      (CONS (COND ((NOT (SYMBOLP (CAR LST))) (MAKE-SET-FORM (CAR LST) (CADR LST)))
                  ((CDR LST) (LIST 'SETQ (CAR LST) (CADR LST)))
                  (T (LIST 'SETQ (CAR LST))))
            (SETF-AUX (CDDR LST)))))

; One pair, the common case, is made here directly.
(DEFMACRO SETF LST
  (COND ((ATOM LST) NIL)
        ((CDDR LST) (CONS 'PROGN (SETF-AUX LST)))
        ((NOT (SYMBOLP (CAR LST))) (MAKE-SET-FORM (CAR LST) (CADR LST)))
        ((CDR LST) (LIST 'SETQ (CAR LST) (CADR LST)))
        (T (LIST 'SETQ (CAR LST)))))

(DEFMACRO INCF (PLACE N)
  (COND ((SYMBOLP PLACE) (IF N (LIST 'INCQ PLACE N) (LIST 'INCQ PLACE)))
        (T (MAKE-SET-FORM PLACE (IF N (LIST '+ PLACE N) (LIST 'ADD1 PLACE))))))

(DEFMACRO DECF (PLACE N)
  (COND ((SYMBOLP PLACE) (IF N (LIST 'DECQ PLACE N) (LIST 'DECQ PLACE)))
        (T (MAKE-SET-FORM PLACE (IF N (LIST '- PLACE N) (LIST 'SUB1 PLACE))))))
