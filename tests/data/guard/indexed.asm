; Only (IX+d) and (IY+d), without blanks, are indexed operands.
        ORG 0
        LD (IX-1),A     ; warning: (IX-1) -- FFFFH -- (IX+0FFH)
        LD A,(IY-2)     ; warning: (IY-2) -- FFFEH -- (IY+0FEH)
        LD A,(IX + 5)   ; warning: (IX + 5) -- 0000H -- (IX+5)
        LD A,(IX+5)
        LD (IX+0FFH),B
        LD (IY+-1),0
