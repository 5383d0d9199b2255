; Flavors: objects with instance variables, multiple inheritance, included and required
; flavors, primary methods, :BEFORE and :AFTER daemons, :AND and :OR combination and
; whoppers around methods, on top of property lists.
;
; A flavor is a symbol whose property list holds INH-FLAVS, INST-VARS, INC-FLAVS and
; REQ-FLAVS, its primary methods under the message, its daemons under (:BEFORE message)
; and (:AFTER message), its whoppers under (:AROUND message) and the combination of a
; message under message-COMB. An instance is a symbol whose property list holds
; PARENT-FLAVORS (its component list) and one entry per instance variable. Methods are
; lambda expressions in list form; the combined method is built again at every send.
;
; Only kernel forms are used here. Locals of the functions that evaluate forms of the
; user (SEND!F, PAIRUP!F, the DEFFLAVOR and MAKE-INSTANCE expanders) end in !F, so that
; the dynamic bindings they make cannot capture the user's variables.

(SETQ *ALL-FLAVOR-NAMES* NIL)
(SETQ *INSTANCE-COUNT* 0)
(SETQ FLAVS NIL)

(DEFUN CAR-EQUAL (X Y) (EQUAL (CAR X) (CAR Y)))

; The inheritance of FLAVOR walked depth first in preorder, each flavor at its first
; occurrence, returned reversed: for (A B C) with B and C on VANILLA-FLAVOR, the walk
; A B V C gives (C V B A). Not descending into a flavor seen before yields the same
; first occurrences as the full walk, in linear time, and ends on circular inheritance.
(DEFUN INH-FLAVS!F (FLAVOR TODO SEEN)
  (SETQ TODO (LIST FLAVOR))
  (LOOP
    ((ATOM TODO) SEEN)
    (SETQ FLAVOR (POP TODO))
    (IF (NOT (MEMBER FLAVOR SEEN))
        (SETQ SEEN (CONS FLAVOR SEEN)
              TODO (APPEND (GET FLAVOR 'INH-FLAVS) TODO)))))

; The component list of FLAVOR, the flavor itself first. The reduced walk is taken
; from the front; a flavor whose included flavors are neither taken nor waiting puts
; them in front of the waiting list first, else it moves to the front of the result.
(DEFUN INH-INC-FLAVS!F (FLAVOR WAITING RESULT NEW INCS)
  (SETQ WAITING (INH-FLAVS!F FLAVOR))
  (LOOP
    ((ATOM WAITING) RESULT)
    (SETQ NEW NIL INCS (GET (CAR WAITING) 'INC-FLAVS))
    (LOOP
      ((ATOM INCS))
      (IF (NOT (OR (MEMBER (CAR INCS) RESULT) (MEMBER (CAR INCS) WAITING)
                   (MEMBER (CAR INCS) NEW)))
          (PUSH (CAR INCS) NEW))
      (POP INCS))
    (IF NEW
        (SETQ WAITING (APPEND (NREVERSE NEW) WAITING))
        (IF (MEMBER (CAR WAITING) RESULT)
            (POP WAITING)
            (PUSH (POP WAITING) RESULT)))))

; The required flavors of FLAVORS that are not among them, each once and in order,
; followed by FLAVORS.
(DEFUN REQ-FLAVS!F (FLAVORS L REQS MISSING)
  (SETQ L FLAVORS)
  (LOOP
    ((ATOM L) (APPEND (NREVERSE MISSING) FLAVORS))
    (SETQ REQS (GET (POP L) 'REQ-FLAVS))
    (LOOP
      ((ATOM REQS))
      (IF (NOT (OR (MEMBER (CAR REQS) FLAVORS) (MEMBER (CAR REQS) MISSING)))
          (PUSH (CAR REQS) MISSING))
      (POP REQS))))

; The instance variables of FLAVORS as (variable . default): all INST-VARS in order,
; reversed, each name kept once, so the default of the first flavor declaring it wins.
(DEFUN INH-VARS!F (FLAVORS ALL VARS)
  (LOOP
    ((ATOM FLAVORS))
    (SETQ VARS (GET (POP FLAVORS) 'INST-VARS))
    (LOOP
      ((ATOM VARS))
      (PUSH (POP VARS) ALL)))
  (DELETE-DUPLICATES ALL 'CAR-EQUAL))

; An init list (:A 1 :B 2) as ((A . 1) (B . 2)), each value evaluated now, each name
; without its leading colon.
(DEFUN PAIRUP!F (LST!F RESULT!F NAME!F)
  (LOOP
    ((ATOM LST!F) (NREVERSE RESULT!F))
    (SETQ NAME!F (POP LST!F))
    (IF (AND (SYMBOLP NAME!F) (EQ (CHAR NAME!F 0) '|:|))
        (SETQ NAME!F (SUBSTRING NAME!F 1)))
    (PUSH (CONS NAME!F (EVAL (POP LST!F))) RESULT!F)))

; FORM with every reference to the instance variable VAR made (GET SELF 'VAR) and every
; assignment of it (PUT SELF 'VAR value); quoted forms are left alone.
(DEFUN VAR-SUBST!F (VAR FORM NEW)
  (COND
    ((EQ FORM VAR) (LIST 'GET 'SELF (LIST 'QUOTE VAR)))
    ((ATOM FORM) FORM)
    ((EQ (CAR FORM) 'QUOTE) FORM)
    ((EQ (CAR FORM) 'SETQ) (PARSE-SETQ!F VAR (CDR FORM)))
    (T (LOOP
         ((ATOM FORM) (NCONC (NREVERSE NEW) FORM))
         (PUSH (VAR-SUBST!F VAR (POP FORM)) NEW)))))

; The operands PAIRS of a SETQ, for the instance variable VAR: one assignment per pair,
; (PUT SELF 'VAR value) for VAR and (SETQ name value) for the others, a PROGN when there
; are several; a SETQ that does not assign VAR only has its values rewritten.
(DEFUN PARSE-SETQ!F (VAR PAIRS L FORMS NAME)
  (SETQ L PAIRS)
  (LOOP
    ((ATOM L))
    ((EQ (CAR L) VAR))
    (SETQ L (CDR (CDR L))))
  ((ATOM L)
    (LOOP
      ((ATOM PAIRS) (CONS 'SETQ (NREVERSE FORMS)))
      (PUSH (POP PAIRS) FORMS)
      (IF (CONSP PAIRS) (PUSH (VAR-SUBST!F VAR (POP PAIRS)) FORMS))))
  (LOOP
    ((ATOM PAIRS))
    (SETQ NAME (POP PAIRS))
    (PUSH (IF (EQ NAME VAR)
              (LIST 'PUT 'SELF (LIST 'QUOTE VAR) (VAR-SUBST!F VAR (CAR PAIRS)))
              (LIST 'SETQ NAME (VAR-SUBST!F VAR (CAR PAIRS))))
          FORMS)
    (POP PAIRS))
  ((CDR FORMS) (CONS 'PROGN (NREVERSE FORMS)))
  (CAR FORMS))

; The methods stored under KEY on FLAVORS, in order, those that exist.
(DEFUN MAP-METHOD!F (FLAVORS KEY RESULT M)
  (LOOP
    ((ATOM FLAVORS) (NREVERSE RESULT))
    (SETQ M (GET (POP FLAVORS) KEY))
    (IF M (PUSH M RESULT))))

; The first property KEY found on FLAVORS, in order.
(DEFUN FIND-METHOD!F (FLAVORS KEY M)
  (LOOP
    ((ATOM FLAVORS) NIL)
    ((SETQ M (GET (POP FLAVORS) KEY)) M)))

; Calls (method . V) of each of METHODS.
(DEFUN METHOD-CALLS!F (METHODS V RESULT)
  (LOOP
    ((ATOM METHODS) (NREVERSE RESULT))
    (PUSH (CONS (POP METHODS) V) RESULT)))

; BREAK for a message that nothing claims. A lambda expression it returns is used as
; the method; any other value becomes the value of the send.
(DEFUN UNCLAIMED!F (OBJECT MESSAGE R)
  (SETQ R (BREAK (LIST OBJECT MESSAGE) "Unclaimed Message"))
  ((AND (CONSP R) (EQ (CAR R) 'LAMBDA)) R)
  (LIST 'LAMBDA '(SELF) (LIST 'QUOTE R)))

; The combined method of MESSAGE for the component list FLAVORS, as a lambda
; expression.
(DEFUN METHOD-COMB!F (FLAVORS MESSAGE OBJECT PRIMARIES COMB BEFORES AFTERS V)
  (SETQ FLAVS FLAVORS)
  (SETQ PRIMARIES (MAP-METHOD!F FLAVORS MESSAGE))
  (SETQ COMB (OR (AND (SYMBOLP MESSAGE) (FIND-METHOD!F FLAVORS (PACK* MESSAGE '-COMB)))
                 '(:DAEMON)))
  (IF (AND (CONSP COMB) (EQ (CAR COMB) ':DAEMON))
      (SETQ BEFORES (MAP-METHOD!F FLAVORS (LIST ':BEFORE MESSAGE))
            AFTERS (MAP-METHOD!F FLAVORS (LIST ':AFTER MESSAGE))))
  (SETQ V (CAR (OR PRIMARIES BEFORES AFTERS)))
  ((NULL V) (UNCLAIMED!F OBJECT MESSAGE))
  (SETQ V (IF (AND (CONSP V) (EQ (CAR V) 'LAMBDA) (CONSP (CADR V))) (CADR V) '(SELF)))
  ((ATOM COMB) (UNCLAIMED!F OBJECT MESSAGE))
  ((EQ (CAR COMB) ':DAEMON)
    (LIST* 'LAMBDA V
           (NCONC (METHOD-CALLS!F BEFORES V)
                  (LIST (LIST* 'PROG1 (IF PRIMARIES (CONS (CAR PRIMARIES) V))
                               (METHOD-CALLS!F AFTERS V))))))
  ((NOT (MEMBER (CAR COMB) '(:AND :OR)))
    (UNCLAIMED!F OBJECT MESSAGE))
  ((EQ (CADR COMB) ':BASE-FLAVOR-LAST)
    (LIST 'LAMBDA V (CONS (IF (EQ (CAR COMB) ':AND) 'AND 'OR)
                          (METHOD-CALLS!F PRIMARIES V))))
  ((EQ (CADR COMB) ':BASE-FLAVOR-FIRST)
    (LIST 'LAMBDA V (CONS (IF (EQ (CAR COMB) ':AND) 'AND 'OR)
                          (METHOD-CALLS!F (REVERSE PRIMARIES) V))))
  (UNCLAIMED!F OBJECT MESSAGE))

; The whopper FORM with each (CONTINUE-WHOPPER . args) outside QUOTE made a call of
; INNER with SELF and the args.
(DEFUN WHOP-SUBST!F (FORM INNER NEW)
  ((ATOM FORM) FORM)
  ((EQ (CAR FORM) 'QUOTE) FORM)
  ((EQ (CAR FORM) 'CONTINUE-WHOPPER)
    (LIST* INNER 'SELF (CDR (WHOP-SUBST!F (CONS NIL (CDR FORM)) INNER))))
  (LOOP
    ((ATOM FORM) (NCONC (NREVERSE NEW) FORM))
    (PUSH (WHOP-SUBST!F (POP FORM) INNER) NEW)))

; Sends MESSAGE to OBJECT: the combined method wrapped in the whoppers of the
; components, the first outermost, applied to OBJECT and the argument forms ARGS, which
; are evaluated now.
(DEFUN SEND!F (OBJECT!F MESSAGE!F ARGS!F FLAVORS!F FN!F WHOPPERS!F)
  (SETQ FLAVORS!F (IF (SYMBOLP OBJECT!F) (GET OBJECT!F 'PARENT-FLAVORS)))
  (SETQ FN!F (METHOD-COMB!F FLAVORS!F MESSAGE!F OBJECT!F))
  (SETQ WHOPPERS!F (REVERSE (MAP-METHOD!F FLAVORS!F (LIST ':AROUND MESSAGE!F))))
  (LOOP
    ((ATOM WHOPPERS!F))
    (SETQ FN!F (WHOP-SUBST!F (POP WHOPPERS!F) FN!F)))
  (EVAL (LIST* FN!F (LIST 'QUOTE OBJECT!F) ARGS!F)))

; The form that calls BREAK with OBJECT and MESSAGE when it is evaluated.
(DEFUN BREAK-FORM!F (OBJECT MESSAGE)
  (LIST 'BREAK (LIST 'QUOTE OBJECT) (LIST 'QUOTE MESSAGE)))

; The property key of the method name METHOD!F: the message of (flavor message), or
; (type message) for (flavor type message) with type one of TYPES; NIL for any other form.
(DEFUN METHOD-KEY!F (METHOD!F TYPES)
  ((NOT (AND (CONSP METHOD!F) (CAR METHOD!F) (SYMBOLP (CAR METHOD!F)) (CONSP (CDR METHOD!F)))) NIL)
  ((NULL (CDR (CDR METHOD!F)))
    (IF (AND (CAR (CDR METHOD!F)) (ATOM (CAR (CDR METHOD!F)))) (CAR (CDR METHOD!F))))
  ((AND (MEMBER (CAR (CDR METHOD!F)) TYPES) (CONSP (CDR (CDR METHOD!F)))
        (NULL (CDR (CDR (CDR METHOD!F)))) (CAR (CDR (CDR METHOD!F)))
        (ATOM (CAR (CDR (CDR METHOD!F)))))
    (LIST (CAR (CDR METHOD!F)) (CAR (CDR (CDR METHOD!F)))))
  NIL)

; The error form for a method name that METHOD-KEY!F refused.
(DEFUN NAME-ERROR!F (METHOD!F)
  ((ATOM METHOD!F) (BREAK-FORM!F METHOD!F "Non-list Object"))
  ((OR (NULL (CAR METHOD!F)) (NOT (SYMBOLP (CAR METHOD!F))))
    (BREAK-FORM!F METHOD!F "Nonsymbolic Argument"))
  (BREAK-FORM!F METHOD!F "Keyword Not Handled"))

; Stores the method ARGS BODY under METHOD!F, a whopper when AROUND is not NIL, with the
; instance variables of the flavor, its components and their required flavors
; rewritten; the expansion of DEFMETHOD and DEFWHOPPER.
(DEFUN DEFINE-METHOD!F (METHOD!F ARGS BODY AROUND KEY VARS)
  (SETQ KEY (METHOD-KEY!F METHOD!F (IF (NOT AROUND) '(:BEFORE :AFTER))))
  ((NULL KEY) (NAME-ERROR!F METHOD!F))
  ((AND ARGS (ATOM ARGS)) (BREAK-FORM!F ARGS "Non-list Object"))
  ((AND BODY (ATOM BODY)) (BREAK-FORM!F BODY "Non-list Object"))
  (IF AROUND (SETQ KEY (LIST ':AROUND KEY)))
  (SETQ VARS (INH-VARS!F (REQ-FLAVS!F (INH-INC-FLAVS!F (CAR METHOD!F))))
        BODY (CONS NIL BODY))
  (LOOP
    ((ATOM VARS))
    (SETQ BODY (VAR-SUBST!F (CAR (POP VARS)) BODY)))
  (PUT (CAR METHOD!F) KEY (LIST* 'LAMBDA (CONS 'SELF ARGS) (CDR BODY)))
  (LIST 'QUOTE (LIST* ':METHOD (CAR METHOD!F) (IF (ATOM KEY) (LIST KEY) KEY))))

(DEFMACRO DEFMETHOD (METHOD!F ARGS . BODY)
  (DEFINE-METHOD!F METHOD!F ARGS BODY NIL))

(DEFMACRO DEFWHOPPER (METHOD!F ARGS . BODY)
  (DEFINE-METHOD!F METHOD!F ARGS BODY T))

; Removes the method, daemon or whopper of METHOD!F; the expansion of UNDEFMETHOD.
(DEFUN UNDEFINE-METHOD!F (METHOD!F KEY)
  (SETQ KEY (METHOD-KEY!F METHOD!F '(:BEFORE :AFTER :AROUND)))
  ((NULL KEY) (NAME-ERROR!F METHOD!F))
  (REMPROP (CAR METHOD!F) KEY)
  T)

(DEFMACRO UNDEFMETHOD (METHOD!F)
  (UNDEFINE-METHOD!F METHOD!F))

(DEFMACRO SEND (OBJECT MESSAGE . ARGS)
  (LIST 'SEND!F OBJECT (LIST 'QUOTE MESSAGE) (LIST 'QUOTE ARGS)))

; The first fault of a DEFFLAVOR form as (object message), or NIL.
(DEFUN FLAVOR-ERROR!F (FLAVOR VARS INHERITED OPTIONS L E)
  ((OR (NULL FLAVOR) (NOT (SYMBOLP FLAVOR))) (LIST FLAVOR "Nonsymbolic Argument"))
  ((AND VARS (ATOM VARS)) (LIST VARS "Non-list Object"))
  ((AND INHERITED (ATOM INHERITED)) (LIST INHERITED "Non-list Object"))
  ((AND OPTIONS (ATOM OPTIONS)) (LIST OPTIONS "Non-list Object"))
  (SETQ L VARS)
  (LOOP
    ((ATOM L))
    (SETQ E (POP L))
    ((NOT (AND (IF (CONSP E) (CAR E) E) (SYMBOLP (IF (CONSP E) (CAR E) E))))
      (RETURN (LIST E "Nonsymbolic Argument"))))
  (SETQ L INHERITED)
  (LOOP
    ((ATOM L))
    (SETQ E (POP L))
    ((NOT (AND E (SYMBOLP E))) (RETURN (LIST E "Nonsymbolic Argument"))))
  (SETQ L OPTIONS)
  (LOOP
    ((ATOM L) NIL)
    (SETQ E (POP L))
    ((NOT (SYMBOLP (IF (CONSP E) (CAR E) E))) (RETURN (LIST E "Nonsymbolic Argument")))
    ((AND (CONSP E) (MEMBER (CAR E) '(:GETTABLE-INSTANCE-VARIABLES
                                      :SETTABLE-INSTANCE-VARIABLES
                                      :INCLUDED-FLAVORS :REQUIRED-FLAVORS))
          (NOT (EVERY 'SYMBOLP (CDR E))))
      (RETURN (LIST E "Nonsymbolic Argument")))
    ((AND (CONSP E) (EQ (CAR E) ':METHOD-COMBINATION)
          (NOT (EVERY '(LAMBDA (C) (AND (CONSP C) (CONSP (CDR C)) (EVERY 'SYMBOLP C)))
                      (CDR E))))
      (RETURN (LIST E "Nonsymbolic Argument")))))

; The expansion of DEFFLAVOR, which does all the work: nothing is changed before the
; form is found sound and the defaults are evaluated.
(DEFUN DEFINE-FLAVOR!F (FLAVOR!F VARS!F INH!F OPTS!F BAD!F ALIST!F V!F GETS!F SETS!F)
  (SETQ BAD!F (FLAVOR-ERROR!F FLAVOR!F VARS!F INH!F OPTS!F))
  ((CONSP BAD!F) (BREAK-FORM!F (CAR BAD!F) (CAR (CDR BAD!F))))
  (LOOP
    ((ATOM VARS!F))
    (SETQ V!F (POP VARS!F))
    (PUSH (IF (CONSP V!F) (CONS (CAR V!F) (EVAL (CAR (CDR V!F)))) (CONS V!F NIL)) ALIST!F))
  (SETQ ALIST!F (NREVERSE ALIST!F))
  (COND
    ((OR INH!F (MEMBER ':NO-VANILLA-FLAVOR OPTS!F))
      (PUT FLAVOR!F 'INH-FLAVS INH!F)
      (IF (NOT (GET FLAVOR!F ':INIT)) (PUT FLAVOR!F ':INIT '(LAMBDA (SELF) SELF))))
    (T (PUT FLAVOR!F 'INH-FLAVS '(VANILLA-FLAVOR))))
  (PUT FLAVOR!F 'INST-VARS ALIST!F)
  (IF (MEMBER ':GETTABLE-INSTANCE-VARIABLES OPTS!F) (SETQ GETS!F (MAPCAR 'CAR ALIST!F)))
  (IF (MEMBER ':SETTABLE-INSTANCE-VARIABLES OPTS!F) (SETQ SETS!F (MAPCAR 'CAR ALIST!F)))
  (MAPC '(LAMBDA (O!F)
           (IF (CONSP O!F)
               (COND
                 ((EQ (CAR O!F) ':GETTABLE-INSTANCE-VARIABLES)
                   (SETQ GETS!F (APPEND GETS!F (CDR O!F))))
                 ((EQ (CAR O!F) ':SETTABLE-INSTANCE-VARIABLES)
                   (SETQ SETS!F (APPEND SETS!F (CDR O!F)))))))
        OPTS!F)
  (MAPC '(LAMBDA (V!F)
           (PUT FLAVOR!F (PACK* '|:| V!F)
                (LIST 'LAMBDA '(SELF) (LIST 'GET 'SELF (LIST 'QUOTE V!F)))))
        GETS!F)
  (MAPC '(LAMBDA (V!F)
           (PUT FLAVOR!F (PACK* '|:SET-| V!F)
                (LIST 'LAMBDA '(SELF VALUE) (LIST 'PUT 'SELF (LIST 'QUOTE V!F) 'VALUE))))
        SETS!F)
  (MAPC '(LAMBDA (O!F)
           (IF (AND (CONSP O!F) (EQ (CAR O!F) ':METHOD-COMBINATION))
               (MAPC '(LAMBDA (C!F)
                        (MAPC '(LAMBDA (M!F)
                                 (PUT FLAVOR!F (PACK* M!F '-COMB)
                                      (LIST (CAR C!F) (CAR (CDR C!F)))))
                              (CDR (CDR C!F))))
                     (CDR O!F))))
        OPTS!F)
  (PUT FLAVOR!F 'INC-FLAVS (CDR (ASSOC ':INCLUDED-FLAVORS OPTS!F)))
  (PUT FLAVOR!F 'REQ-FLAVS (CDR (ASSOC ':REQUIRED-FLAVORS OPTS!F)))
  (SETQ *ALL-FLAVOR-NAMES* (ADJOIN FLAVOR!F *ALL-FLAVOR-NAMES*))
  (LIST 'QUOTE FLAVOR!F))

; DEFFLAVOR and MAKE-INSTANCE evaluate forms of the user while they expand, so their
; expanders bind nothing but FORM!F: a pattern of DEFMACRO would bind BODY and the
; pattern's variables around those forms.
(DEFUN DEFFLAVOR (MACRO (FORM!F)
  (DEFINE-FLAVOR!F (CAR (CDR FORM!F)) (CAR (CDR (CDR FORM!F)))
                   (CAR (CDR (CDR (CDR FORM!F)))) (CDR (CDR (CDR (CDR FORM!F)))))))

; The expansion of MAKE-INSTANCE for the flavor FLAVOR!F and the init list INITS!F: the
; instance is made now, and the expansion sends it :INIT.
(DEFUN MAKE-INSTANCE!F (FLAVOR!F INITS!F NAME!F COMPS!F VARS!F BAD!F L!F)
  ((OR (NULL FLAVOR!F) (NOT (SYMBOLP FLAVOR!F)))
    (BREAK-FORM!F (LIST 'MAKE-INSTANCE FLAVOR!F) "Nonsymbolic Argument"))
  (LOOP
    (INCQ *INSTANCE-COUNT*)
    (SETQ NAME!F (PACK* FLAVOR!F '-I *INSTANCE-COUNT*))
    ((NOT (GET NAME!F 'PARENT-FLAVORS))))
  (SETQ INITS!F (PAIRUP!F INITS!F)
        COMPS!F (INH-INC-FLAVS!F FLAVOR!F)
        BAD!F (LDIFF (REQ-FLAVS!F COMPS!F) COMPS!F))
  ((CONSP BAD!F) (BREAK-FORM!F (LIST FLAVOR!F BAD!F) "Missing Required Flavor"))
  (SETQ VARS!F (INH-VARS!F COMPS!F) L!F INITS!F)
  (LOOP
    ((ATOM L!F))
    (IF (NOT (ASSOC (CAR (CAR L!F)) VARS!F)) (PUSH (CAR (CAR L!F)) BAD!F))
    (POP L!F))
  ((CONSP BAD!F) (BREAK-FORM!F (LIST FLAVOR!F (NREVERSE BAD!F)) "Keyword Not Handled"))
  (PUT NAME!F 'PARENT-FLAVORS COMPS!F)
  (LOOP
    ((ATOM VARS!F))
    (IF (NOT (ASSOC (CAR (CAR VARS!F)) INITS!F))
        (PUT NAME!F (CAR (CAR VARS!F)) (CDR (CAR VARS!F))))
    (POP VARS!F))
  (LOOP
    ((ATOM INITS!F))
    (PUT NAME!F (CAR (CAR INITS!F)) (CDR (CAR INITS!F)))
    (POP INITS!F))
  (LIST 'SEND NAME!F ':INIT))

(DEFUN MAKE-INSTANCE (MACRO (FORM!F)
  (MAKE-INSTANCE!F (EVAL (CAR (CDR FORM!F))) (CDR (CDR FORM!F)))))

; The root flavor.
(PUT 'VANILLA-FLAVOR 'INH-FLAVS NIL)
(PUT 'VANILLA-FLAVOR 'INST-VARS NIL)
(PUT 'VANILLA-FLAVOR 'INC-FLAVS NIL)
(PUT 'VANILLA-FLAVOR 'REQ-FLAVS NIL)
(PUT 'VANILLA-FLAVOR ':INIT '(LAMBDA (SELF) SELF))
(PUT 'VANILLA-FLAVOR ':DESCRIBE
  '(LAMBDA (SELF)
     (PRIN1 SELF)
     (PRINC ", an object of flavor ")
     (PRIN1 (CAR (GET SELF 'PARENT-FLAVORS)))
     (PRINC ", ")
     (TERPRI)
     (PRINC "has instance variable values:")
     (TERPRI)
     (MAPC '(LAMBDA (ENTRY!F)
              (IF (AND (CONSP ENTRY!F) (NOT (EQ (CAR ENTRY!F) 'PARENT-FLAVORS)))
                  (PROGN
                    (SPACES 2)
                    (PRIN1 (CAR ENTRY!F))
                    (PRINC '|:|)
                    (SPACES (- 24 (SPACES 0)))
                    (PRINT (CDR ENTRY!F)))))
           (CDR SELF))
     NIL))
(PUT 'VANILLA-FLAVOR ':WHICH-OPERATIONS
  '(LAMBDA (SELF RESULT!F)
     (SETQ RESULT!F NIL)
     (MAPC '(LAMBDA (FLAVOR!F)
              (MAPC '(LAMBDA (ENTRY!F)
                       (IF (AND (CONSP ENTRY!F) (CAR ENTRY!F) (SYMBOLP (CAR ENTRY!F))
                                (NOT (MEMBER (CAR ENTRY!F)
                                             '(INST-VARS INH-FLAVS REQ-FLAVS INC-FLAVS)))
                                (NOT (MEMBER (CAR ENTRY!F) RESULT!F)))
                           (PUSH (CAR ENTRY!F) RESULT!F)))
                    (IF (SYMBOLP FLAVOR!F) (CDR FLAVOR!F))))
           (GET SELF 'PARENT-FLAVORS))
     (NREVERSE RESULT!F)))
