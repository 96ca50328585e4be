; routines.asm: three routines with their unit tests, which quillo-test runs on an
; emulated Z80:   quillo-test examples/routines.asm
; A test is a ;@test line and the directives under it: ;@given sets registers and
; memory, ;@expect checks them once the test has returned, ;@cycles counts its
; T-states in decimal, as the Z80 timing tables do. Its code starts at the next line
; that emits code, and it runs as if called. Values are read as the source reads
; them: numbers are hexadecimal, labels and character literals work.
        TITLE "ROUTINES.ASM"
        ORG 8000

;@test multiplies small numbers
;@given A=5 E=3
;@expect HL=000F NC
;@cycles 388
TMUL:   CALL MUL8
        RET

;@test multiplies the largest bytes
;@given A=0FF E=0FF
;@expect HL=0FE01 B=0 D=0
TMULMAX:
        CALL MUL8
        RET

; MUL8: HL = A * E, unsigned, a bit of A a turn from the highest. Uses B and D.
MUL8:   LD HL,0
        LD D,0
        LD B,8
.LOOP:  ADD HL,HL
        RLA
        JR NC,MUL8.SKIP
        ADD HL,DE
.SKIP:  DJNZ MUL8.LOOP
        RET

; STRLEN: HL = the length of the text at HL, which ends with a zero byte. Uses A,
; BC and DE. The routine is its own test: the test runs it as if called.
;@test measures a text
;@given HL=TEXT (TEXT)="HELLO",0
;@expect HL=5 DE=TEXT
;@cycles 185
;@test measures an empty text
;@given HL=TEXT (TEXT)=0
;@expect HL=0
;@cycles <= 80
STRLEN: PUSH HL
        XOR A
        LD B,A
        LD C,A
        CPIR
        POP DE
        SBC HL,DE
        DEC HL
        RET

; FILL: stores A into BC bytes from HL on; BC is 2 at least. Uses DE.
;@test fills five bytes
;@given HL=BUFFER BC=5 A='*'
;@expect (BUFFER)="*****" (BUFFER+5)=0 DE=BUFFER+5 BC=0
;@cycles 116
FILL:   LD (HL),A
        LD D,H
        LD E,L
        INC DE
        DEC BC
        LDIR
        RET

TEXT:   DEFS 10
BUFFER: DEFS 10
