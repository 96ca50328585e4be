; Rows the instruction table keeps for itself are no instructions, but emit bytes.
        ORG 8000H
        CB              ; error: CB -- not an instruction -- DD CB -- [-Winternal-row]
        ?               ; error: ? -- not an instruction -- DD 00
        NOP
