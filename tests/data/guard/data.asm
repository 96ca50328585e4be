; Empty items and texts that upper-casing changes.
        ORG 8000H
        DEFB 1,,2       ; warning: , -- empty item -- 00H -- [-Wempty-item]
        DEFW 1234H,     ; warning: , -- 0000H
        DEFM 'OK'
        DEFM 'Ok 1'     ; warning: 'Ok 1' -- upper-cased -- 'OK 1' -- [-Wapostrophe-text]
        DEFM "Ok"
