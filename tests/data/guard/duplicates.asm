; Definitions made again: the later one wins, and both places are named.
        ORG 0
START:  NOP
LOOP:   NOP
START:  NOP             ; warning: START -- defined again -- 0002H -- defined here first
        STRUCT POINT
        ENDS
        STRUCT POINT    ; warning: POINT -- named again -- named here first
        ENDS
X       EQU 1
X       EQU 2           ; warning: X -- defined again
