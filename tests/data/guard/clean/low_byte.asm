; The low byte of a table's address, taken on purpose and said so.
        ORG 8000H
        LD HL,TABLE
        LD L,TABLE      ; the table's low byte: quillo-ignore(byte-cut)
        LD A,(HL)
        RET
TABLE:  DEFB 1,2,3
