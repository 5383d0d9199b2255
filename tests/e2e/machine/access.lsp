; Pointers, segments and bytes.
(LIST (LOCATION NIL) (LOCATION T))
(CSMEMORY 855)
(EQ (DSMEMORY 0) (LOGAND (DSMEMORY 0 NIL T) 255))
(LIST (NUMBERP (CSMEMORY)) (NUMBERP (DSMEMORY)) (MEMORY))
; The kernel segment lies 20Ch paragraphs above the program prefix (kernel word 342h).
(EQ (- (CSMEMORY) 524) (CSMEMORY 834 NIL T))
; A byte written and read back, in the kernel segment and at its absolute address.
(SETQ BLOCK (ALLOCATE 16))
(LIST (CSMEMORY BLOCK 171) (CSMEMORY BLOCK) (MEMORY (+ (* 16 (CSMEMORY)) BLOCK)))
; A value that is not a byte only reads; a word writes both bytes, low byte first.
(LIST (CSMEMORY BLOCK 256) (CSMEMORY BLOCK) (CSMEMORY BLOCK 'X) (CSMEMORY BLOCK -1))
(LIST (CSMEMORY BLOCK 4660 T) (CSMEMORY BLOCK) (CSMEMORY (+ BLOCK 1)) (CSMEMORY BLOCK NIL T))
(LIST (CSMEMORY BLOCK 65536 T) (CSMEMORY BLOCK NIL T))
; Arguments of the wrong kind.
(LIST (CSMEMORY -1) (CSMEMORY 65536) (CSMEMORY 'A) (CSMEMORY NIL) (DSMEMORY 1/2))
(LIST (MEMORY -1) (MEMORY 1048576) (MEMORY 'A) (MEMORY 3/2))
; The top of memory: the ROM ignores writes; a word at an offset of FFFFh takes its high
; byte from offset 0 of the same segment.
(LIST (MEMORY 1048560) (MEMORY 1048560 0) (MEMORY 1048560))
(PROGN (MEMORY 720896 1) (MEMORY 786431 2) (MEMORY 786431 NIL T))
; Registers: numbers 0 to 9, the value a small non-negative integer.
(LIST (REGISTER 10) (REGISTER -1) (REGISTER 'AX) (INTERRUPT 256) (INTERRUPT -1) (INTERRUPT 'A))
(LIST (REGISTER 2 65535) (REGISTER 2) (REGISTER 2 65536) (REGISTER 2) (REGISTER 2 -5) (REGISTER 2))
; Ports: the timer's latch, the speaker gate, the video registers; others read FFh.
(LIST (PORTIO 1000) (PORTIO 1000 NIL T) (PORTIO 1000 7) (PORTIO 'P) (PORTIO 65536))
(PROGN (PORTIO 980 14) (PORTIO 981 3) (PORTIO 980 15) (PORTIO 981 80) (PORTIO 980 NIL T))
(PROGN (PORTIO 980 14) (PORTIO 981))
(PROGN (PORTIO 97 3) (PORTIO 97 1) (LOGAND (PORTIO 97) 15))
; Timer channel 2 loaded with 1234h counts down from it; a latched count reads low, high.
(PROGN (PORTIO 67 182) (PORTIO 66 52) (PORTIO 66 18) (PORTIO 67 128)
       (< (+ (PORTIO 66) (* 256 (PORTIO 66))) 4661))
(PORTIO 97 0)
; The keyboard data port holds the scan code of the last key: the Enter of a line.
(PORTIO 96)
; Print names into memory and symbols out of it.
(LIST (SNAPSHOT 700000 "Hello, world") (SNAPSHOT 700000 12) (SNAPSHOT 700007 5) (SNAPSHOT 700000 0))
(EQ (SNAPSHOT 700000 5) "Hello")
(LIST (SNAPSHOT 700000 '(A)) (SNAPSHOT 700000 -1) (SNAPSHOT 700000 1/2) (SNAPSHOT 1048576 'A))
; Memory wraps at 1 MiB: the last byte is ROM, the next comes from address 0.
(PROGN (SNAPSHOT 1048575 "AB") (LIST (MEMORY 0) (SNAPSHOT 1048575 2)))
(MEMORY 0 0)
; The cursor shape belongs to the IBM PC alone.
(LIST (CURSOR-LINES) (CURSOR-LINES 1 2))
