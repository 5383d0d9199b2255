; Files still open when the program ends are closed: written out under their own names.
(PROGN (OPEN-OUTPUT-FILE 'writer.lsp)
       (PRINT '(PROGN (OPEN-OUTPUT-FILE 'left.txt) (PRINC "left open") (SYSTEM 4)))
       (CLOSE-OUTPUT-FILE))
(EXECUTE '/proc/self/exe "--no-banner writer.lsp")
(LIST (DIRECTORY 'left.*) (READ-LINE (OPEN-INPUT-FILE 'left.txt)))
