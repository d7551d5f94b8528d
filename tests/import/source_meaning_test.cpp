// Lines whose meaning the source's assembler and a careless conversion see otherwise: each
// converts to the bytes the source's assembler lays down, or is refused at its line. The bytes
// are dasm 2.20.14.1's where dasm reads the source (checked by assembling each with it), those
// measured with ASxxxx 5.31 and those of the TASM manual's escapes and .msfirst otherwise.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converter.h"
#include "driver/command.h"

namespace korva::import {
namespace {

struct MeaningCase {
  Dialect dialect;
  TargetCpu cpu;
  std::string source;
  std::uint16_t address;  // of the first byte
  std::vector<std::uint8_t> bytes;
  std::string warning = "";  // a part of the warning the line must give, where it gives one
  bool keep_forms = false;
};

constexpr TargetCpu kHc11 = TargetCpu::kMc68hc11;
constexpr TargetCpu kHd6305 = TargetCpu::kHd6305;

const MeaningCase kCases[] = {
    // ASxxxx's strings take the escapes of its character constants.
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.ascis '\\n\\rOK'\n",
     0xE000,
     {0x0A, 0x0D, 0x4F, 0xCB}},
    // TASM's .byte strings take the escapes of .text.
    {Dialect::kTasm, kHc11, "\t.org $E000\n\t.byte \"\\r\"\n", 0xE000, {0x0D}},
    // A directive in column 1 is a directive: TASM's labels begin with a letter or '_'.
    {Dialect::kTasm, kHc11, "\t.org $E000\n.MSFIRST\n\t.word $1234\n", 0xE000, {0x12, 0x34}},
    // dasm takes a negative offset or direct address as its low byte.
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\n\torg $100\n\tlda -1,x\n",
     0x100,
     {0xE6, 0xFF},
     "lays down its low byte $FF"},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\nK equ -16\n\torg $E000\n\tstaa K\n",
     0xE000,
     {0x97, 0xF0},
     "lays down its low byte $F0"},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\nL1\tnop\nL2\tstaa L1-L2\n",
     0xE000,
     {0x01, 0x97, 0xFF},
     "lays down its low byte $FF"},
    // dasm's C comments span lines.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tnop /* was\n\tinx\n*/\n",
     0xE000,
     {0x01}},
    // A symbol x is no register in dasm's operand.
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\nx equ $40\n\torg $100\n\tlda x\n",
     0x100,
     {0xB6, 0x40}},
    // A negative divisor, and one beyond 16 bits, divide as the source's arithmetic does.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\nK equ -5\n\torg $E000\n\tldx #100/K\n",
     0xE000,
     {0xCE, 0xFF, 0xEC}},
    {Dialect::kMotorola, kHc11, "K EQU -5\n ORG $E000\n LDX #100/K\n", 0xE000, {0xCE, 0xFF, 0xEC}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\nK equ 30000\n\torg $E000\n\tdc.b K/70000\n",
     0xE000,
     {0x00}},
    // dasm gives a label on ORG the new origin.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\nhere org $e100\n\tjmp here\n",
     0xE100,
     {0x7E, 0xE1, 0x00}},
    // dasm puts no argument into quotes, and 'A ends at the comma.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tmac msg\n\tdc.b \"{1}\"\n\tendm\n\torg $E000\n\tmsg 7\n",
     0xE000,
     {0x7B, 0x31, 0x7D}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tmac m\n\tdc.b {1}\n\tendm\n\torg $E000\n\tm 'A,3\n",
     0xE000,
     {0x41}},
    // IFCONST takes an expression.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\nK equ 5\n\torg $E000\n\tifconst K+1\n\tnop\n\tendif\n",
     0xE000,
     {0x01}},
    // ASxxxx: '.' in a data list is the item's own address; 16-bit arithmetic, a shift count
    // modulo 32.
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.dw 0,.\n",
     0xE000,
     {0x00, 0x00, 0xE0, 0x02}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\tldx #0x10001/2\n\t.dw 0x12345>>4\n",
     0xE000,
     {0xCE, 0x00, 0x00, 0x02, 0x34}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.dw 0xD1>>32\n",
     0xE000,
     {0x00, 0xD1}},
    // as6805: "0,x" keeps its 8-bit offset, which KORVA writes as bytes.
    {Dialect::kAsxxxx,
     kHd6305,
     "\t.area C (ABS)\n\t.org 0x100\n\tlda 0,x\n",
     0x100,
     {0xE6, 0x00},
     "written as its bytes"},
    // ASxxxx takes a label, and on as6805 a constant too, in the extended form unless '*'.
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0x40\nvar:\t.blkb 1\n\t.org 0xE000\n\tldaa var\n",
     0xE000,
     {0xB6, 0x00, 0x40}},
    {Dialect::kAsxxxx,
     kHd6305,
     "\t.area C (ABS)\n\t.org 0x100\n\tlda 0x40\n",
     0x100,
     {0xC6, 0x00, 0x40}},
    // ASxxxx reads "inc x" and "asr a" as the register's instructions, symbols a, b or not.
    {Dialect::kAsxxxx, kHd6305, "\t.area C (ABS)\n\t.org 0x100\n\tinc x\n", 0x100, {0x5C}},
    {Dialect::kAsxxxx,
     kHc11,
     "a = 0x10\nb = 0x20\n\t.area C (ABS)\n\t.org 0xE000\n\tasr a\n\trol b\n",
     0xE000,
     {0x47, 0x59}},
    // Data in dasm's uninitialised segment lays down nothing and moves the location past its
    // bytes (dasm: v1 $40, v2 $44, v3 $46, v4 $4A, v5 $4E).
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tseg.u ram\n\torg $40\nv1\tdc.b 1,2,\"ab\"\nv2\thex 0102\n"
     "v3\tdc.w 5,\"x\"\nv4\tdc.l 7\nv5\tds 1,9\n\tseg code\n\torg $E000\n\tldx #v1\n"
     "\tldx #v2\n\tldx #v3\n\tldx #v4\n\tldx #v5\n",
     0xE000,
     {0xCE, 0x00, 0x40, 0xCE, 0x00, 0x44, 0xCE, 0x00, 0x46, 0xCE, 0x00, 0x4A, 0xCE, 0x00, 0x4E}},
    // An instruction with the direct form alone takes a symbol defined further down in every
    // assembler of these (its size is fixed); the MC68HC11's bit instructions are written with
    // its value. The bytes of dasm, and of the HD6301's map for AIM (71) and TIM (7B).
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tbset V,$01\n\tbrclr V,$02,*\nV\tequ $40\n",
     0xE000,
     {0x14, 0x40, 0x01, 0x13, 0x40, 0x02, 0xFC},
     "written as its value $0040"},
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\n\torg $100\n\tbset 3,V\n\tbrclr 0,V,*\nV\tequ $40\n",
     0x100,
     {0x16, 0x40, 0x01, 0x40, 0xFD}},
    {Dialect::kMotorola,
     TargetCpu::kHd6303,
     " ORG $E000\n AIM #$01,V\n TIM #$80,V\nV EQU $40\n",
     0xE000,
     {0x71, 0x01, 0x40, 0x7B, 0x80, 0x40}},
    // With --keep-forms a direct form forced with .b on a symbol defined further down stays
    // direct, as dasm lays it down.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tstd.b V+1\nV\tequ $40\n",
     0xE000,
     {0xDD, 0x41},
     "for the short form dasm takes here (--keep-forms)",
     true},
    // A negative value of a later symbol where dasm takes the low byte: a direct address of an
    // instruction without the extended form, an immediate byte, an offset, a data byte.
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\n\torg $100\n\tror SIZE\n\tlda #SIZE\n\ttst -0316+PORT,x\n"
     "\tdc.b SIZE\nSIZE\tequ -134\nPORT\tequ 2\n",
     0x100,
     {0x36, 0x7A, 0xA6, 0x7A, 0x6D, 0x34, 0x7A},
     "lays down its low byte $7A"},
    // The same for the MC68HC11's bit instructions, whose direct address has no extended form
    // (KORVA reports S on the wider value), direct and indexed.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\nM\t= 061-255-010\nt\tbrset M,$aa,t\n\tbset M,$01\n"
     "\tbrset M,x,$aa,t\n\tbclr M,y,$01\n",
     0xE000,
     {0x12, 0x2A, 0xAA, 0xFC, 0x14, 0x2A, 0x01, 0x1E, 0x2A, 0xAA, 0xF5, 0x18, 0x1D, 0x2A, 0x01},
     "lays down its low byte $2A"},
    // dasm takes numbers of any length modulo 2^64, in each radix, and shifts them as 64-bit
    // values keeping the sign.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tdc.w $FFFFFFFFFFFFFFFF\n"
     "\tdc.w $8000000000000000 >> 62\n\tdc.w $123456789ABCDEF01 >> 4\n"
     "\tdc.w 0x123456789 >> 24\n\tdc.w %11111111111111111111111111111111111 >> 20\n"
     "\tdc.w 18446744073709551617\n\tdc.w 9223372036854775808 >> 48\n"
     "\tdc.w 077777777777777777777777 >> 3\n",
     0xE000,
     {0xFF, 0xFF, 0xFF, 0xFE, 0xDE, 0xF0, 0x01, 0x23, 0x7F, 0xFF, 0x00, 0x01, 0x80, 0x00, 0xFF,
      0xFF}},
    // dasm's 'c is one character whatever follows it, ',x' included; '?' gives its right side
    // where its left is not 0, and 0 where it is.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tldaa #'=?3\n\tdc.b '=?$B-$1\n\tdc.b ['j]\n"
     "\tandb ['j]+2,x\n\tjsr 076 ^ '=?$B-$1,x\n\tdc.b 1?2, 0?5\n",
     0xE000,
     {0x86, 0x03, 0x0A, 0x6A, 0xE4, 0x6C, 0xAD, 0x0A, 0x02, 0x00}},
    // dasm takes an address beyond 16 bits, of an instruction with a direct and an extended
    // form, as the extended form of its low 16 bits.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tCPY\t16384*%100\n\tldaa 65537\n\tldaa $12345\n"
     "L\tldx L*16\n\tldaa L*16+$40000\n",
     0xE000,
     {0x18, 0xBC, 0x00, 0x00, 0xB6, 0x00, 0x01, 0xB6, 0x23, 0x45, 0xFE, 0x00, 0xA0, 0xB6, 0x00,
      0xA0},
     "beyond 16 bits, where dasm takes the extended form of its low 16 bits"},
    // dasm's size suffix on an indexed operand: the HD6305's 8-bit (.b) or 16-bit (.w) offset,
    // an empty offset being 0; the MC68HC11's one form with .b.
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\n\torg $100\n\tlda.b ,x\n\tlda.b 0,x\n\tlda.w 5,x\n\tlda.w ,x\n"
     "\tstx.w L,x\n\tlda 0,x\nL\tequ 3\n",
     0x100,
     {0xE6, 0x00, 0xE6, 0x00, 0xD6, 0x00, 0x05, 0xD6, 0x00, 0x00, 0xDF, 0x00, 0x03, 0xF6}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $100\n\tldaa.b 5,x\n\tldaa.b ,y\n",
     0x100,
     {0xA6, 0x05, 0x18, 0xA6, 0x00}},
    // dasm's segments each go on at their own location when used again; one declared with
    // SEG.U stays uninitialised (dasm: v1 $80, v2 $81, v3 $84, c1 $E001, w $E002).
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tseg.u vars\n\torg $80\nv1\tds 1\n\tseg code\n\torg $E000\n"
     "\tnop\nc1\tnop\n\tseg vars\nv2\tds 2\n\tdc.b 7\n\tseg.u vars\nv3\tds 1\n\tseg code\n"
     "w\tnop\n\tldx #v1\n\tldx #v2\n\tldx #v3\n\tldx #c1\n\tldx #w\n",
     0xE000,
     {0x01, 0x01, 0x01, 0xCE, 0x00, 0x80, 0xCE, 0x00, 0x81, 0xCE, 0x00, 0x84, 0xCE, 0xE0, 0x01,
      0xCE, 0xE0, 0x02}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tseg.u vars\n.\t=\t$80\nv\tds 1\n\tseg code\n\torg $E000\n"
     "\tldx #v\n",
     0xE000,
     {0xCE, 0x00, 0x80}},
    // An offset of $2C, or the character ',', before the register: never written as ',', whose
    // comma KORVA takes as the register's.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tldaa 0x2C,x\n\tadca ',,y\n\tbset 0x2C,y,#1\n",
     0xE000,
     {0xA6, 0x2C, 0x18, 0xA9, 0x2C, 0x18, 0x1C, 0x2C, 0x01}},
    {Dialect::kDasm,
     kHd6305,
     "\tprocessor 68705\n\torg $100\n\tlda 0x2C,x\n\tlda ',,x\n",
     0x100,
     {0xE6, 0x2C, 0xE6, 0x2C}},
    // Conditions and repeat counts on labels, earlier and further down, as dasm's passes
    // settle them.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\nstart\tnop\n\tif start > $E000\n\tldaa #1\n\telse\n"
     "\tldaa #2\n\tendif\n\tif later > 0\n\tldab #3\n\tendif\n\trepeat later2-later\n"
     "\tnop\n\trepend\n\tif later2 < $E000\n\tldab #4\n\tendif\nlater\tnop\nlater2\tnop\n"
     "\tnop\n",
     0xE000,
     {0x01, 0x86, 0x02, 0xC6, 0x03, 0x01, 0x01, 0x01, 0x01},
     "as the labels are placed"},
    // dasm splits a macro call's arguments at every comma, a quote's too; a quote at the end
    // of an operand stands before a blank; an empty list or last item lays down a 0.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tmac m\n\tdc.b {1}\n\tdc.b {2}\n\tendm\n\torg $E000\n"
     "\tm ',,1\n\tm ',1\n\tm 'a,1\n\tdc.b ',,1\n",
     0xE000,
     {0x20, 0x00, 0x20, 0x01, 0x61, 0x01, 0x2C, 0x01},
     "lays down as 0"},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tdc.b\n\tdc.w\n\tdc.b 1,\n\tbyte\n",
     0xE000,
     {0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
     "an empty last item, which dasm lays down as 0"},
    // dasm: mnemonics with a leading dot; '#' passed over where a term begins; the blank of
    // "#' " at a line's end; the pad to an address with a fill; a label on a REPEAT line; a
    // symbol defined again with its value, in a repeated block too.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\t.nop\n\t.ldaa #1\nK\tequ #5\n\tdc.b #3, #K\n"
     "\tldaa #' \n\tds $e010-.,$ff\nL\trepeat 2\n\tnop\n\trepend\n\tldx #L\n\trepeat 2\n"
     "Q\tequ 7\n\trepend\nS\tequ 4\nS\tequ 4\n\tldaa #S+Q\n\tdc.b 1+#2, -#1\n",
     0xE000,
     {0x01, 0x86, 0x01, 0x03, 0x05, 0x86, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0x01, 0x01, 0xCE, 0xE0, 0x10, 0x86, 0x0B, 0x03, 0xFF}},
    // Parentheses on any line settle the Motorola style's reading for the whole source: with
    // precedence (line 3 is $E000-3*2, line 4 $E003-$E0*256).
    {Dialect::kUnnamed,
     kHc11,
     " ORG $E000\nN EQU 2\n LDX #*-3*N\n LDX #*-(*/256)*256\n",
     0xE000,
     {0xCE, 0xDF, 0xFA, 0xCE, 0x00, 0x03}},
    // TASM's 6805 bit instructions: the bit number, the address, the target (the 6805 map:
    // BSET3 16, BRCLR0 01, BCLR7 1F).
    {Dialect::kTasm,
     kHd6305,
     "\t.org $100\nPORTA .equ 0\nPORTB .equ 1\nLOOP\tbset 3,PORTA\n\tbrclr 0,PORTB,LOOP\n"
     "\tbclr 7,PORTA\n",
     0x100,
     {0x16, 0x00, 0x01, 0x01, 0xFB, 0x1F, 0x00}},
    // TASM's '\' divides statements, in a #define's text as well (the MC68HC11's map: CLC 0C,
    // LDAA 96, ADDA 9B, STAA 97).
    {Dialect::kTasm,
     kHc11,
     "#define ADD(xx,yy) clc\\ ldaa xx\\ adda yy\\ staa xx\n\t.org $E000\n\tADD($40,$41)\n"
     "\tnop \\ inx\n",
     0xE000,
     {0x0C, 0x96, 0x40, 0x9B, 0x41, 0x97, 0x40, 0x01, 0x08}},
    // A fill longer than one KORVA line is written over several lines, and what follows it
    // keeps its address. TASM's .fill lays down $FF where it names no value.
    {Dialect::kTasm, kHc11, "\t.org $E000\n\t.fill 200\n", 0xE000,
     std::vector<std::uint8_t>(200, 0xFF)},
    {Dialect::kMotorola, kHc11, " ORG $E000\n FILL $5A,300\nEND NOP\n LDX #END\n", 0xE000,
     [] {
       std::vector<std::uint8_t> bytes(304, 0x5A);
       bytes[300] = 0x01;  // NOP at $E12C
       bytes[301] = 0xCE;  // LDX #$E12C
       bytes[302] = 0xE1;
       bytes[303] = 0x2C;
       return bytes;
     }()},
    // A division of a negative label difference, which dasm truncates toward zero and KORVA's
    // 16-bit arithmetic takes as 65535 / 2, a value that does not fit (V): the source's value.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\na1\tnop\na2\tnop\n\tdc.b [a1-a2]/2\n"
     "\tldaa #[a1-a2]/2\n",
     0xE000,
     {0x01, 0x01, 0x00, 0x86, 0x00},
     "where KORVA's 16-bit arithmetic gives a value that does not fit"},
    // dasm's ALIGN lays down its fill (0 by default) up to the boundary and places its label
    // there, in a segment with bytes and in an uninitialised one.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tseg code\n\torg $E000\n\tdc.b 1,2,3\nL\talign 8, $FF\n"
     "\tdc.w L\n\talign 4\n\tseg.u v\n\torg $81\nM\talign 4\n\tseg code\n\tdc.w M\n",
     0xE000,
     {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x08, 0x00, 0x00, 0x00, 0x84},
     "the fill up to a multiple of 8"},
    // A branch takes no register: its X is the symbol (HD6305 map: NOP 9D, BRA 20).
    {Dialect::kMotorola, kHd6305, " ORG $100\nX NOP\n BRA X\n", 0x100, {0x9D, 0x20, 0xFD}},
    // The location in a repeat count and in conditions: the address of the line, once the
    // labels are placed (dasm pads to a multiple of 16, then tests how far the code reaches).
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\tseg code\n\torg $E000\n\tdc.b 1,2,3\n"
     "\trepeat [16 - [. & 15]] & 15\n\tdc.b $FF\n\trepend\n\tds $E012-.,$FF\n"
     "\tldaa #[. & $FF]\n\tif . > $E013\n\tdc.b 9\n\tendif\n\tif . > $E020\n\tdc.b 8\n"
     "\tendif\n",
     0xE000,
     [] {
       std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03};
       bytes.insert(bytes.end(), 15, 0xFF);  // 13 repeated, 2 of the pad
       bytes.insert(bytes.end(), {0x86, 0x12, 0x09});
       return bytes;
     }(),
     "uses the location ($E003), as the labels are placed"},
    // A repeat count made from labels further down, through a symbol given its value before
    // them: dasm's first pass asks for another where the labels are used before their lines.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\nN\tequ [last-first]*2\n\trepeat N\n\tlsla\n"
     "\trepend\nfirst\tnop\nlast\tnop\n",
     0xE000,
     {0x48, 0x48, 0x01, 0x01},
     "the lines are repeated 2 times"},
    // A fill whose count is known only once the labels are placed takes the address that the
    // fills before it leave, in every dialect: dasm's pads to an address (with and without a
    // fill value), TASM's .fill and the Motorola style's FILL.
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tds $E002-.,$FF\nmid\tdc.b 1\n\tds $E006-mid,$EE\n"
     "\tds $E008-.\n\tdc.b 2\n",
     0xE000,
     {0xFF, 0xFF, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x02},
     "known only once the labels are placed"},
    {Dialect::kTasm, kHc11, "\t.org $E000\n\t.fill $E002-$,$FF\n\t.fill $E004-$,$EE\n\t.byte 1\n",
     0xE000, {0xFF, 0xFF, 0xEE, 0xEE, 0x01}},
    {Dialect::kMotorola, kHc11, " ORG $E000\n FILL $FF,$E002-*\n FILL $EE,$E004-*\n FCB 1\n",
     0xE000, {0xFF, 0xFF, 0xEE, 0xEE, 0x01}},
};

