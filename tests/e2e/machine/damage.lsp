; Boundaries of the system-variable block written over: the collector does not move
; memory by them; the system starts afresh and goes on reading.
(SETQ KEPT 'BEFORE)
(PROGN (DSMEMORY 6 2 T) (RECLAIM))
(LIST KEPT (CONS 1 2) (LOCATION T))
