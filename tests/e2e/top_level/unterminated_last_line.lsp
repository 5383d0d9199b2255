; A last line without its line end is still read and evaluated.
(PRINT 'FIRST)
(PRINT 'LAST) (SYSTEM 3)