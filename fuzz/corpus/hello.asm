; hello.asm: prints a message through the ROM's character routine.
; Numbers are hexadecimal: 10 is sixteen.
        TITLE "HELLO.ASM"
PRINT   EQU 33          ; ROM routine: print the character in A
        ORG 8000
START:  LD HL,MESSAGE
.NEXT:  LD A,(HL)
        OR A
        RET Z
        CALL PRINT
        INC HL
        JR START.NEXT
MESSAGE:
        DEFM "HELLO, WORLD"
        DEFB 0D,0
        ENTRY START
