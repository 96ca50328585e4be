; options: -Wno-negation-8bit -Werror=offset-digits -Wno-error=name-as-number
; Classes turned off, made errors or kept warnings by the options, and silenced on a line.
        ORG 8000H
TABLE:  DEFB 1,2,3
        LD HL,-1
        LD HL,TABLE+10  ; error: 10 -- [-Woffset-digits]
        CALL TABEL      ; warning: TABEL -- [-Wname-as-number] -- did you mean TABLE?
        LD A,100        ; quillo-ignore
        LD L,TABLE      ; the low byte: quillo-ignore(byte-cut)
        LD A,200        ; quillo-ignore(offset-digits) ; warning: 200 -- [-Wbyte-cut]
