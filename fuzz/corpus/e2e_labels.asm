; labels, an EQU and a structure; TITLE names the program DEMO
        TITLE "DEMO.BIN"   ; the name runs from its 2nd character to before the dot
        ORG 9000H
COUNT   EQU 10             ; COUNT = 10H, the first label of the table
LOOP:   DJNZ LOOP          ; line 4, 9000: 10 FE, displacement 9000H - 9002H = -2
        STRUCT POINT
        DEFB COUNT         ; line 6, 9002: 10
        ENDS
