; ROM services through INTERRUPT: DOS (INT 21h) and BIOS functions decoded from the
; register block. CARRY is the carry flag of the last call.
(DEFUN CALL-INT (N AX BX CX DX)
  (REGISTER 0 AX) (REGISTER 1 (OR BX 0)) (REGISTER 2 (OR CX 0)) (REGISTER 3 (OR DX 0))
  (REGISTER 7 (CSMEMORY))
  (INTERRUPT N)
  (REGISTER 0))
(DEFUN CARRY () (LOGAND (REGISTER 9) 1))
(SETQ BUF (ALLOCATE 256))
(DEFUN PUT-TEXT (TEXT)
  (SNAPSHOT (+ (* 16 (CSMEMORY)) BUF) TEXT)
  (CSMEMORY (+ BUF (LENGTH (UNPACK TEXT))) 0)
  BUF)
; Version 3.30, the PSP, the date.
(CALL-INT 33 12288)
(EQ (PROGN (CALL-INT 33 25088) (REGISTER 1)) (- (CSMEMORY) 524))
(PROGN (CALL-INT 33 10752) (LIST (> (REGISTER 2) 2000) (< 0 (REGISTER 3) 7968)))
; Console output: a character, a string ended by $.
(CALL-INT 33 512 0 0 65)
(PROGN (PUT-TEXT "Served by DOS$") (CALL-INT 33 2304 0 0 BUF))
; Vectors: set 61h to 1234:5678, read it back.
(PROGN (CALL-INT 33 9569 0 0 22136) (REGISTER 7 4660) (INTERRUPT 33) T)
(PROGN (REGISTER 7 (CSMEMORY)) (CALL-INT 33 13665) (LIST (REGISTER 8) (REGISTER 1)))
(LIST (MEMORY 388 NIL T) (MEMORY 390 NIL T))
; Files: create, write, close, open, seek, read, close, delete.
(SETQ H (PROGN (PUT-TEXT "DOSFILE.TXT") (CALL-INT 33 15360 0 0 BUF)))
(LIST (> H 4) (CARRY))
(PROGN (PUT-TEXT "written by INT 21h") (LIST (CALL-INT 33 16384 H 18 BUF) (CARRY)))
(CALL-INT 33 15872 H)
(SETQ H (PROGN (PUT-TEXT "dosfile.txt") (CALL-INT 33 15616 0 0 BUF)))
(PROGN (CALL-INT 33 16896 H 0 11) (LIST (REGISTER 0) (REGISTER 3)))
(LIST (CALL-INT 33 16128 H 100 BUF) (SNAPSHOT (+ (* 16 (CSMEMORY)) BUF) 7))
(CALL-INT 33 15872 H)
(PROGN (PUT-TEXT "DOSFILE.TXT") (CALL-INT 33 16640 0 0 BUF) (CARRY))
; Failures set the carry flag with the DOS error code in AX.
(LIST (CALL-INT 33 15616 0 0 BUF) (CARRY))
(LIST (CALL-INT 33 15872 99) (CARRY))
(LIST (CALL-INT 33 65280) (CARRY))
; BIOS: video mode and columns, equipment, memory size, the time of day.
(LIST (CALL-INT 16 3840) (REGISTER 1))
(LIST (CALL-INT 17 0) (CALL-INT 18 0))
(PROGN (CALL-INT 26 0) (< (+ (* 65536 (REGISTER 2)) (REGISTER 3)) 1573041))
; An interrupt nobody serves returns at once with the registers as they were.
(LIST (CALL-INT 96 4660 1 2 3) (REGISTER 1) (REGISTER 2) (REGISTER 3))
