; Reading and printing through files: comments end at LF or CR LF, the end of input names
; the file, a named destination or source holds only for the call.
(PROGN (OPEN-OUTPUT-FILE 'src.lsp T)
       (WRITE-STRING '|(a ; comment ended by LF|) (WRITE-BYTE 10)
       (WRITE-STRING '|b) ; comment ended by CR LF|) (TERPRI)
       (WRITE-STRING '|car "two words" 12ab |) (WRITE-BYTE 9) (WRITE-STRING '|x|)
       (CLOSE-OUTPUT-FILE))
(PROGN (OPEN-INPUT-FILE 'src.lsp) (SETQ *READ-UPCASE* NIL *IGNORE-CASE* T) 'OPENED)
(LIST (READ 'src.lsp) (READ 'src.lsp) (READ 'src.lsp) (READ 'src.lsp) (READ 'src.lsp) (READ 'src.lsp))
(SETQ *READ-UPCASE* T *IGNORE-CASE* NIL)
(LIST (READ 'src.lsp T 'EOF) (READ-CHAR 'src.lsp T 'EOF) (READ-LINE 'src.lsp T 'EOF) *INPUT-FILE*)
(READ 'src.lsp)
A
(READ-LINE 'src.lsp)
A
(CLOSE-INPUT-FILE 'src.lsp)
(PROGN (OPEN-OUTPUT-FILE 'out.lsp T) (OPEN-OUTPUT-FILE 'other.lsp T)
       (PRINT '(|a b| \1 "x;y" 1/2 (nested . pair) |a\|b|) 'out.lsp)
       (PRIN1 'ONLY-OTHER) (PRINC '|to other|)
       (LIST *OUTPUT-FILE* (WRITE 'ALSO-OTHER) (WRITE 'CONSOLE T) (CLOSE-OUTPUT-FILE 'out.lsp)
             (CLOSE-OUTPUT-FILE 'other.lsp) *OUTPUT-FILE*))
(PROGN (OPEN-INPUT-FILE 'out.lsp) (LIST (READ 'out.lsp) (READ-LINE 'out.lsp) (READ 'out.lsp T 'EOF)))
(CLOSE-INPUT-FILE 'out.lsp)
(PROGN (OPEN-INPUT-FILE 'other.lsp) (READ-LINE 'other.lsp))
(CLOSE-INPUT-FILE 'other.lsp)
; A throw out of a read restores the selection it made.
(PROGN (OPEN-INPUT-FILE 'src.lsp) (SET-MACRO-CHAR '|"| '(LAMBDA () (THROW 'STOP *INPUT-FILE*))) 'SET)
(LIST (READ 'src.lsp) (READ 'src.lsp) (CATCH 'STOP (READ 'src.lsp)) *INPUT-FILE* (READ 'src.lsp))
(LIST (COPY-CHAR-TYPE '|"| '|"|) (CLOSE-INPUT-FILE 'src.lsp))
; Line length 20 with *AUTO-NEWLINE*: no line longer than 20, no space at a line start.
(PROGN (OPEN-OUTPUT-FILE 'narrow.txt T) (FILE-LINE-LENGTH 20 'narrow.txt)
       (PRINT '(ALPHA BETA GAMMA DELTA EPSILON ZETA ETA THETA IOTA) 'narrow.txt)
       (CLOSE-OUTPUT-FILE 'narrow.txt))
(PROGN (OPEN-INPUT-FILE 'narrow.txt)
       (LIST (READ-LINE NIL T 'E) (READ-LINE NIL T 'E) (READ-LINE NIL T 'E) (READ-LINE NIL T 'E) (READ-LINE NIL T 'E)))
(CLOSE-INPUT-FILE)
; A throw out of a print (here from the GC hook at the printer's poll point) restores the
; destination it chose.
(PROGN (SETQ *GCHOOK* '(LAMBDA () (THROW 'GCX *OUTPUT-FILE*))) (OPEN-OUTPUT-FILE 'hook.txt T)
       (LIST (CATCH 'GCX (PROGN (RECLAIM) (PRINT 'X 'hook.txt))) *OUTPUT-FILE* (OUTPUT-FILE)
             (SETQ *GCHOOK* NIL) (CLOSE-OUTPUT-FILE 'hook.txt) *OUTPUT-FILE*))
