; no ORG: the code is assembled from address 0, the image starts at 7AE9H
        LD A,5          ; line 1, 0000: 3E 05
        NOP             ; line 2, 0002: 00
        RET             ; line 3, 0003: C9
