; fatal errors: the listing stops at the first error's line, followed by its message
        NOP                ; line 1, 0000: 00
        LDX A,5            ; line 2: Syntax Error, listed as LDX A,%X, nothing emitted
DONE:   HALT               ; line 3, 0001: 76, DONE = 0001H
        JR 200H            ; line 4, 0002: 18 FC, 200H - 0004H is out of range
