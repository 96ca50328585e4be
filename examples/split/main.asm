; split/main.asm: a program spread over include files. INCLUDE names are
; looked for in the folder of this main file, whichever file holds the INCLUDE.
        TITLE "SPLIT.ASM"
        ORG 8000
START:  CALL CLEAR
        LD HL,GREETING
        CALL SHOW
        RET

        INCLUDE "screen.inc"
        INCLUDE "text.inc"
