; hc11_sci_echo.asm - serial echo for an MC68HC11 in single-chip mode
;
; The SCI receives characters under interrupt into a ring buffer in the
; direct page; the main loop takes them out again and echoes them.
; A few characters are commands instead, dispatched through a table:
;   ?   prints the help text
;   #   prints the checksum of the message table in hexadecimal
;   !   clears the receive buffer and prints the banner again
; Everything else is echoed; a carriage return is echoed as CR LF.
;
; Crystal 8 MHz (E clock 2 MHz), 9600 baud, 8 data bits, no parity.

	CPU	68HC11

;---------------------------------------------------------------------
; Register block, at its reset address
;---------------------------------------------------------------------
REGS	EQU	$1000		; base of the register block
PORTA	EQU	$00		; offsets from REGS
DDRD	EQU	$09
TMSK2	EQU	$24
BAUD	EQU	$2B
SCCR1	EQU	$2C
SCCR2	EQU	$2D
SCSR	EQU	$2E
SCDR	EQU	$2F
OPTION	EQU	$39
COPRST	EQU	$3A
INIT	EQU	$3D

; SCSR status bits
TDRE	EQU	%10000000	; transmit data register empty
RDRF	EQU	%00100000	; receive data register full
OR	EQU	%00001000	; overrun
FE	EQU	%00000010	; framing error

; SCCR2 control bits
TE	EQU	$08
RE	EQU	$04
RIE	EQU	$20

; Settings
BAUD9600 EQU	$30		; SCP = 3 (divide by 13), SCR = 0
SCI_ON	EQU	TE|RE|RIE	; transmitter, receiver, receive interrupt
LEDBIT	EQU	$40		; PORTA bit 6 blinks on every character
BUFSIZE	EQU	16		; ring buffer size, a power of two
BUFMASK	EQU	BUFSIZE-1
STACKTOP EQU	$00FF

; Characters
CR	EQU	13
LF	EQU	10
BS	EQU	8
DEL	EQU	$7F

;---------------------------------------------------------------------
; RAM variables, direct page
;---------------------------------------------------------------------
	ORG	$0000
RXHEAD	DS	1		; next slot the interrupt writes
RXTAIL	DS	1		; next slot the main loop reads
RXBUF	DS	BUFSIZE		; the ring buffer
FLAGS	DS	1		; bit 0: overrun seen, bit 1: framing error seen
CHKSUM	DS	1		; result of CHECKSUM
COUNT	DS	2		; characters echoed, 16 bits
TEMP	DS	1

; FLAGS bits
F_OVR	EQU	%00000001
F_FRM	EQU	%00000010

;---------------------------------------------------------------------
; Code, in ROM
;---------------------------------------------------------------------
	ORG	$E000

; Reset: the time-protected registers are written first.
RESET	LDS	#STACKTOP
	LDX	#REGS
	LDAA	#%10010011	; OPTION: A/D power up, DLY, COP rate CR = 3
	STAA	OPTION,X
	CLR	TMSK2,X		; timer prescaler 1
	LDAA	#$01		; INIT: RAM at $0000, registers at $1000
	STAA	INIT,X

	BSR	CLRVARS
	BSR	SCIINIT
	BSET	DDRD,X $02	; PD1 (TxD) as an output
	CLI			; receive interrupts on

	LDX	#MSGBAN
	JSR	PUTSTR

; Main loop: take a character out of the buffer and handle it.
MAIN	LDX	#REGS
	LDAA	#$55		; keep the COP watchdog happy
	STAA	COPRST,X
	LDAA	#$AA
	STAA	COPRST,X
	BRCLR	FLAGS F_OVR|F_FRM NOERR
	BSR	REPORT		; an overrun or framing error was seen
NOERR	JSR	GETBUF		; C set: buffer empty
	BCS	MAIN
	BSR	HANDLE
	BRA	MAIN

;---------------------------------------------------------------------
; CLRVARS - clear the direct-page variables
;---------------------------------------------------------------------
CLRVARS	LDY	#RXHEAD
	LDAB	#TEMP-RXHEAD+1	; bytes from RXHEAD to TEMP
