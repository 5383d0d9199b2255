(DEFUN FIB (N)
  ((< N 2) N)
  (+ (FIB (SUB1 N)) (FIB (- N 2))))
(PRINT (LIST 'RESULT (FIB 25)))
