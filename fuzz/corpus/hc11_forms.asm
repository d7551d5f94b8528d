; test program
        ORG     $E000
START   LDAA    #$12
        LDAA    5,X
        LDAA    5,Y
        LDAA    $40
        LDAA    $1234
LOOP    BRA     LOOP
        BSET    $40 $80
        BRSET   $40 $80 LOOP
VAL     EQU     $1F
        DB      'AB',1,"C"
        DW      LOOP,$1234
        DS      10
        LDY     #$1234
        END
