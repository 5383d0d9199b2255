; A routine of the user's in 8086 code: AX + BX into SI, DOS version (INT 21h 30h), a
; star through DOS output (INT 21h 02h), an H in white on blue into the first cell of
; the colour text screen, IRET.
(SETQ CODE '(1 216 137 198 180 48 205 33 180 2 178 42 205 33 186 0 184 142 194
             38 199 6 0 0 72 31 207))
(PROGN (OPEN-OUTPUT-FILE 'ADDER.BIN T) (MAPC '(LAMBDA (B) (WRITE-BYTE B)) CODE)
       (CLOSE-OUTPUT-FILE) T)
(SETQ BLOCK (ALLOCATE 64))
(BINARY-LOAD 'ADDER BLOCK)
; Vector 60h, free for programs, points at the block.
(MEMORY 384 BLOCK T)
(MEMORY 386 (CSMEMORY) T)
(REGISTER 0 1000)
(REGISTER 1 234)
(INTERRUPT 96)
(LIST (REGISTER 4) (REGISTER 0) (REGISTER 3) (REGISTER 8))
; The screen's first cell: character and attribute.
(LIST (MEMORY 753664) (MEMORY 753665))
; Run again: the same sum, and the vector still points at the routine.
(REGISTER 0 1)
(REGISTER 1 2)
(INTERRUPT 96)
(REGISTER 4)
; Code that divides by zero is abandoned; the system goes on.
(DEFUN LOAD-CODE (BYTES)
  (SETQ AT BLOCK)
  (MAPC '(LAMBDA (B) (CSMEMORY AT B) (SETQ AT (+ AT 1))) BYTES)
  T)
(LOAD-CODE '(49 201 247 241 207))
(LIST (INTERRUPT 96) (CAR '(STILL-HERE)))
; A byte written past the top of memory lands at address 0.
(LOAD-CODE '(184 255 255 142 192 38 198 6 16 0 90 207))
(LIST (MEMORY 0 NIL T) (INTERRUPT 96) (MEMORY 0) (MEMORY 0 0))
; A user's handler that calls DOS through a vector copied from 21h.
(PROGN (MEMORY 388 (MEMORY 132 NIL T) T) (MEMORY 390 (MEMORY 134 NIL T) T) T)
(LOAD-CODE '(180 48 205 97 207))
(PROGN (INTERRUPT 96) (REGISTER 0))
