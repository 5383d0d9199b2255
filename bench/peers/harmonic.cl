(defun harmonic (n) (let ((s 0)) (loop until (= n 0) do (setq s (+ s (/ 1 n)) n (1- n))) s))
(compile 'harmonic)
(let ((h (harmonic 500)))
  (print (list 'result (length (princ-to-string (numerator h))) (length (princ-to-string (denominator h))))))