CLRNEXT	CLR	0,Y
	INY
	DECB
	BNE	CLRNEXT
	RTS

;---------------------------------------------------------------------
; SCIINIT - 9600 baud, 8 data bits, transmitter and receiver on
; X = REGS
;---------------------------------------------------------------------
SCIINIT	LDAA	#BAUD9600
	STAA	BAUD,X
	CLR	SCCR1,X		; 8 data bits, idle-line wake-up
	LDAA	#SCI_ON
	STAA	SCCR2,X
	LDAA	SCSR,X		; clear stale status: read SCSR, then SCDR
	LDAA	SCDR,X
	RTS

;---------------------------------------------------------------------
; REPORT - print '*' for a receive error and clear the flags
;---------------------------------------------------------------------
REPORT	LDAA	#'*'
	JSR	PUTCHR
	BCLR	FLAGS F_OVR|F_FRM
	RTS

;---------------------------------------------------------------------
; HANDLE - act on the character in A
;---------------------------------------------------------------------
HANDLE	CLRB			; B = command number
	LDX	#CMDCHR
HNEXT	TST	0,X		; end of the command characters?
	BEQ	ECHO
	CMPA	0,X
	BEQ	DISPAT
	INX
	INCB
	BRA	HNEXT
DISPAT	LDX	#CMDTAB		; X = CMDTAB + 2 * B
	ABX
	ABX
	LDX	0,X
	JMP	0,X

; ECHO - send A back; CR becomes CR LF, DEL and BS rub out.
ECHO	CMPA	#CR
	BNE	ECHO1
	JSR	PUTCHR
	LDAA	#LF
	BRA	ECHOOUT
ECHO1	CMPA	#DEL
	BEQ	RUBOUT
	CMPA	#BS
	BEQ	RUBOUT
	CMPA	#' '		; other control characters are dropped
	BLO	ECHODONE
ECHOOUT	JSR	PUTCHR
	LDY	COUNT		; count the characters sent back
	INY
	STY	COUNT
ECHODONE RTS
RUBOUT	LDX	#MSGRUB
	JMP	PUTSTR

;---------------------------------------------------------------------
; Commands, reached through CMDTAB with JMP; each ends with RTS
;---------------------------------------------------------------------
CMDHELP	LDX	#MSGHELP
	JMP	PUTSTR

CMDSUM	LDX	#MSGTAB
	LDAB	#MSGEND-MSGTAB	; length of the message table
	BSR	CHECKSUM
	LDX	#MSGSUM
	JSR	PUTSTR
	LDAA	CHKSUM
	BSR	PUTHEX
	LDX	#MSGCRLF
	JMP	PUTSTR

CMDRST	SEI
	CLR	RXHEAD
	CLR	RXTAIL
	CLI
	LDX	#MSGBAN
	JMP	PUTSTR

;---------------------------------------------------------------------
; CHECKSUM - 8-bit sum of B bytes from X into CHKSUM (B = 0: 256 bytes)
;---------------------------------------------------------------------
CHECKSUM CLRA
CKLOOP	ADDA	0,X
	INX
	DECB
	BNE	CKLOOP
	COMA			; one's complement, so an all-zero table is not 00
	STAA	CHKSUM
	RTS

;---------------------------------------------------------------------
; PUTHEX - print A as two hexadecimal digits
;---------------------------------------------------------------------
PUTHEX	PSHA
	LSRA
	LSRA
	LSRA
	LSRA
	BSR	HEXOUT
	PULA
	ANDA	#$0F
HEXOUT	LDX	#HEXDIG
	TAB
	ABX
	LDAA	0,X
	BRA	PUTCHR

;---------------------------------------------------------------------
; PUTSTR - print the zero-ended string at X
;---------------------------------------------------------------------
PUTSTR	LDAA	0,X
	BEQ	PUTSDONE
	PSHX
	BSR	PUTCHR
	PULX
	INX
	BRA	PUTSTR
PUTSDONE RTS

;---------------------------------------------------------------------
; PUTCHR - send A when the transmitter is free; blinks the LED
;---------------------------------------------------------------------
PUTCHR	PSHX
	LDX	#REGS
