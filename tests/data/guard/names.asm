; Names that are no labels are read as hexadecimal digits, other letters counting 0.
        ORG 8000H
MAIN:   CALL CLAER      ; error: CLAER -- 0AE0H -- did you mean CLEAR?
        JP NOWHERE      ; error: NOWHERE -- 0E0EH
        CALL CLEAR
        LD HL,CAFE
        LD DE,BEEF+1
        DEFW TABEL      ; error: TABEL -- ABE0H -- did you mean TABLE?
        ENTRY MAINN     ; error: MAINN -- A000H -- did you mean MAIN?
CLEAR:  RET
TABLE:  DEFB 1
COUNT   EQU SIZ+1       ; error: SIZ -- 0000H
LOOPS:  CALL .NEXT      ; error: .NEXT -- did you mean LOOPS.NEXT?
.NEXT:  RET
        LD HL,TABLE*2   ; error: TABLE*2 -- no * operator -- one name
        LD A,TABLE>>8   ; error: TABLE>>8 -- no >> operator
