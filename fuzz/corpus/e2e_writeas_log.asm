; WRITEAS ".log": the image takes the report's name, and the report replaces it
        WRITEAS ".log"
        NOP                ; line 2, 0000: 00