// The bytes KORVA places for the converted source, by address.
std::map<std::uint16_t, std::uint8_t> Image(const Conversion& conversion) {
  std::string text;
  for (const std::string& line : conversion.lines) text += line + "\n";
  MemoryRun run = AssembleInMemory(text);
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << text << run.console;
  std::map<std::uint16_t, std::uint8_t> image;
  for (const RunReport::Block& block : run.report.blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      image[static_cast<std::uint16_t>(block.address + i)] = block.bytes[i];
    }
  }
  return image;
}

TEST(SourceMeaning, EachLineLaysDownTheBytesOfItsAssembler) {
  for (const MeaningCase& c : kCases) {
    SCOPED_TRACE(c.source);
    ImportOptions options;
    options.cpu = c.cpu;
    options.dialect = c.dialect;
    options.keep_forms = c.keep_forms;
    Conversion conversion = ConvertSource(c.source, options);
    std::string warnings;
    for (const Message& message : conversion.messages) {
      EXPECT_FALSE(message.error) << message.text;
      warnings += message.text + "\n";
    }
    EXPECT_EQ(conversion.lines_refused, 0u);
    std::map<std::uint16_t, std::uint8_t> expected;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      expected[static_cast<std::uint16_t>(c.address + i)] = c.bytes[i];
    }
    EXPECT_EQ(Image(conversion), expected);
    if (!c.warning.empty()) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
  }
}

