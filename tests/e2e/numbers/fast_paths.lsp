; Products and sums of large integers in a loop of a definition: every product is made
; in the number space, with collections between (and, tortured, inside) them.
(DEFUN POW (B K R) (SETQ R 1) (LOOP ((= K 0) R) (SETQ R (* R B) K (SUB1 K))))
(LENGTH (UNPACK (POW 3 2000)))
(LIST (- (POW 3 200) (* (POW 3 199) 3)) (+ (POW -7 41) (* 7 (POW 7 40))) (* (POW 2 64) (POW -2 63)))
(LIST (= (POW 10 40) (* (POW 10 20) (POW 10 20))) (< (POW -2 64) (- (POW 2 64))) (> (POW 2 64) (SUB1 (POW 2 64))))
(LIST (FLOOR (POW -2 63) 3) (MOD (POW -2 63) 7) (DIVIDE (SUB1 (POW 2 64)) -65536) (ROUND (* 3 (POW 2 62)) (POW 2 63)))
(LIST (ADD1 65535) (SUB1 -65535) (- 65535 -1) (* 65535 -65535) (- -32768) (+ 1 2) (< 3 -3) (>= -1 -1))
; A trap that throws leaves the fold of two-word integers at once, with its operands.
(DEFUN +TRAP (X Y) (THROW 'OUT (LIST 'TRAPPED X Y)))
(CATCH 'OUT (+ 65536 65536 'A 1))
(CATCH 'OUT (+ 1 (THROW 'OUT (* 65536 65536)) 2))
; Sums of integers up to four digit words in one host word: the edges of that range and
; results that shrink to one word (the unique object of its value).
(LIST (EQ (+ 65536 -1) 65535) (+ 65536 -65536) (+ 4611686018427387903 1) (- -4611686018427387903 4611686018427387903) (+ 4611686018427387904 4611686018427387904) (- 4294967296 4294967297))
; Longer sums: host-word steps until an operand needs the general step (past 64 bits, a
; ratio), the same objects for zero operands, and a trap in the middle.
(LIST (+ 18446744073709551615 1 1) (+ 1 18446744073709551615 1 -2) (+ 0 (* 65536 65536) 0 -4294967296) (+ 1/2 1 1) (+ 1 1/2 1) (+ 65535 1 -1 1))
(SETQ B3 (* 65536 3))
(LIST (EQ B3 (+ B3 0 0)) (EQ B3 (+ 0 B3 0)) (EQ B3 (+ 0 0 B3)) (+ 1 2 3 4 5 6))
(CATCH 'OUT (+ 1 65536 (* 65536 65536) 'B 2))
