; Boot images for the three controllers of the terminal: the MC68HC11 main
; board, the HD6303 serial interface and the HD6305 keyboard scanner, built
; from one source.

; ---- Main board: MC68HC11 ----
        CPU     68HC11
REGS    EQU     $1000           ; register block
PORTB   EQU     $04             ; offset of port B in the register block
        ORG     $F800
MAINRST LDS     #$00FF
        LDX     #REGS
        BSET    PORTB,X $01     ; power LED on
        LDY     #MSG
MLOOP   LDAA    0,Y
        BEQ     MIDLE
        INY
        BRA     MLOOP
MIDLE   BRSET   PORTB,X $80 MIDLE   ; wait while the bus is held
        XGDX
        BRA     MIDLE
MSG     DB      "READY",0

; ---- Serial interface: HD6303 ----
        CPU     6303
TRCSR   EQU     $11
TDR     EQU     $13
        ORG     $E000
SERRST  LDS     #$00FF
        OIM     $0A TRCSR       ; receiver and transmitter on
SWAIT   TIM     $20 TRCSR       ; transmitter free?
        BEQ     SWAIT
        LDAA    #'>'
        STAA    TDR
        XGDX
        SLP
        BRA     SWAIT

; ---- Keyboard scanner: HD6305 ----
        CPU     6305
KPORT   EQU     $00
KFLAGS  EQU     $40
        ORG     $0200
KEYRST  RSP
        CLR     KFLAGS
KLOOP   BRSET0  KPORT KLOOP     ; wait for a key
        BSET0   KFLAGS
        LDX     #0
        LDA     X
        INC     KFLAGS
        WAIT
        BRA     KLOOP

; ---- Reset vectors ----
; The small ROMs of the two slave boards are only partly decoded, so each
; CPU finds its reset vector in the top word of its own ROM.
        CPU     HD6305
        ORG     $03FE           ; keyboard scanner, 1K ROM
        DW      KEYRST
        CPU     HD6303R
        ORG     $EFFE           ; serial interface, 4K ROM at $E000
        DW      SERRST
        CPU     MC68HC11
        ORG     $FFFE           ; main board
        DW      MAINRST
        END
