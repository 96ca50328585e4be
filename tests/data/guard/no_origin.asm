; Without ORG the labels count from 0000H, but the image loads at 7AE9H.
START:  NOP
        JR START
        JP START        ; warning: START -- no ORG -- 0000H -- 7AE9H -- [-Wno-org]
        CALL START
