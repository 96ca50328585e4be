; NOLOG: the image is written, an older report is left as it was
        DB 0AAH            ; line 1, 0000: AA
        NOLOG
