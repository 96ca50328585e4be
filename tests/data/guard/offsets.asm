; One hexadecimal digit follows the last + or -.
        ORG 8000H
TABLE:  DEFB 1,2,3
SMALL   EQU 10H
        LD HL,TABLE+10  ; warning: 10 -- TABLE+1 -- 8001H
        LD HL,TABLE+2
        LD HL,TABLE+X   ; warning: X -- read as 0
        LD A,5+TABLE    ; warning: TABLE -- 0005H
        LD A,-SMALL+3   ; warning: -SMALL+3 -- EFH
