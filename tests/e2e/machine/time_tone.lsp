; TIME, TONE and CURSOR-LINES on the IBM PC.
; A fresh image's timer base is 0: the hundredths of a second since the month began.
(< -1 (TIME) 267840001)
(LIST (TIME T) (< (TIME) 1000))
; TONE waits its duration, silent below 37 Hz; the speaker gate is given back.
(PROGN (TIME T) (LIST (TONE 20 500) (< 45 (TIME) 1000)))
(LIST (TONE 440 10) (TONE 'A 10) (TONE 440 'X) (TONE 440 -1) (TONE) (LOGAND (PORTIO 97) 3))
; A base later than the clock (set in the month before): the difference modulo 2^32.
(PROGN (DSMEMORY 96 0 T) (DSMEMORY 98 0 T) (SETQ BEFORE (TIME))
       (DSMEMORY 96 65535 T) (DSMEMORY 98 65535 T) (<= 1 (- (TIME) BEFORE) 100))
; The cursor shape: the mode's default lines 6 and 7, the low byte of each argument,
; a missing line from the default.
(CURSOR-LINES)
(LIST (CURSOR-LINES 0 13) (CURSOR-LINES))
(LIST (CURSOR-LINES 3) (CURSOR-LINES))
(LIST (CURSOR-LINES NIL 5) (CURSOR-LINES))
(LIST (CURSOR-LINES 258 'X) (CURSOR-LINES))
; BIOS video function 03h sees the same shape.
(PROGN (CURSOR-LINES 1 4) (REGISTER 0 768) (REGISTER 1 0) (INTERRUPT 16) (REGISTER 2))
(CURSOR-LINES 6 7)
