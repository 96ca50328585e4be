; Code that ends at FFFFH goes on at 0000H.
        ORG 0FFFFH
        NOP
        NOP             ; warning: NOP -- past FFFFH -- 0000H -- [-Waddress-wrap]