TXWAIT	BRCLR	SCSR,X TDRE TXWAIT
	STAA	SCDR,X
	LDAB	PORTA,X
	EORB	#LEDBIT
	STAB	PORTA,X
	PULX
	RTS

;---------------------------------------------------------------------
; GETBUF - take the oldest character out of the ring buffer into A
; C clear: a character; C set: the buffer was empty.
;---------------------------------------------------------------------
GETBUF	LDAB	RXTAIL
	CMPB	RXHEAD
	BEQ	GETNONE
	LDX	#RXBUF
	ABX			; X = RXBUF + tail
	LDAA	0,X
	INCB
	ANDB	#BUFMASK
	STAB	RXTAIL
	CLC
	RTS
GETNONE	SEC
	RTS

;---------------------------------------------------------------------
; SCISVC - SCI interrupt: store the received character with Y
; A full buffer drops the character and counts as an overrun.
;---------------------------------------------------------------------
SCISVC	LDX	#REGS
	BRSET	SCSR,X OR NOTE_OR	; overrun?
	BRSET	SCSR,X FE NOTE_FE	; framing error?
	BRCLR	SCSR,X RDRF SCIDONE	; not a receive interrupt
	LDAA	SCDR,X		; reading SCDR clears RDRF
	LDAB	RXHEAD
	LDY	#RXBUF
	ABY			; Y = RXBUF + head
	INCB
	ANDB	#BUFMASK
	CMPB	RXTAIL
	BEQ	BUFFULL
	STAA	0,Y
	STAB	RXHEAD
SCIDONE	RTI
BUFFULL	BSET	FLAGS F_OVR
	RTI
NOTE_OR	BSET	FLAGS F_OVR
	LDAA	SCDR,X		; clears OR
	RTI
NOTE_FE	BSET	FLAGS F_FRM
	LDAA	SCDR,X		; clears FE
	RTI

UNUSED	RTI		; unused interrupts return at once

;---------------------------------------------------------------------
; Tables
;---------------------------------------------------------------------
CMDCHR	DB	'?#!',0		; command characters, in CMDTAB order
CMDTAB	DW	CMDHELP,CMDSUM,CMDRST

HEXDIG	DB	'0123456789ABCDEF'

MSGTAB
MSGBAN	DB	CR,LF,'KORVA SCI echo, 9600 baud',CR,LF
	DB	'? help  # checksum  ! restart',CR,LF,0
MSGHELP	DB	CR,LF,'Commands:',CR,LF
	DB	'  ?  this text',CR,LF
	DB	'  #  checksum of the messages',CR,LF
	DB	'  !  clear the buffer and restart',CR,LF,0
MSGSUM	DB	CR,LF,'Checksum ',0
MSGCRLF	DB	CR,LF,0
MSGRUB	DB	BS,' ',BS,0
MSGEND

;---------------------------------------------------------------------
; Interrupt vectors
;---------------------------------------------------------------------
	ORG	$FFD6
	DW	SCISVC		; FFD6 SCI
	DW	UNUSED		; FFD8 SPI
	DW	UNUSED		; FFDA pulse accumulator input edge
	DW	UNUSED		; FFDC pulse accumulator overflow
	DW	UNUSED		; FFDE timer overflow
	DW	UNUSED		; FFE0 TOC5
	DW	UNUSED		; FFE2 TOC4
	DW	UNUSED		; FFE4 TOC3
	DW	UNUSED		; FFE6 TOC2
	DW	UNUSED		; FFE8 TOC1
	DW	UNUSED		; FFEA TIC3
	DW	UNUSED		; FFEC TIC2
	DW	UNUSED		; FFEE TIC1
	DW	UNUSED		; FFF0 real-time interrupt
	DW	UNUSED		; FFF2 IRQ
	DW	UNUSED		; FFF4 XIRQ
	DW	UNUSED		; FFF6 SWI
	DW	RESET		; FFF8 illegal opcode trap
	DW	RESET		; FFFA COP failure
	DW	RESET		; FFFC clock monitor failure
	DW	RESET		; FFFE reset

	END