// Strings as each dialect's assembler lays them down: its quotes, its delimiters, its escapes.
// dasm's bytes are dasm's own (checked: no escapes, "it's", "a;b", a word for each character);
// ASxxxx's those of its character reading, which takes \b \f \n \r \t \\ and \ooo and
// a '\' before any other character as itself (measured: ".ascii \"A\r\n\"" is 41 0D 0A);
// TASM's those of its manual's escape table.
const MeaningCase kStrings[] = {
    {Dialect::kMotorola, kHc11, " ORG $E000\n FCC /A;B/\n", 0xE000, {0x41, 0x3B, 0x42}},
    {Dialect::kMotorola, kHc11, " ORG $E000\n FCC /\\n/\n", 0xE000, {0x5C, 0x6E}},
    {Dialect::kMotorola, kHc11, " ORG $E000\n FCC \"it's\"\n", 0xE000, {0x69, 0x74, 0x27, 0x73}},
    {Dialect::kMotorola, kHc11, " ORG $E000\n FCB 'A,'B'\n", 0xE000, {0x41, 0x42}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tdc.b \"a\\nb\"\n",
     0xE000,
     {0x61, 0x5C, 0x6E, 0x62}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tdc.b \"it's\",\"a;b\"\n",
     0xE000,
     {0x69, 0x74, 0x27, 0x73, 0x61, 0x3B, 0x62}},
    {Dialect::kDasm,
     kHc11,
     "\tprocessor 68hc11\n\torg $E000\n\tdc.w \"A\"\n\tdc.b 'A+1\n",
     0xE000,
     {0x00, 0x41, 0x42}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.ascii \"A\\r\\n\"\n",
     0xE000,
     {0x41, 0x0D, 0x0A}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.asciz /\\101\\t\\\\/\n",
     0xE000,
     {0x41, 0x09, 0x5C, 0x00}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.ascii |a\\q|\n",
     0xE000,
     {0x61, 0x5C, 0x71}},
    {Dialect::kAsxxxx,
     kHc11,
     "\t.area C (ABS)\n\t.org 0xE000\n\t.byte '\\n, '\\101\n",
     0xE000,
     {0x0A, 0x41}},
    {Dialect::kTasm,
     kHc11,
     "\t.org $E000\n\t.text \"ok\\r\\n\"\n",
     0xE000,
     {0x6F, 0x6B, 0x0D, 0x0A}},
    {Dialect::kTasm, kHc11, "\t.org $E000\n\t.text \"q\\\"\\\\\"\n", 0xE000, {0x71, 0x22, 0x5C}},
    {Dialect::kTasm,
     kHc11,
     "\t.org $E000\n\t.byte \"\\101;\\t\", 0\n",
     0xE000,
     {0x41, 0x3B, 0x09, 0x00}},
};

