; A small DOS memory (200 KB): the heap is sized to it, fills up with "Memory Full" and nothing
; kept is lost. (Filling the heap is skipped under the torture mode, where every cons
; collects.)
(NUMBERP (RECLAIM))
(DEFUN BUILD (K) (IF (ZEROP K) NIL (CONS K (BUILD (SUB1 K)))))
(SETQ KEEP (BUILD 1000))
(SETQ BIG (* 98765432109876543210 98765432109876543210))
(SETQ L NIL)
(IF (GETSET "SEGLISP_GC_TORTURE") T
    (PROGN (CATCH "Memory Full" (LOOP (SETQ L (CONS (BUILD 50) L)))) (SETQ N (LENGTH L))
           (SETQ L NIL) (> N 100)))
(IF (GETSET "SEGLISP_GC_TORTURE") T
    (PROGN (CATCH "Memory Full" (LOOP (SETQ L (CONS (* BIG BIG BIG BIG) L)))) (SETQ N (LENGTH L))
           (SETQ L NIL) (> N 10)))
(LENGTH KEEP)
(CAR (LAST KEEP))
BIG
(LENGTH (BUILD 3000))
