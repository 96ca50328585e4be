; Code that runs past FFFFH starts again at 0000H.
        ORG 0FFFEH
        NOP
        LD HL,1234H     ; warning: LD HL,1234H -- past FFFFH
        NOP
