; loader.asm: ENTRY, PAD and WRITEAS.
        TITLE "LOADER.ASM"
        WRITEAS ".cas"  ; the image is loader.cas; the report stays loader.log
        PAD 100         ; the image's data is padded to whole blocks of 100H bytes
        ORG 9000
MASKS:  DEFB 1,2,4,8,10,20,40,80  ; one bit each: 10 is sixteen
MAIN:   LD HL,MASKS
        LD B,8
        XOR A
.ALL:   OR (HL)
        INC HL
        DJNZ MAIN.ALL
        RET
        ENTRY MAIN      ; the program starts at MAIN, not at the origin
