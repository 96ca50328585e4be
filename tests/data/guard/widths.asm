; Values cut to the width of their field.
        ORG 0
ZERO    EQU 0
        LD A,100        ; warning: 100 -- 00H is stored -- 64H
        LD BC,12345     ; warning: 12345 -- 2345H
        JP 10000        ; warning: 10000 -- 0000H
        DEFB 1234       ; warning: 1234 -- 34H is stored
        LD HL,-1        ; warning: -1 -- 00FFH -- FFFFH
        DEFW -2         ; warning: -2 -- 00FEH -- FFFEH
        LD (IX+100),A   ; warning: 100 -- displacement
        OUT (100),A     ; warning: 100 -- 00H is stored
        LD A,-1
        DEFB -1,0FFH,7FH
        LD (IX+5),ZERO-1
        LD DE,ZERO-1
        LD HL,0FFFFH
