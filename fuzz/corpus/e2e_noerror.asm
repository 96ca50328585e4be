; NOERROR on the last line drops every error record; the first error line stays
X:      NOP                ; line 1, 0000: 00, X = 0000H
        LDX A              ; line 2: no template, listed, but no record
X:      HALT               ; line 3, 0001: 76, X = 0001H and a Duplicate Label warning
        NOERROR
