; A source file of 40,000 top-level forms loads in the memory one form needs.
(DEFUN WRITE-FORMS (N)
  (OPEN-OUTPUT-FILE 'many.lsp)
  (LOOP (IF (EQ N 0) (RETURN (CLOSE-OUTPUT-FILE)))
        (PRINT (LIST 'SETQ 'COUNTER (LIST '+ 'COUNTER 1)))
        (DECQ N)))
(WRITE-FORMS 40000)
(SETQ COUNTER 0)
(LOAD 'many)
COUNTER
