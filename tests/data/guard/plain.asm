; A label or a number alone can only be too wide for its field.
        ORG 8000H
BIG     EQU 1234H
SMALL   EQU 12H
ABCDE   EQU 5
LOOP:   LD A,SMALL
        LD A,BIG        ; warning: BIG -- 1234H -- 34H is stored
        DEFB BIG        ; warning: BIG -- 34H is stored
        DEFB SMALL,BIG  ; warning: BIG -- 34H is stored
        LD HL,BIG
        DEFW BIG,SMALL
        LD (IX+SMALL),A
        LD (IX+BIG),A   ; warning: BIG -- displacement -- 34H is stored
        LD A,$          ; warning: $ -- too large for a byte
        LD A,ABCDE
        LD A,0000012H
        LD HL,00001234H
        LD A,12#
        LD A,%11110000
        LD HL,%10000000000000001 ; warning: %10000000000000001 -- sixteen binary
        DJNZ LOOP
        JR LOOP
        RST 38H
        IM 2
