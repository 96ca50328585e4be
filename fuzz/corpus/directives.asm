        NOERROR
        WRITEAS .COM
        PAD 100
        DEFM "AB"
        RST 38
        IM 2
        LD (IY+7),HY
        JP HL
BAD     XYZ 1,2
        NOLOG
----8<----
        INCLUDE main.asm
----8<----

----8<----
