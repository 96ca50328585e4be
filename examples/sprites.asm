; sprites.asm: INCBIN data and a structure.
; INCBIN takes the bytes of a file as they are. A relative INCBIN name is looked
; for from the folder of quillo itself, not from this source's folder: the
; examples folder stands beside the programs (build/bin/examples in a build,
; /usr/lib/quillo/examples installed, examples\ in the Windows folder).
        TITLE "SPRITES.ASM"
SCREEN  EQU 3C00
SHIPSIZE EQU 8
        ORG 8000
START:  LD IX,PLAYER
        LD A,(IX+0)     ; PLAYER.X; a zero displacement is written +0
        INC A
        LD (IX+0),A     ; one step to the right
        DEC (IX+2)      ; one life less: PLAYER.LIVES
        LD HL,SHIP
        LD DE,SCREEN
        LD BC,SHIPSIZE
        LDIR
        RET

; A structure is a named block: its labels and bytes are assembled in place.
PLAYER: STRUCT PLAYER
.X:     DEFB 10
.Y:     DEFB 4
.LIVES: DEFB 3
        ENDS

SHIP:   INCBIN "examples/ship.bin"
