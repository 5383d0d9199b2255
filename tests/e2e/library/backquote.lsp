; The backquote reader: the forms it reads, and their values.
(SETQ B 2 C (LIST 3 4) D (LIST 5) E NIL)
'`(A ,B ,@C D)
`(A ,B ,@C D)
'`(A ,@C)
`(A ,@C)
(EQ (CDR `(A ,@C)) C)
'`(A (B ,B) ,.D)
`(A (B ,B) ,.D)
'`(A . ,B)
`(A . ,B)
'`(A B . C)
`(A B . C)
'`X
'`,B
'`(1 'X ',B)
`(1 'X ',B)
'`'(A ,B)
'``(A ,B)
'`(A `(B ,B))
`(A `(B ,B))
`(,@E A ,@E)
`(A ,@E)
'`()
'`(.5 A)
'`(A ; a comment inside
  ,B)
(DEFUN PAIR (X Y) `(,X . ,Y))
(LIST (PAIR 1 2) (GETD 'PAIR))
(DEFMACRO SWAP (P Q) `(PSETQ ,P ,Q ,Q ,P))
(SETQ P1 'ONE P2 'TWO)
(LIST (MACROEXPAND-1 '(SWAP P1 P2)) (SWAP P1 P2) P1 P2)
(GET-MACRO-CHAR '|`|)
(LIST '|`| 'A`B (READ-FROM-STRING "(PRIN1 'A)"))
(PRIN1 '|A`B|)
; Commas and dots where the syntax has no place for them.
`,@C
C
`,.C
C
`(A . B C)
C
`)
C
`(A . )
C
,B
C
