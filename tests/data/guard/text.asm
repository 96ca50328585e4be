; Text that a data directive drops or changes.
        ORG 0
        DEFM "Score: 100"       ; warning: : -- dropped
        DEFM "Hi;there"         ; warning: ; -- comment
        DEFB "c"                ; warning: "c" -- 'c' -- 63H
        DEFS 4,0FF              ; warning: 0FF -- ignored
        DEFM 'Hello'            ; warning: 'Hello' -- upper-cased
        DEFM "Hello, World"
        DEFB 'c',':'
        DEFS 4
