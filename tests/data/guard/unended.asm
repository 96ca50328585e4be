; An ELSE without its ENDC passes over the rest, and pass 2 starts inside it.
        ORG 8000H
        NOP
        COND 1
        NOP
        ELSE            ; warning: ELSE -- without ENDC -- pass 2
        NOP
