" Vim syntax file
" Language:	KORVA assembler source: MC68HC11, HD6301/HD6303, HD6305 and MC68HC05
" Maintainer:	the KORVA developers (editors/vim in the KORVA source tree)
"
" A line holds up to five fields separated by blanks or tabs: a label in column 1, the
" mnemonic (an instruction or a directive, in any case), up to three operands and a comment
" field that begins with ';'. Symbols are case-sensitive; mnemonics and directives are not.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syntax iskeyword @,48-57,_,.

" A comment line (first field beginning with ';'), and a comment field. A ';' inside a token
" belongs to the token.
syntax match korvaComment /^;.*/
syntax match korvaComment /\%([ \t]\)\@1<=;.*/ contained

" Column 1 holds a label: its whole first token (a ':' ends the name; text after it is
" dropped). A label that does not begin with an ASCII letter is an S error, and so is '*' in
" column 1, which is no comment.
syntax match korvaLabel /^[A-Za-z][^ \t]*/ nextgroup=korvaComment,korvaField,korvaDataField skipwhite
syntax match korvaBadLabel /^[^A-Za-z \t;][^ \t]*/ nextgroup=korvaComment,korvaField,korvaDataField skipwhite
syntax match korvaIndent /^[ \t]\+/ nextgroup=korvaComment,korvaField,korvaDataField

" The mnemonic field. DB and DW take items (expressions and strings); the other mnemonics
" take operands, where a quoted text is a character constant.
syntax match korvaField /[^ \t;][^ \t]*/ contained contains=korvaMnemonic,korvaDirective nextgroup=korvaOperands skipwhite
syntax match korvaDataField /\c\<d[bw]\%([ \t]\|$\)\@=/ contained contains=korvaDirective nextgroup=korvaItems skipwhite
syntax match korvaOperands /.*/ contained contains=korvaComment,korvaNumber,korvaCharacter,korvaLocation,korvaRegister,korvaImmediate
syntax match korvaItems /.*/ contained contains=korvaItemComment,korvaNumber,korvaString,korvaLocation

syntax case ignore
syntax keyword korvaDirective contained EQU ORG DS DB DW CPU END
" The mnemonics of the instruction tables, MC68HC11, HD6301/03, HD6305 and MC68HC05, all in
" one list, and the directives: the build checks both against the description of the language
" written from the assembler's own tables.
syntax keyword korvaMnemonic contained ABA ABX ABY ADC ADCA ADCB ADD ADDA ADDB ADDD AIM AND ANDA ANDB ASL ASLA ASLB
syntax keyword korvaMnemonic contained ASLD ASLX ASR ASRA ASRB ASRX BCC BCLR BCLR0 BCLR1 BCLR2 BCLR3 BCLR4 BCLR5
syntax keyword korvaMnemonic contained BCLR6 BCLR7 BCS BEQ BGE BGT BHCC BHCS BHI BHS BIH BIL BIT BITA BITB BLE BLO
syntax keyword korvaMnemonic contained BLS BLT BMC BMI BMS BNE BPL BRA BRCLR BRCLR0 BRCLR1 BRCLR2 BRCLR3 BRCLR4
syntax keyword korvaMnemonic contained BRCLR5 BRCLR6 BRCLR7 BRN BRSET BRSET0 BRSET1 BRSET2 BRSET3 BRSET4 BRSET5
syntax keyword korvaMnemonic contained BRSET6 BRSET7 BSET BSET0 BSET1 BSET2 BSET3 BSET4 BSET5 BSET6 BSET7 BSR BVC
syntax keyword korvaMnemonic contained BVS CBA CLC CLI CLR CLRA CLRB CLRX CLV CMP CMPA CMPB COM COMA COMB COMX CPD
syntax keyword korvaMnemonic contained CPX CPY DAA DEC DECA DECB DECX DES DEX DEY EIM EOR EORA EORB FDIV IDIV INC
syntax keyword korvaMnemonic contained INCA INCB INCX INS INX INY JMP JSR LDA LDAA LDAB LDD LDS LDX LDY LSL LSLA
syntax keyword korvaMnemonic contained LSLB LSLD LSLX LSR LSRA LSRB LSRD LSRX MUL NEG NEGA NEGB NEGX NOP OIM ORA
syntax keyword korvaMnemonic contained ORAA ORAB PSHA PSHB PSHX PSHY PULA PULB PULX PULY ROL ROLA ROLB ROLX ROR
syntax keyword korvaMnemonic contained RORA RORB RORX RSP RTI RTS SBA SBC SBCA SBCB SEC SEI SEV SLP STA STAA STAB
syntax keyword korvaMnemonic contained STD STOP STS STX STY SUB SUBA SUBB SUBD SWI TAB TAP TAX TBA TEST TIM TPA TST
syntax keyword korvaMnemonic contained TSTA TSTB TSTX TSX TSY TXA TXS TYS WAI WAIT XGDX XGDY
syntax case match

" Numbers in four radices: decimal (leading zeros stay decimal), $ hexadecimal (a lone $ is
" 0), % binary and @ octal. A term that begins with a letter is a symbol.
syntax match korvaNumber /\<\d\+\k\@!/ contained
syntax match korvaNumber /\$\x*\k\@!/ contained
syntax match korvaNumber /%[01]\+\k\@!/ contained
syntax match korvaNumber /@\o\+\k\@!/ contained

" Quoted text: a string in a DB or DW item, a character constant elsewhere ('A', "AB", ' ').
" Neither can hold its own kind of quote.
syntax match korvaString /'[^']*'\=\|"[^"]*"\=/ contained
syntax match korvaCharacter /'[^']*'\=\|"[^"]*"\=/ contained

" '*' at the start of a term is the location counter; after a term it multiplies.
syntax match korvaLocation ~\%([ \t#,+\-/&|^<>]\|[^ \t#,+\-/&|^<>*]\*\|[ \t#,+\-/&|^<>]\*\*\)\@3<=\*~ contained
syntax match korvaImmediate /#/ contained
syntax match korvaRegister /,\zs[XxYy]\k\@!/ contained
" In DB and DW items a ';' outside quotes starts the comment.
syntax match korvaItemComment /;.*/ contained

highlight default link korvaComment Comment
highlight default link korvaItemComment Comment
highlight default link korvaLabel Label
highlight default link korvaBadLabel Error
highlight default link korvaMnemonic Statement
highlight default link korvaDirective PreProc
highlight default link korvaNumber Number
highlight default link korvaString String
highlight default link korvaCharacter Character
highlight default link korvaLocation Special
highlight default link korvaImmediate Special
highlight default link korvaRegister Identifier

let b:current_syntax = 'korva'
let &cpo = s:cpo_save
unlet s:cpo_save
