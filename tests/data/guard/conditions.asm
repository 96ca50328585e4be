; An ELSE branch passes over instructions, but not RST, IM and the data directives.
        ORG 8000H
        ENDC            ; warning: ENDC -- without COND -- [-Wcond-unbalanced]
        COND 1
        NOP
        ELSE
        NOP
        RST 38H         ; warning: RST -- assembled all the same -- [-Welse-assembled]
        IM 1            ; warning: IM -- assembled all the same
        DEFB 1,2        ; warning: DEFB -- assembled all the same
        DB 3            ; warning: DB -- assembled all the same
        DEFM "AB"       ; warning: DEFM -- assembled all the same
        ENDC
        ELSE            ; warning: ELSE -- without COND
        NOP
        ENDC
