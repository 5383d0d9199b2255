(PUTD 'F '(MACRO 63 (F (()))))
(DEFUN H (A) (F A (G A)))
(CATCH '|Memory Full| (H 5) 'FINISHED)
(+ 1 2)
