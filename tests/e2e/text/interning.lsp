; Names that share a hash bucket (ABC0 .. ABC1999 land in a few) are found again after
; collections that sweep their neighbours, and after an image replaces the heap.
(DEFUN NAMES (N L) (LOOP ((= N 0) L) (SETQ N (SUB1 N) L (CONS (PACK (LIST 'ABC N)) L))))
(PROGN (SETQ KEPT (NAMES 300)) (LENGTH KEPT))
(PUT 'ABC7 'P 'SEVEN)
(PROGN (NAMES 2000) (RECLAIM) (NAMES 2000) T)
(LIST (GET (PACK '(A B C 7)) 'P) (EQ (PACK '(ABC 299)) (CAR (LAST KEPT))) (EQ (CAR KEPT) 'ABC0))
(SAVE 'names)
(PUT 'ABC8 'P 'EIGHT)
(PUT (PACK '(NEW 1)) 'P 'AFTER)
(PROGN (SETQ KEPT NIL) (NAMES 2000) (RECLAIM) T)
(LOAD 'names)
(LIST (GET 'ABC7 'P) (GET (PACK '(ABC 8)) 'P) (GET (PACK '(NEW 1)) 'P) (LENGTH KEPT))
(LIST (EQ (PACK '(ABC 150)) (CAR (NTH 150 KEPT))) (EQ (PACK (UNPACK 'ABC42)) 'ABC42))
; UNPACK of a name whose characters have no atoms yet makes them (each once, the same
; atoms the reader finds), and of a name too long to be taken in one go.
(PROGN (SETQ OB (LENGTH (OBLIST))) (SETQ L (UNPACK '|jqj~x|)) (LIST L (- (LENGTH (OBLIST)) OB) (EQ (CADR L) '|q|) (EQ (CAR L) (CADDR L))))
(PROGN (SETQ L (UNPACK (PACK (LIST 'ABC 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890)))) (LIST (LENGTH L) (CAR (LAST L)) (EQ (PACK L) (PACK (LIST 'ABC 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890)))))
(PROGN (SETQ L (UNPACK 6789)) (LIST L (EQ (CAR L) '|6|)))
