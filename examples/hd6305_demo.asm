; HD6305 keypad and display controller: scans four keys on port A, keeps an
; eight-digit display buffer and multiplexes it on port B from the timer tick.
        CPU     6305

; On-chip registers
PORTA   EQU     $00             ; keys on bits 0-3, active low
PORTB   EQU     $01             ; segment outputs
PORTC   EQU     $02             ; digit select on bits 0-2, beeper on bit 7
DDRA    EQU     $04
DDRB    EQU     $05
DDRC    EQU     $06
TDR     EQU     $08             ; timer data
TCR     EQU     $09             ; timer control: bit 7 request, bit 6 mask

; RAM
        ORG     $0040
DIGIT   DS      1               ; digit being shown
KEY     DS      1               ; last key code
STATE   DS      1               ; bit 0 tick, bit 1 key held
DISP    DS      8               ; display buffer, one segment pattern per digit

        ORG     $0100
FONT    DB      $3F,$06,$5B,$4F,$66,$6D,$7D,$07   ; patterns for 0 to 7
        DB      $7F,$6F,$77,$7C,$39,$5E,$79,$71   ; patterns for 8 to F

RESET   RSP
        LDA     #$FF
        STA     DDRB            ; segments are outputs
        STA     DDRC
        CLR     DDRA            ; keys are inputs
        CLR     STATE
        CLR     DIGIT
        LDX     #7
CLEAR   CLR     DISP,X          ; blank every digit
        DECX
        BPL     CLEAR
        LDA     #$F0
        STA     TDR
        BCLR6   TCR             ; unmask the timer
        CLI

MAIN    BRCLR0  STATE MAIN      ; wait for a tick
        BCLR0   STATE
        BSR     SCAN
        BSR     SHOW
        BRA     MAIN

; Read the keys; a new key scrolls the buffer and enters its digit.
SCAN    LDA     PORTA
        COMA
        AND     #$0F
        BEQ     RELEASE
        BRSET1  STATE SCANX     ; still held from the last scan
        BSET1   STATE
        STA     KEY
        BSR     SCROLL
        LDX     KEY
        LDA     FONT,X          ; the font is outside page zero
        STA     DISP+7
        BSET7   PORTC           ; click
SCANX   RTS
RELEASE BCLR1   STATE
        BCLR7   PORTC
        RTS

; Move every digit one place to the left.
SCROLL  LDX     #DISP
SCLOOP  LDA     1,X
        STA     X
        INCX
        CPX     #DISP+7
        BNE     SCLOOP
        CLR     X
        RTS

; Show the next digit.
SHOW    CLR     PORTB           ; blank while the digit changes
        LDA     DIGIT
        STA     PORTC
        LDX     DIGIT
        LDA     DISP,X
        STA     PORTB
        INC     DIGIT
        LDA     DIGIT
        AND     #$07
        STA     DIGIT
        RTS

; Timer tick: acknowledge and flag it.
TIMER   BCLR7   TCR
        BSET0   STATE
        RTI

IRQ     RTI
SOFTINT RTI

        ORG     $1FF8
VECTORS DW      TIMER           ; timer
        DW      IRQ             ; external interrupt
        DW      SOFTINT         ; software interrupt
        DW      RESET           ; reset
        END
