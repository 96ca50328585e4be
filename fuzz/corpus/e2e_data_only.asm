; data only: no opcode count and no checksum line, but the image has the checksum
        .6502              ; changes the processor name in the report only
        DB 1,2             ; line 2, 0000: 01, 0001: 02
        DW 1234H           ; line 3, 0002: 12 34, high byte first
        DEFM "Hi"          ; line 4, 0004: 48 69, listed without bytes
        DS 2               ; line 5, 0006: two entries reserved, they stay 00
