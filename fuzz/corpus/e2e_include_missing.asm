; a missing include: a loading error only, so the listing stops after its first entry
        NOP                ; line 1, 0000: 00
        INCLUDE "NOPE.ASM" ; line 2: File NOPE.ASM Not Found, recorded while loading
        HALT               ; line 3, 0001: 76
