; Calls with fewer arguments than parameters, deep enough to run out of stack: the
; parameters are given back their values when the break is left.
(SETQ ACC 'GACC N 'GN)
(DEFUN DEEP (N ACC) ((= N 0) (LIST ACC)) (SETQ ACC N) (CONS ACC (DEEP (SUB1 N))))
(LENGTH (DEEP 3000))
(LENGTH (DEEP 4000))
A
(LIST ACC N)
