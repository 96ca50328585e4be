; PAD 10 (16 bytes): a data field of 3 code bytes + 1 is padded with 12 zero bytes
        PAD 10
        LD BC,1234H        ; line 2, 0000: 01 34 12
