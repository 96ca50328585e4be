; Pass 1 reads a name defined further down as a number, and keeps what follows from it.
        ORG 8000H
        DEFS LATER      ; warning: LATER -- defined below -- A0E0H
START:  NOP
COUNT   EQU LAST-1      ; warning: LAST -- defined below -- 0A00H
LATER:  DEFB 0
LAST:   NOP
