; Code written in place while the definition runs: from the next form of its body on,
; the new code is what runs. REWRITE makes the last MARK-B operand in WRITTEN's code
; refer to WRITTEN's own (QUOTE REPLACED) instead: the first call rewrites the list
; it has already evaluated, the second the one it is about to evaluate. (Not tortured:
; the code offsets it computes must stay put until it writes.)
(SETQ MARK-A 'A MARK-B 'B MARK-C 'C)
(DEFUN CODE-ADDRESS (OFFSET) (+ (* 16 (DSMEMORY 136 NIL T)) OFFSET))
(DEFUN LAST-CODE-WORD (WORD FROM TO AT)
  (LOOP ((>= FROM TO) AT)
    (IF (= (MEMORY (CODE-ADDRESS FROM) NIL T) WORD) (SETQ AT FROM))
    (SETQ FROM (+ FROM 2))))
(DEFUN REWRITE ()
  (SETQ FROM (MEMORY (+ (* 16 (DSMEMORY 16 NIL T)) (LOCATION 'WRITTEN)) NIL T))
  (MEMORY (CODE-ADDRESS (LAST-CODE-WORD (LOCATION (CAR '(MARK-B))) FROM (DSMEMORY 36 NIL T)))
          (- (LAST-CODE-WORD (LOCATION (CAR '(REPLACED))) FROM (DSMEMORY 36 NIL T)) 2) T))
(DEFUN WRITTEN ()
  (SETQ R1 (LIST MARK-A MARK-B MARK-C))
  (REWRITE)
  (SETQ R2 (LIST MARK-A MARK-B MARK-C 'SECOND))
  (LIST R1 R2 'REPLACED))
(WRITTEN)
(WRITTEN)
