; SAVE and LOAD of data images, and an executable image started as a program.
(SETQ KEPT '(1 2 3) BIG (* 123456789 987654321 1000000007))
(DEFUN TRIPLE (X) (* 3 X))
(SAVE 'state)
(LIST (PROBE-FILE 'state.sys) (SAVE 'other.lsp) (PROBE-FILE 'other.sys) (PROBE-FILE 'other.lsp))
(SETQ KEPT 'CHANGED)
(PROGN (OPEN-OUTPUT-FILE 'after.lsp) (PRINT '(SETQ LOADED-BY-TAIL (TRIPLE 14))) (CLOSE-OUTPUT-FILE))
(LOAD '|state after|)
(LIST KEPT BIG (TRIPLE 5) LOADED-BY-TAIL)
; A damaged image is refused and nothing changes.
(PROGN (OPEN-OUTPUT-FILE 'bad.sys T) (WRITE-BYTE 1 26) (CLOSE-OUTPUT-FILE))
(LIST (LOAD 'bad) (LOAD 'missing.sys) KEPT)
; An executable image runs as a program with its own command tail.
(PROGN (OPEN-OUTPUT-FILE 'run.lsp) (PRINT '(PRINT (LIST 'STARTED KEPT (TRIPLE 2))))
       (PRINT '(SYSTEM 5)) (CLOSE-OUTPUT-FILE))
(SAVE 'app.com)
(EXECUTE '/proc/self/exe "--no-banner app.com run.lsp")
