        CPU     6305
        ORG     $100
        LDA     X
        LDA     ,X
        LDA     5,X
        LDA     256,X
        LDA     LATER,X
L       LDA     L,X
        ASL     300,X
        ASL     LATER,X
        BSET3   $40
HERE    BRSET0  $40 HERE
        BRSET0  $40
        LDA     5,Y
LATER   EQU     5
        CPU     6301
        AIM     $FE 3,X
        AIM     $FE $40
        AIM     $FE
        XGDX
        NOP     junk
        DB      1,2,300,4
        DW      'AB',-1
        LDAA    #' '
