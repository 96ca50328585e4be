; A program whose header is included by the main source and by another include: the
; second INCLUDE of the same file is passed over, as the dialect's include-once rule means.
        ORG 8000H
        INCLUDE "defs.inc"
MAIN:   CALL CLEAR
        LD A,WIDTH
        RET
        INCLUDE "screen.inc"
