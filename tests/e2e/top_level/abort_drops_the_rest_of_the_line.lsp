; Abort and Top-level leave the rest of the line the error came from unread; what follows
; the break key is read as usual.
(SETQ L '(A . B C (PRINT 'NOT-RUN))) (PRINT 'NOR-THIS)
A
(PRINT 'NEXT-LINE-RUNS)
(CAR (CDR 'X (UNKNOWN-F))) (PRINT 'DROPPED-TOO)
T
(LIST 'AFTER-TOP-LEVEL L)
; Continue goes on with the same line.
(UNKNOWN-G) (PRINT 'KEPT-AFTER-CONTINUE)
C
