; What is wrong, and where, for every statement that matches no instruction.
        ORG 0
        MOVE A,B        ; error: MOVE -- did you mean LD?
        LDIRR           ; error: LDIRR -- did you mean LDIR
        LD Q,A          ; error: Q -- Q is not a register
START   LD A,1          ; error: START -- a label needs its colon: START:
        LD BC,DE        ; error: DE -- second operand
        RST 7           ; error: 7 -- RST takes 0, 8, 10H
        IM 3            ; error: 3 -- IM takes 0, 1 or 2
        LD A,(IX)       ; error: (IX) -- (IX+0)
        LD A ,B         ; error: A -- blank before ','
        ENDS POINT      ; error: ENDS POINT -- takes no operand
NAME:   EQU 5           ; error: EQU -- NAME EQU value
        NOP A           ; error: A -- NOP takes no operand
        LD IXH,IYL      ; error: IYL -- cannot mix the halves of IX and IY
        LD A,           ; error: , -- second operand of LD is missing
        LD A 5          ; error:  -- a comma is missing between A and 5 -- LD A,5
        OUT (C),0       ; error: 0 -- cannot be written -- DEFB 0EDH,71H
        MACRO           ; error: MACRO -- no macros
