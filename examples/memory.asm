; memory.asm: two routines with local labels and relative loops.
; A label that starts with "." belongs to the plain label above it: the .LOOP
; under FILL is FILL.LOOP, and every operand names it in full.
        TITLE "MEMORY.ASM"
        ORG 8000
START:  LD HL,BUFFER
        LD B,20         ; 20 is thirty-two: numbers are hexadecimal
        LD A,'*'        ; a character literal: the code of *, 2AH
        CALL FILL
        LD HL,BUFFER
        LD DE,COPY
        LD BC,20
        CALL MOVE
        RET

; FILL: stores A into B bytes from HL on.
FILL:
.LOOP:  LD (HL),A
        INC HL
        DJNZ FILL.LOOP  ; a relative jump: at most 7FH bytes back or forward
        RET

; MOVE: copies BC bytes from HL to DE, one byte a turn.
MOVE:
.LOOP:  LD A,B
        OR C
        RET Z
        LDI
        JR MOVE.LOOP

BUFFER: DEFS 20
COPY:   DEFS 20
