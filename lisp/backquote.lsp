; The backquote reader. A backquoted object reads as a form whose value builds the object:
; an element of a list becomes a form giving the list of values to join into the result,
; and the elements are joined by NCONC, so a comma-at form is copied unless it is last.
;
;   `(A ,B ,@C D)  reads as  (NCONC (LIST (QUOTE A)) (LIST B) (COPY-LIST C) (LIST (QUOTE D)))
;
; At depth 0 READ-BACKQUOTE reads the form of one object; above 0, one element of the
; list being read, or NIL for its closing parenthesis.

(SETQ *BACKQUOTE-CHAR* '|`| *LPAR* '|(| *RPAR* '|)|)

(DEFUN READ-BACKQUOTE (PAREN-DEPTH)
  ((LAMBDA (C F ELEMENTS)
     (LOOP ((NOT (EQ (SETQ C (PEEK-CHAR T)) '|;|)))
           (READ-LINE))
     (COND ((EQ C *BACKQUOTE-CHAR*)
            (IF (ZEROP PAREN-DEPTH) (READ) (LIST 'LIST (READ))))
           ((EQ C '|'|)
            (READ-CHAR)
            (IF (ZEROP PAREN-DEPTH)
                (LIST 'QUOTE (LIST 'QUOTE (EVAL (READ-BACKQUOTE 0))))
                (LIST 'LIST (LIST 'LIST ''QUOTE (READ-BACKQUOTE 0)))))
           ((EQ C '|,|)
            (READ-CHAR)
            (SETQ C (PEEK-CHAR))
            (COND ((OR (EQ C '@) (EQ C '|.|))
                   (READ-CHAR)
                   (COND ((ZEROP PAREN-DEPTH) (BREAK C "Syntax Error"))
                         ((NULL (SETQ F (READ))) ''NIL)
                         ((OR (EQ C '|.|) (EQ (PEEK-CHAR T) *RPAR*)) F)
                         (T (LIST 'COPY-LIST F))))
                  ((ZEROP PAREN-DEPTH) (READ))
                  (T (LIST 'LIST (READ)))))
           ((EQ C *RPAR*)
            (READ-CHAR)
            (IF (ZEROP PAREN-DEPTH) (BREAK C "Syntax Error")))
           ((EQ C *LPAR*)
            (READ-CHAR)
            (LOOP ((NULL (SETQ F (READ-BACKQUOTE (ADD1 PAREN-DEPTH)))))
                  (PUSH F ELEMENTS))
            (SETQ F (CONS 'NCONC (NREVERSE ELEMENTS)))
            (IF (ZEROP PAREN-DEPTH) F (LIST 'LIST F)))
           ((AND (EQ C '|.|) (EQ (SETQ F (READ)) '|.|))
            ; The dotted tail: the form of the object after the dot, which must end the list.
            ; A missing object leaves the parenthesis to end the list.
            (COND ((ZEROP PAREN-DEPTH) (BREAK C "Syntax Error"))
                  ((EQ (SETQ C (PEEK-CHAR T)) *RPAR*) (BREAK C "Syntax Error") ''NIL)
                  (T (SETQ F (OR (READ-BACKQUOTE 0) ''NIL))
                     (IF (EQ (SETQ C (PEEK-CHAR T)) *RPAR*) F (BREAK C "Syntax Error")))))
           (T (SETQ F (LIST 'QUOTE (IF (EQ C '|.|) F (READ))))
              (IF (ZEROP PAREN-DEPTH) F (LIST 'LIST F)))))
   NIL NIL NIL))

(SET-MACRO-CHAR *BACKQUOTE-CHAR* '(LAMBDA NIL (READ-BACKQUOTE 0)))
