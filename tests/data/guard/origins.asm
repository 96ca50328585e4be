; The image is one block from the first ORG: a later ORG moves the labels, not the bytes.
        ORG 8000H
START:  LD HL,DATA
        NOP
        ORG 9000H       ; warning: 9000H -- assembled for 9000H -- loads at 8004H -- [-Worg-placement]
DATA:   DEFB 11H,22H
        ORG 8000H       ; warning: 8000H -- loads at 8006H
        NOP
        ORG 8007H
        NOP
