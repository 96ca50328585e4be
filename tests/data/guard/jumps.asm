; Relative jumps that do not reach, with the distance and the target.
        ORG 8000H
LOOP:   NOP
        JR LOOPP        ; error: LOOPP -- not a defined label -- 0000H -- did you mean LOOP?
        DJNZ LOOP
        JR FAR          ; error: FAR -- 8207H is 512 bytes ahead
        DEFS 200
FAR:    NOP
