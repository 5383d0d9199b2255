; Bad uses: each gives a clear error or a defined result, and nothing is changed by a
; form that was refused.
(DEFFLAVOR BOAT ((SPEED 1)) () :GETTABLE-INSTANCE-VARIABLES)
(DEFMETHOD (BOAT :GO) () SPEED)
(SETQ B (MAKE-INSTANCE 'BOAT))
(SEND NIL :GO)
C
(SEND 7 :GO)
C
(SEND '(BOAT-I1) :GO)
C
(SEND 'BOAT :GO)
C
(SEND B)
C
(DEFMETHOD BOAT () 1)
C
(DEFMETHOD (BOAT :BAD) () . 5)
C
(DEFMETHOD (BOAT :BAD) ARGS ARGS)
C
(DEFMETHOD (7 :BAD) ())
C
(DEFMETHOD (BOAT :BEFOR :GO) ())
C
(DEFWHOPPER (BOAT :BEFORE :GO) ())
C
(UNDEFMETHOD BOAT)
C
(DEFFLAVOR 7 () ())
C
(DEFFLAVOR BOAT ((5 1)) ())
C
(DEFFLAVOR BOAT (SPEED) (NIL))
C
(DEFFLAVOR BOAT () () (:METHOD-COMBINATION :AND :BASE-FLAVOR-LAST :GO))
C
(MAKE-INSTANCE '(BOAT))
C
(LIST (GET 'BOAT :BAD) (GET 'BOAT 'INST-VARS) (SEND B :GO))
; An undefined flavor has no :INIT.
(MAKE-INSTANCE 'NOSUCH)
C
; Outside a whopper CONTINUE-WHOPPER is an undefined function.
(CONTINUE-WHOPPER 1)
C
; An unknown combination claims nothing.
(DEFFLAVOR ODD () () (:METHOD-COMBINATION (:SUM :BASE-FLAVOR-LAST :GO) (:AND :SIDEWAYS :STOP)))
(DEFMETHOD (ODD :GO) () 1)
(DEFMETHOD (ODD :STOP) () 1)
(SEND (MAKE-INSTANCE 'ODD) :GO)
C
(SEND (MAKE-INSTANCE 'ODD) :STOP)
C
; Continue makes the send return the object of the error; a lambda expression returned
; from a nested break loop is used as the method.
(SEND B :FLY 3)
B
(RETURN '(LAMBDA (SELF N) (LIST 'FLOWN N)))
; Redefining a flavor that has instances: the instances keep their variables and their
; component list and use the methods as they are now; new instances get the new ones.
(DEFMETHOD (BOAT :INIT) () (PRINT 'CUSTOM-INIT) SELF)
(DEFFLAVOR BOAT ((SPEED 2) (SAIL 'WHITE)) (VANILLA-FLAVOR) :GETTABLE-INSTANCE-VARIABLES)
(DEFMETHOD (BOAT :GO) () (LIST SPEED SAIL))
(LIST (SEND B :GO) (SEND B :SAIL))
(SETQ B2 (MAKE-INSTANCE 'BOAT))
(SEND B2 :GO)
; Circular inheritance and mutually included flavors end.
(DEFFLAVOR P ((PV 'P)) (Q))
(DEFFLAVOR Q ((QV 'Q)) (P VANILLA-FLAVOR))
(INH-INC-FLAVS!F 'P)
(SEND (MAKE-INSTANCE 'P) :DESCRIBE)
(DEFFLAVOR I1 () () (:INCLUDED-FLAVORS I2 I2))
(DEFFLAVOR I2 () () (:INCLUDED-FLAVORS I1))
(LIST (INH-INC-FLAVS!F 'I1) (INH-INC-FLAVS!F 'I2))
; Deep inheritance: a chain of 300 flavors, each with a variable, and a lattice of 40
; levels where every flavor inherits both flavors of the level below.
(DEFFLAVOR D0 ((V0 0)) ())
(DEFMETHOD (D0 :SUM) () V0)
(SETQ N 0)
(LOOP ((= N 300)) (INCQ N) (EVAL (LIST 'DEFFLAVOR (PACK* 'D N) (LIST (LIST (PACK* 'V N) N)) (LIST (PACK* 'D (SUB1 N))))))
(DEFMETHOD (D300 :SUM) () (+ V300 V150 V0))
(SETQ X (MAKE-INSTANCE 'D300 :V0 1000))
(LIST (LENGTH (GET X 'PARENT-FLAVORS)) (SEND X :SUM) (GET X 'V150))
(SETQ N 0)
(LOOP ((= N 40)) (INCQ N) (EVAL (LIST 'DEFFLAVOR (PACK* 'L N 'A) NIL (LIST (PACK* 'L (SUB1 N) 'A) (PACK* 'L (SUB1 N) 'B)))) (EVAL (LIST 'DEFFLAVOR (PACK* 'L N 'B) NIL (LIST (PACK* 'L (SUB1 N) 'B) (PACK* 'L (SUB1 N) 'A)))))
(LENGTH (INH-INC-FLAVS!F 'L40A))
(SEND (MAKE-INSTANCE 'L40A) :INIT)
