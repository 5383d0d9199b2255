; Running the DOS command interpreter named by the COMSPEC environment entry.
(DEFUN DOS (COMMAND)
  (EXECUTE (GETSET 'COMSPEC) (IF COMMAND (PACK* "/C " COMMAND))))
