(defun fact (n) (let ((r 1)) (loop until (= n 0) do (setq r (* r n) n (1- n))) r))
(defun pow3 (k) (let ((r 1)) (dotimes (i k) (setq r (* r 3))) r))
(compile 'fact) (compile 'pow3)
(print (list 'result (length (princ-to-string (fact 1000))) (length (princ-to-string (pow3 20000)))))
