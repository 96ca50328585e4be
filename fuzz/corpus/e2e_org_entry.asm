; ORG and ENTRY: the image starts at the origin, the entry is only reported
        ORG 8000H       ; line 1: listed without address and bytes
START:  LD HL,1234H     ; line 2, 8000: 21 34 12, START = 8000H
        JP START        ; line 3, 8003: C3 00 80
        ENTRY START     ; line 4: no bytes, no listing line
