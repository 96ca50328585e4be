; A label that pass 2 assembles at another address than pass 1 gave it: the first of them
; by entry is named, at its last definition.
        ORG 8000H
START:  NOP
        NOP
LOOPX:  NOP
START:  NOP             ; warning: START -- defined again -- 8003H ; warning: START -- is 8003H, but its line is assembled at 0000H -- [-Wmoved-label]
A1:     NOP
        COND 1
        NOP
        ELSE            ; warning: ELSE -- without ENDC -- [-Wcond-unbalanced]
        NOP
