; Double-byte mode (machine type 9): a lead byte and the byte after it are one character
; for the reader and the printer.
(SETQ S (PACK* (ASCII 129) (ASCII 124) 'A))
(LIST (PRINT-LENGTH S) (EQ (READ-FROM-STRING (PACK* (ASCII 129) (ASCII 124) 'A)) S))
(READ-FROM-STRING (PACK* (ASCII 129) (ASCII 40) 'A (ASCII 32) 'B))
(READ-FROM-STRING (PACK* '|"| (ASCII 224) '|"| '|"|))
(LIST (PRIN1 (SETQ S (PACK* (QUOTE |a|) (ASCII 224) (ASCII 92)))) (EQ (READ-FROM-STRING (PACK* (ASCII 124) (QUOTE |a|) (ASCII 224) (ASCII 92) (ASCII 124))) S))
(PRIN1 (PACK* (ASCII 129)))
