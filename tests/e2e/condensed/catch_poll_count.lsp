; A CATCH around a call of a definition with leaves, whose operand cannot be had from
; reads (an ADD1 whose result object is new): the poll countdown after it is the one the
; ordinary call leaves. (Forced collections move the countdown: none here.)
(DEFUN L (X) ((NULL X) 'E) X)
(DEFUN G (Y) (CATCH 'TG (L (ADD1 Y))))
(DEFUN RUN (N R) (LOOP ((= N 0) R) (SETQ R (LIST (G 1) (DSMEMORY 188))) (SETQ N (SUB1 N))))
(RUN 7)
(LIST (G 40000) (DSMEMORY 188) (G 50001) (DSMEMORY 188) (G 2) (DSMEMORY 188))
