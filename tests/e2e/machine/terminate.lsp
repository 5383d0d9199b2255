; DOS function 4Ch ends the program with its exit code.
(REGISTER 0 19463)
(INTERRUPT 33)
'NOT-REACHED
