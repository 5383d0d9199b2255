; With an output file selected, the prompts, the break header, the break prompt and the
; echoed key stay on the console; the file holds only what the program wrote.
(OPEN-OUTPUT-FILE 'data.txt)
(PRINT 'FIRST)
(UNDEFINED-THING 1)
C
(PRINT 'SECOND)
; *OUTPUT-FILE* NIL writes to the console without closing the file; T selects it again.
(SETQ *OUTPUT-FILE* NIL)
(PRINT 'ON-THE-CONSOLE)
(OUTPUT-FILES)
(SETQ *OUTPUT-FILE* T)
(PRINT 'THIRD)
(CLOSE-OUTPUT-FILE)
(PROGN (OPEN-INPUT-FILE 'data.txt) (READ-LINE))
; *INPUT-FILE* NIL reads the console the same way; T reads the file again.
(SETQ *INPUT-FILE* NIL)
(LIST (READ) (INPUT-FILES))
TYPED-AT-THE-CONSOLE
(SETQ *INPUT-FILE* T)
(LIST (READ-LINE) (READ-LINE) (READ-LINE NIL T 'END) (CLOSE-INPUT-FILE))
; Switching back and forth inside one expression.
(PROGN (OPEN-OUTPUT-FILE 'two.txt) (SETQ *OUTPUT-FILE* NIL) (PRINC 'SHOWN) (SETQ *OUTPUT-FILE* T)
       (PRINC 'KEPT) (CLOSE-OUTPUT-FILE) (READ-LINE (OPEN-INPUT-FILE 'two.txt)))
