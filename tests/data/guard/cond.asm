; COND never evaluates its operand.
        ORG 0
DEBUG   EQU 0
        COND 0          ; warning: 0 -- first branch is assembled
        NOP
        ELSE
        HALT
        ENDC
        COND DEBUG      ; warning: DEBUG -- reads as 0
        NOP
        ENDC
        COND 1
        NOP
        ENDC
