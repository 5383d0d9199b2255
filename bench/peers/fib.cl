(defun fib (n) (if (< n 2) n (+ (fib (1- n)) (fib (- n 2)))))
(compile 'fib)
(print (list 'result (fib 25)))
