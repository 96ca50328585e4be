; Includes are told apart by their base names alone.
        ORG 0
        INCLUDE "a/x.inc"
        INCLUDE "b/x.inc"          ; warning: "b/x.inc" -- passed over -- taken as a/x.inc
        INCLUDE "missing.inc"      ; error: "missing.inc" -- missing.inc -- main source's folder
        INCBIN "no-such-file.bin"  ; error: "no-such-file.bin" -- relative to the folder
        CALL XA
