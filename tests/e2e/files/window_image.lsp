; The window's rectangle is part of a data image: LOAD brings it back.
(MAKE-WINDOW 3 5 10 40)
(SAVE 'win)
(MAKE-WINDOW 0 0 25 80)
(LOAD 'win)
(MAKE-WINDOW)
