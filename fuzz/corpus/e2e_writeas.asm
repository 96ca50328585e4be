; WRITEAS with a quoted extension: the image is writeas.com, in the same layout
        WRITEAS ".com"
        RST 38             ; line 2, 0000: FF, the operand 38H is RST 56
