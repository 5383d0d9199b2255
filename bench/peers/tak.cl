(defun tak (x y z)
  (if (< y x) (tak (tak (1- x) y z) (tak (1- y) z x) (tak (1- z) x y)) z))
(compile 'tak)
(let (r) (dotimes (i 100) (setq r (tak 18 12 6))) (print (list 'result r)))