TEST(SourceMeaning, StringsLayDownTheBytesOfTheirAssembler) {
  for (const MeaningCase& c : kStrings) {
    SCOPED_TRACE(c.source);
    ImportOptions options;
    options.cpu = c.cpu;
    options.dialect = c.dialect;
    Conversion conversion = ConvertSource(c.source, options);
    for (const Message& message : conversion.messages) EXPECT_FALSE(message.error) << message.text;
    std::map<std::uint16_t, std::uint8_t> expected;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      expected[static_cast<std::uint16_t>(c.address + i)] = c.bytes[i];
    }
    EXPECT_EQ(Image(conversion), expected);
  }
}

// A string whose meaning its assembler does not make known, or that it refuses, is refused.
TEST(SourceMeaning, StringsOfNoKnownMeaningAreRefused) {
  struct Refusal {
    Dialect dialect;
    std::string source;
    std::string reason;
  };
  const Refusal refusals[] = {
      {Dialect::kTasm, "\t.text \"a\\qb\"\n", "whose meaning in this assembler is not known"},
      {Dialect::kDasm, "\tprocessor 68hc11\n\tdc.b \"\\\"x\"\n", "'\"\\\"x\"'"},
      {Dialect::kMotorola, " FCC /abc\n", "without its closing delimiter"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.source);
    ImportOptions options;
    options.cpu = kHc11;
    options.dialect = refusal.dialect;
    Conversion conversion = ConvertSource(refusal.source, options);
    EXPECT_EQ(conversion.lines_refused, 1u);
    std::string errors;
    for (const Message& message : conversion.messages) {
      if (message.error) errors += message.text + "\n";
    }
    EXPECT_NE(errors.find(refusal.reason), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace korva::import
