; HD6303R status controller: toggles the status LED on every timer tick,
; echoes received bytes without their parity bit, sleeps between interrupts.
        CPU     HD6303R

; On-chip registers
P1DDR   EQU     $00             ; port 1 data direction
PORT1   EQU     $02             ; port 1 data
TCSR    EQU     $08             ; timer control and status
FRCH    EQU     $09             ; free-running counter, high byte
OCRH    EQU     $0B             ; output compare, high byte
RMCR    EQU     $10             ; rate and mode control
TRCSR   EQU     $11             ; transmit/receive control and status
RDR     EQU     $12             ; receive data
TDR     EQU     $13             ; transmit data

; Bits and constants
LED     EQU     $01             ; status LED on port 1, bit 0
EOCI    EQU     $08             ; TCSR: output compare interrupt enable
OCF     EQU     $40             ; TCSR: output compare flag
RDRF    EQU     $80             ; TRCSR: receive data register full
TDRE    EQU     $20             ; TRCSR: transmit data register empty
TICKF   EQU     $01             ; FLAGS: a tick is due
PERIOD  EQU     10000           ; timer counts per tick
STACK   EQU     $00FF

; Internal RAM
        ORG     $0080
TICKS   DS      2               ; ticks since reset
FLAGS   DS      1
LINE    DS      16              ; receive buffer

        ORG     $E000
RESET   LDS     #STACK
        LDAA    #$FF
        STAA    P1DDR           ; port 1 all outputs
        CLR     PORT1
        LDAA    #$04            ; serial clock from E/16
        STAA    RMCR
        LDAA    #$0A            ; receiver and transmitter on
        STAA    TRCSR
        LDD     #0
        STD     TICKS
        CLR     FLAGS
        LDD     FRCH            ; first compare one period from now
        ADDD    #PERIOD
        STD     OCRH
        OIM     EOCI TCSR       ; enable the compare interrupt
        CLI
MAIN    TIM     TICKF FLAGS     ; tick due?
        BEQ     POLL
        AIM     $FF-TICKF FLAGS ; acknowledge it
        EIM     LED PORT1       ; toggle the LED
        LDD     TICKS
        XGDX                    ; count the tick in X
        INX
        XGDX
        STD     TICKS
POLL    TIM     RDRF TRCSR      ; byte received?
        BEQ     NAP
        LDAA    RDR
        ANDA    #$7F            ; drop the parity bit
        BSR     PUTCH
        BRA     MAIN
NAP     SLP                     ; wait for the next interrupt
        BRA     MAIN

; Send the byte in A once the transmitter is free.
PUTCH   TIM     TDRE TRCSR
        BEQ     PUTCH
        STAA    TDR
        RTS

; Clear bit 7 of every byte of the receive buffer and mark the last one.
CLEAN   LDX     #LINE
CLLOOP  AIM     $7F 0,X
        INX
        CPX     #LINE+16
        BNE     CLLOOP
        OIM     $80 LINE+15     ; mark the end of the line
        RTS

; Output compare: re-arm one period later and flag the tick.
OCFISR  TIM     OCF TCSR        ; reading TCSR with OCF set arms the clear
        LDD     OCRH
        ADDD    #PERIOD
        STD     OCRH
        OIM     TICKF FLAGS
        RTI
SPURIOUS RTI

        ORG     $FFEE
VECTORS DW      SPURIOUS        ; TRAP
        DW      SPURIOUS        ; serial
        DW      SPURIOUS        ; timer overflow
        DW      OCFISR          ; output compare
        DW      SPURIOUS        ; input capture
        DW      SPURIOUS        ; IRQ1
        DW      SPURIOUS        ; SWI
        DW      SPURIOUS        ; NMI
        DW      RESET           ; reset
        END
