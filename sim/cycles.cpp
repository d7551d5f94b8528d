// The cycle counts of the data sheets' instruction tables. A branch takes as many cycles
// whether it is taken or not, on all three chips.
#include "cycles.h"

#include <array>
#include <iterator>

namespace korva::sim {
namespace {

// MC68HC11
constexpr CycleRow kMc68hc11Cycles[] = {
    {0x00, 0x00, 14},  // TEST inherent
    {0x00, 0x01, 2},   // NOP inherent
    {0x00, 0x02, 41},  // IDIV inherent
    {0x00, 0x03, 41},  // FDIV inherent
    {0x00, 0x04, 3},   // LSRD inherent
    {0x00, 0x05, 3},   // ASLD inherent
    {0x00, 0x06, 2},   // TAP inherent
    {0x00, 0x07, 2},   // TPA inherent
    {0x00, 0x08, 3},   // INX inherent
    {0x00, 0x09, 3},   // DEX inherent
    {0x00, 0x0A, 2},   // CLV inherent
    {0x00, 0x0B, 2},   // SEV inherent
    {0x00, 0x0C, 2},   // CLC inherent
    {0x00, 0x0D, 2},   // SEC inherent
    {0x00, 0x0E, 2},   // CLI inherent
    {0x00, 0x0F, 2},   // SEI inherent
    {0x00, 0x10, 2},   // SBA inherent
    {0x00, 0x11, 2},   // CBA inherent
    {0x00, 0x12, 6},   // BRSET direct
    {0x00, 0x13, 6},   // BRCLR direct
    {0x00, 0x14, 6},   // BSET direct
    {0x00, 0x15, 6},   // BCLR direct
    {0x00, 0x16, 2},   // TAB inherent
    {0x00, 0x17, 2},   // TBA inherent
    {0x00, 0x19, 2},   // DAA inherent
    {0x00, 0x1B, 2},   // ABA inherent
    {0x00, 0x1C, 7},   // BSET indexed X
    {0x00, 0x1D, 7},   // BCLR indexed X
    {0x00, 0x1E, 7},   // BRSET indexed X
    {0x00, 0x1F, 7},   // BRCLR indexed X
    {0x00, 0x20, 3},   // BRA relative
    {0x00, 0x21, 3},   // BRN relative
    {0x00, 0x22, 3},   // BHI relative
    {0x00, 0x23, 3},   // BLS relative
    {0x00, 0x24, 3},   // BCC relative
    {0x00, 0x25, 3},   // BCS relative
    {0x00, 0x26, 3},   // BNE relative
    {0x00, 0x27, 3},   // BEQ relative
    {0x00, 0x28, 3},   // BVC relative
    {0x00, 0x29, 3},   // BVS relative
    {0x00, 0x2A, 3},   // BPL relative
    {0x00, 0x2B, 3},   // BMI relative
    {0x00, 0x2C, 3},   // BGE relative
    {0x00, 0x2D, 3},   // BLT relative
    {0x00, 0x2E, 3},   // BGT relative
    {0x00, 0x2F, 3},   // BLE relative
    {0x00, 0x30, 3},   // TSX inherent
    {0x00, 0x31, 3},   // INS inherent
    {0x00, 0x32, 4},   // PULA inherent
    {0x00, 0x33, 4},   // PULB inherent
    {0x00, 0x34, 3},   // DES inherent
    {0x00, 0x35, 3},   // TXS inherent
    {0x00, 0x36, 3},   // PSHA inherent
    {0x00, 0x37, 3},   // PSHB inherent
    {0x00, 0x38, 5},   // PULX inherent
    {0x00, 0x39, 5},   // RTS inherent
    {0x00, 0x3A, 3},   // ABX inherent
    {0x00, 0x3B, 12},  // RTI inherent
    {0x00, 0x3C, 4},   // PSHX inherent
    {0x00, 0x3D, 10},  // MUL inherent
    {0x00, 0x3E, 14},  // WAI inherent
    {0x00, 0x3F, 14},  // SWI inherent
    {0x00, 0x40, 2},   // NEGA inherent
    {0x00, 0x43, 2},   // COMA inherent
    {0x00, 0x44, 2},   // LSRA inherent
    {0x00, 0x46, 2},   // RORA inherent
    {0x00, 0x47, 2},   // ASRA inherent
    {0x00, 0x48, 2},   // ASLA inherent
    {0x00, 0x49, 2},   // ROLA inherent
    {0x00, 0x4A, 2},   // DECA inherent
    {0x00, 0x4C, 2},   // INCA inherent
    {0x00, 0x4D, 2},   // TSTA inherent
    {0x00, 0x4F, 2},   // CLRA inherent
    {0x00, 0x50, 2},   // NEGB inherent
    {0x00, 0x53, 2},   // COMB inherent
    {0x00, 0x54, 2},   // LSRB inherent
    {0x00, 0x56, 2},   // RORB inherent
    {0x00, 0x57, 2},   // ASRB inherent
    {0x00, 0x58, 2},   // ASLB inherent
    {0x00, 0x59, 2},   // ROLB inherent
    {0x00, 0x5A, 2},   // DECB inherent
    {0x00, 0x5C, 2},   // INCB inherent
    {0x00, 0x5D, 2},   // TSTB inherent
    {0x00, 0x5F, 2},   // CLRB inherent
    {0x00, 0x60, 6},   // NEG indexed X
    {0x00, 0x63, 6},   // COM indexed X
    {0x00, 0x64, 6},   // LSR indexed X
    {0x00, 0x66, 6},   // ROR indexed X
    {0x00, 0x67, 6},   // ASR indexed X
    {0x00, 0x68, 6},   // ASL indexed X
    {0x00, 0x69, 6},   // ROL indexed X
    {0x00, 0x6A, 6},   // DEC indexed X
    {0x00, 0x6C, 6},   // INC indexed X
    {0x00, 0x6D, 6},   // TST indexed X
    {0x00, 0x6E, 3},   // JMP indexed X
    {0x00, 0x6F, 6},   // CLR indexed X
    {0x00, 0x70, 6},   // NEG extended
    {0x00, 0x73, 6},   // COM extended
    {0x00, 0x74, 6},   // LSR extended
    {0x00, 0x76, 6},   // ROR extended
    {0x00, 0x77, 6},   // ASR extended
    {0x00, 0x78, 6},   // ASL extended
    {0x00, 0x79, 6},   // ROL extended
    {0x00, 0x7A, 6},   // DEC extended
    {0x00, 0x7C, 6},   // INC extended
    {0x00, 0x7D, 6},   // TST extended
    {0x00, 0x7E, 3},   // JMP extended
    {0x00, 0x7F, 6},   // CLR extended
    {0x00, 0x80, 2},   // SUBA immediate
    {0x00, 0x81, 2},   // CMPA immediate
    {0x00, 0x82, 2},   // SBCA immediate
    {0x00, 0x83, 4},   // SUBD immediate
    {0x00, 0x84, 2},   // ANDA immediate
    {0x00, 0x85, 2},   // BITA immediate
    {0x00, 0x86, 2},   // LDAA immediate
    {0x00, 0x88, 2},   // EORA immediate
    {0x00, 0x89, 2},   // ADCA immediate
    {0x00, 0x8A, 2},   // ORAA immediate
    {0x00, 0x8B, 2},   // ADDA immediate
    {0x00, 0x8C, 4},   // CPX immediate
    {0x00, 0x8D, 6},   // BSR relative
    {0x00, 0x8E, 3},   // LDS immediate
    {0x00, 0x8F, 3},   // XGDX inherent
    {0x00, 0x90, 3},   // SUBA direct
    {0x00, 0x91, 3},   // CMPA direct
    {0x00, 0x92, 3},   // SBCA direct
    {0x00, 0x93, 5},   // SUBD direct
    {0x00, 0x94, 3},   // ANDA direct
    {0x00, 0x95, 3},   // BITA direct
    {0x00, 0x96, 3},   // LDAA direct
    {0x00, 0x97, 3},   // STAA direct
    {0x00, 0x98, 3},   // EORA direct
    {0x00, 0x99, 3},   // ADCA direct
    {0x00, 0x9A, 3},   // ORAA direct
    {0x00, 0x9B, 3},   // ADDA direct
    {0x00, 0x9C, 5},   // CPX direct
    {0x00, 0x9D, 5},   // JSR direct
    {0x00, 0x9E, 4},   // LDS direct
    {0x00, 0x9F, 4},   // STS direct
    {0x00, 0xA0, 4},   // SUBA indexed X
    {0x00, 0xA1, 4},   // CMPA indexed X
    {0x00, 0xA2, 4},   // SBCA indexed X
    {0x00, 0xA3, 6},   // SUBD indexed X
    {0x00, 0xA4, 4},   // ANDA indexed X
    {0x00, 0xA5, 4},   // BITA indexed X
    {0x00, 0xA6, 4},   // LDAA indexed X
    {0x00, 0xA7, 4},   // STAA indexed X
    {0x00, 0xA8, 4},   // EORA indexed X
    {0x00, 0xA9, 4},   // ADCA indexed X
    {0x00, 0xAA, 4},   // ORAA indexed X
    {0x00, 0xAB, 4},   // ADDA indexed X
    {0x00, 0xAC, 6},   // CPX indexed X
    {0x00, 0xAD, 6},   // JSR indexed X
    {0x00, 0xAE, 5},   // LDS indexed X
    {0x00, 0xAF, 5},   // STS indexed X
    {0x00, 0xB0, 4},   // SUBA extended
    {0x00, 0xB1, 4},   // CMPA extended
    {0x00, 0xB2, 4},   // SBCA extended
    {0x00, 0xB3, 6},   // SUBD extended
    {0x00, 0xB4, 4},   // ANDA extended
    {0x00, 0xB5, 4},   // BITA extended
    {0x00, 0xB6, 4},   // LDAA extended
    {0x00, 0xB7, 4},   // STAA extended
    {0x00, 0xB8, 4},   // EORA extended
    {0x00, 0xB9, 4},   // ADCA extended
    {0x00, 0xBA, 4},   // ORAA extended
    {0x00, 0xBB, 4},   // ADDA extended
    {0x00, 0xBC, 6},   // CPX extended
    {0x00, 0xBD, 6},   // JSR extended
    {0x00, 0xBE, 5},   // LDS extended
    {0x00, 0xBF, 5},   // STS extended
    {0x00, 0xC0, 2},   // SUBB immediate
    {0x00, 0xC1, 2},   // CMPB immediate
    {0x00, 0xC2, 2},   // SBCB immediate
    {0x00, 0xC3, 4},   // ADDD immediate
    {0x00, 0xC4, 2},   // ANDB immediate
    {0x00, 0xC5, 2},   // BITB immediate
    {0x00, 0xC6, 2},   // LDAB immediate
    {0x00, 0xC8, 2},   // EORB immediate
    {0x00, 0xC9, 2},   // ADCB immediate
    {0x00, 0xCA, 2},   // ORAB immediate
    {0x00, 0xCB, 2},   // ADDB immediate
    {0x00, 0xCC, 3},   // LDD immediate
    {0x00, 0xCE, 3},   // LDX immediate
    {0x00, 0xCF, 2},   // STOP inherent
    {0x00, 0xD0, 3},   // SUBB direct
    {0x00, 0xD1, 3},   // CMPB direct
    {0x00, 0xD2, 3},   // SBCB direct
    {0x00, 0xD3, 5},   // ADDD direct
    {0x00, 0xD4, 3},   // ANDB direct
    {0x00, 0xD5, 3},   // BITB direct
    {0x00, 0xD6, 3},   // LDAB direct
    {0x00, 0xD7, 3},   // STAB direct
    {0x00, 0xD8, 3},   // EORB direct
    {0x00, 0xD9, 3},   // ADCB direct
    {0x00, 0xDA, 3},   // ORAB direct
    {0x00, 0xDB, 3},   // ADDB direct
    {0x00, 0xDC, 4},   // LDD direct
    {0x00, 0xDD, 4},   // STD direct
    {0x00, 0xDE, 4},   // LDX direct
    {0x00, 0xDF, 4},   // STX direct
    {0x00, 0xE0, 4},   // SUBB indexed X
    {0x00, 0xE1, 4},   // CMPB indexed X
    {0x00, 0xE2, 4},   // SBCB indexed X
    {0x00, 0xE3, 6},   // ADDD indexed X
    {0x00, 0xE4, 4},   // ANDB indexed X
    {0x00, 0xE5, 4},   // BITB indexed X
    {0x00, 0xE6, 4},   // LDAB indexed X
    {0x00, 0xE7, 4},   // STAB indexed X
    {0x00, 0xE8, 4},   // EORB indexed X
    {0x00, 0xE9, 4},   // ADCB indexed X
    {0x00, 0xEA, 4},   // ORAB indexed X
    {0x00, 0xEB, 4},   // ADDB indexed X
    {0x00, 0xEC, 5},   // LDD indexed X
    {0x00, 0xED, 5},   // STD indexed X
    {0x00, 0xEE, 5},   // LDX indexed X
    {0x00, 0xEF, 5},   // STX indexed X
    {0x00, 0xF0, 4},   // SUBB extended
    {0x00, 0xF1, 4},   // CMPB extended
    {0x00, 0xF2, 4},   // SBCB extended
    {0x00, 0xF3, 6},   // ADDD extended
    {0x00, 0xF4, 4},   // ANDB extended
    {0x00, 0xF5, 4},   // BITB extended
    {0x00, 0xF6, 4},   // LDAB extended
    {0x00, 0xF7, 4},   // STAB extended
    {0x00, 0xF8, 4},   // EORB extended
    {0x00, 0xF9, 4},   // ADCB extended
    {0x00, 0xFA, 4},   // ORAB extended
    {0x00, 0xFB, 4},   // ADDB extended
    {0x00, 0xFC, 5},   // LDD extended
    {0x00, 0xFD, 5},   // STD extended
    {0x00, 0xFE, 5},   // LDX extended
    {0x00, 0xFF, 5},   // STX extended
    {0x18, 0x08, 4},   // INY inherent
    {0x18, 0x09, 4},   // DEY inherent
    {0x18, 0x1C, 8},   // BSET indexed Y
    {0x18, 0x1D, 8},   // BCLR indexed Y
    {0x18, 0x1E, 8},   // BRSET indexed Y
    {0x18, 0x1F, 8},   // BRCLR indexed Y
    {0x18, 0x30, 4},   // TSY inherent
    {0x18, 0x35, 4},   // TYS inherent
    {0x18, 0x38, 6},   // PULY inherent
    {0x18, 0x3A, 4},   // ABY inherent
    {0x18, 0x3C, 5},   // PSHY inherent
    {0x18, 0x60, 7},   // NEG indexed Y
    {0x18, 0x63, 7},   // COM indexed Y
    {0x18, 0x64, 7},   // LSR indexed Y
    {0x18, 0x66, 7},   // ROR indexed Y
    {0x18, 0x67, 7},   // ASR indexed Y
    {0x18, 0x68, 7},   // ASL indexed Y
    {0x18, 0x69, 7},   // ROL indexed Y
    {0x18, 0x6A, 7},   // DEC indexed Y
    {0x18, 0x6C, 7},   // INC indexed Y
    {0x18, 0x6D, 7},   // TST indexed Y
    {0x18, 0x6E, 4},   // JMP indexed Y
    {0x18, 0x6F, 7},   // CLR indexed Y
    {0x18, 0x8C, 5},   // CPY immediate
    {0x18, 0x8F, 4},   // XGDY inherent
    {0x18, 0x9C, 6},   // CPY direct
    {0x18, 0xA0, 5},   // SUBA indexed Y
    {0x18, 0xA1, 5},   // CMPA indexed Y
    {0x18, 0xA2, 5},   // SBCA indexed Y
    {0x18, 0xA3, 7},   // SUBD indexed Y
    {0x18, 0xA4, 5},   // ANDA indexed Y
    {0x18, 0xA5, 5},   // BITA indexed Y
    {0x18, 0xA6, 5},   // LDAA indexed Y
    {0x18, 0xA7, 5},   // STAA indexed Y
    {0x18, 0xA8, 5},   // EORA indexed Y
    {0x18, 0xA9, 5},   // ADCA indexed Y
    {0x18, 0xAA, 5},   // ORAA indexed Y
    {0x18, 0xAB, 5},   // ADDA indexed Y
    {0x18, 0xAC, 7},   // CPY indexed Y
    {0x18, 0xAD, 7},   // JSR indexed Y
    {0x18, 0xAE, 6},   // LDS indexed Y
    {0x18, 0xAF, 6},   // STS indexed Y
    {0x18, 0xBC, 7},   // CPY extended
    {0x18, 0xCE, 4},   // LDY immediate
    {0x18, 0xDE, 5},   // LDY direct
    {0x18, 0xDF, 5},   // STY direct
    {0x18, 0xE0, 5},   // SUBB indexed Y
    {0x18, 0xE1, 5},   // CMPB indexed Y
    {0x18, 0xE2, 5},   // SBCB indexed Y
    {0x18, 0xE3, 7},   // ADDD indexed Y
    {0x18, 0xE4, 5},   // ANDB indexed Y
    {0x18, 0xE5, 5},   // BITB indexed Y
    {0x18, 0xE6, 5},   // LDAB indexed Y
    {0x18, 0xE7, 5},   // STAB indexed Y
    {0x18, 0xE8, 5},   // EORB indexed Y
    {0x18, 0xE9, 5},   // ADCB indexed Y
    {0x18, 0xEA, 5},   // ORAB indexed Y
    {0x18, 0xEB, 5},   // ADDB indexed Y
    {0x18, 0xEC, 6},   // LDD indexed Y
    {0x18, 0xED, 6},   // STD indexed Y
    {0x18, 0xEE, 6},   // LDY indexed Y
    {0x18, 0xEF, 6},   // STY indexed Y
    {0x18, 0xFE, 6},   // LDY extended
    {0x18, 0xFF, 6},   // STY extended
    {0x1A, 0x83, 5},   // CPD immediate
    {0x1A, 0x93, 6},   // CPD direct
    {0x1A, 0xA3, 7},   // CPD indexed X
    {0x1A, 0xAC, 7},   // CPY indexed X
    {0x1A, 0xB3, 7},   // CPD extended
    {0x1A, 0xEE, 6},   // LDY indexed X
    {0x1A, 0xEF, 6},   // STY indexed X
    {0xCD, 0xA3, 7},   // CPD indexed Y
    {0xCD, 0xAC, 7},   // CPX indexed Y
    {0xCD, 0xEE, 6},   // LDX indexed Y
    {0xCD, 0xEF, 6},   // STX indexed Y
};

// HD6301 and HD6303
constexpr CycleRow kHd6301Cycles[] = {
    {0x00, 0x01, 1},   // NOP inherent
    {0x00, 0x04, 1},   // LSRD inherent
    {0x00, 0x05, 1},   // ASLD inherent
    {0x00, 0x06, 1},   // TAP inherent
    {0x00, 0x07, 1},   // TPA inherent
    {0x00, 0x08, 1},   // INX inherent
    {0x00, 0x09, 1},   // DEX inherent
    {0x00, 0x0A, 1},   // CLV inherent
    {0x00, 0x0B, 1},   // SEV inherent
    {0x00, 0x0C, 1},   // CLC inherent
    {0x00, 0x0D, 1},   // SEC inherent
    {0x00, 0x0E, 1},   // CLI inherent
    {0x00, 0x0F, 1},   // SEI inherent
    {0x00, 0x10, 1},   // SBA inherent
    {0x00, 0x11, 1},   // CBA inherent
    {0x00, 0x16, 1},   // TAB inherent
    {0x00, 0x17, 1},   // TBA inherent
    {0x00, 0x18, 2},   // XGDX inherent
    {0x00, 0x19, 2},   // DAA inherent
    {0x00, 0x1A, 4},   // SLP inherent
    {0x00, 0x1B, 1},   // ABA inherent
    {0x00, 0x20, 3},   // BRA relative
    {0x00, 0x21, 3},   // BRN relative
    {0x00, 0x22, 3},   // BHI relative
    {0x00, 0x23, 3},   // BLS relative
    {0x00, 0x24, 3},   // BCC relative
    {0x00, 0x25, 3},   // BCS relative
    {0x00, 0x26, 3},   // BNE relative
    {0x00, 0x27, 3},   // BEQ relative
    {0x00, 0x28, 3},   // BVC relative
    {0x00, 0x29, 3},   // BVS relative
    {0x00, 0x2A, 3},   // BPL relative
    {0x00, 0x2B, 3},   // BMI relative
    {0x00, 0x2C, 3},   // BGE relative
    {0x00, 0x2D, 3},   // BLT relative
    {0x00, 0x2E, 3},   // BGT relative
    {0x00, 0x2F, 3},   // BLE relative
    {0x00, 0x30, 1},   // TSX inherent
    {0x00, 0x31, 1},   // INS inherent
    {0x00, 0x32, 3},   // PULA inherent
    {0x00, 0x33, 3},   // PULB inherent
    {0x00, 0x34, 1},   // DES inherent
    {0x00, 0x35, 1},   // TXS inherent
    {0x00, 0x36, 4},   // PSHA inherent
    {0x00, 0x37, 4},   // PSHB inherent
    {0x00, 0x38, 4},   // PULX inherent
    {0x00, 0x39, 5},   // RTS inherent
    {0x00, 0x3A, 1},   // ABX inherent
    {0x00, 0x3B, 10},  // RTI inherent
    {0x00, 0x3C, 5},   // PSHX inherent
    {0x00, 0x3D, 7},   // MUL inherent
    {0x00, 0x3E, 9},   // WAI inherent
    {0x00, 0x3F, 12},  // SWI inherent
    {0x00, 0x40, 1},   // NEGA inherent
    {0x00, 0x43, 1},   // COMA inherent
    {0x00, 0x44, 1},   // LSRA inherent
    {0x00, 0x46, 1},   // RORA inherent
    {0x00, 0x47, 1},   // ASRA inherent
    {0x00, 0x48, 1},   // ASLA inherent
    {0x00, 0x49, 1},   // ROLA inherent
    {0x00, 0x4A, 1},   // DECA inherent
    {0x00, 0x4C, 1},   // INCA inherent
    {0x00, 0x4D, 1},   // TSTA inherent
    {0x00, 0x4F, 1},   // CLRA inherent
    {0x00, 0x50, 1},   // NEGB inherent
    {0x00, 0x53, 1},   // COMB inherent
    {0x00, 0x54, 1},   // LSRB inherent
    {0x00, 0x56, 1},   // RORB inherent
    {0x00, 0x57, 1},   // ASRB inherent
    {0x00, 0x58, 1},   // ASLB inherent
    {0x00, 0x59, 1},   // ROLB inherent
    {0x00, 0x5A, 1},   // DECB inherent
    {0x00, 0x5C, 1},   // INCB inherent
    {0x00, 0x5D, 1},   // TSTB inherent
    {0x00, 0x5F, 1},   // CLRB inherent
    {0x00, 0x60, 6},   // NEG indexed X
    {0x00, 0x61, 7},   // AIM indexed X
    {0x00, 0x62, 7},   // OIM indexed X
    {0x00, 0x63, 6},   // COM indexed X
    {0x00, 0x64, 6},   // LSR indexed X
    {0x00, 0x65, 7},   // EIM indexed X
    {0x00, 0x66, 6},   // ROR indexed X
    {0x00, 0x67, 6},   // ASR indexed X
    {0x00, 0x68, 6},   // ASL indexed X
    {0x00, 0x69, 6},   // ROL indexed X
    {0x00, 0x6A, 6},   // DEC indexed X
    {0x00, 0x6B, 5},   // TIM indexed X
    {0x00, 0x6C, 6},   // INC indexed X
    {0x00, 0x6D, 4},   // TST indexed X
    {0x00, 0x6E, 3},   // JMP indexed X
    {0x00, 0x6F, 5},   // CLR indexed X
    {0x00, 0x70, 6},   // NEG extended
    {0x00, 0x71, 6},   // AIM direct
    {0x00, 0x72, 6},   // OIM direct
    {0x00, 0x73, 6},   // COM extended
    {0x00, 0x74, 6},   // LSR extended
    {0x00, 0x75, 6},   // EIM direct
    {0x00, 0x76, 6},   // ROR extended
    {0x00, 0x77, 6},   // ASR extended
    {0x00, 0x78, 6},   // ASL extended
    {0x00, 0x79, 6},   // ROL extended
    {0x00, 0x7A, 6},   // DEC extended
    {0x00, 0x7B, 4},   // TIM direct
    {0x00, 0x7C, 6},   // INC extended
    {0x00, 0x7D, 4},   // TST extended
    {0x00, 0x7E, 3},   // JMP extended
    {0x00, 0x7F, 5},   // CLR extended
    {0x00, 0x80, 2},   // SUBA immediate
    {0x00, 0x81, 2},   // CMPA immediate
    {0x00, 0x82, 2},   // SBCA immediate
    {0x00, 0x83, 3},   // SUBD immediate
    {0x00, 0x84, 2},   // ANDA immediate
    {0x00, 0x85, 2},   // BITA immediate
    {0x00, 0x86, 2},   // LDAA immediate
    {0x00, 0x88, 2},   // EORA immediate
    {0x00, 0x89, 2},   // ADCA immediate
    {0x00, 0x8A, 2},   // ORAA immediate
    {0x00, 0x8B, 2},   // ADDA immediate
    {0x00, 0x8C, 3},   // CPX immediate
    {0x00, 0x8D, 5},   // BSR relative
    {0x00, 0x8E, 3},   // LDS immediate
    {0x00, 0x90, 3},   // SUBA direct
    {0x00, 0x91, 3},   // CMPA direct
    {0x00, 0x92, 3},   // SBCA direct
    {0x00, 0x93, 4},   // SUBD direct
    {0x00, 0x94, 3},   // ANDA direct
    {0x00, 0x95, 3},   // BITA direct
    {0x00, 0x96, 3},   // LDAA direct
    {0x00, 0x97, 3},   // STAA direct
    {0x00, 0x98, 3},   // EORA direct
    {0x00, 0x99, 3},   // ADCA direct
    {0x00, 0x9A, 3},   // ORAA direct
    {0x00, 0x9B, 3},   // ADDA direct
    {0x00, 0x9C, 4},   // CPX direct
    {0x00, 0x9D, 5},   // JSR direct
    {0x00, 0x9E, 4},   // LDS direct
    {0x00, 0x9F, 4},   // STS direct
    {0x00, 0xA0, 4},   // SUBA indexed X
    {0x00, 0xA1, 4},   // CMPA indexed X
    {0x00, 0xA2, 4},   // SBCA indexed X
    {0x00, 0xA3, 5},   // SUBD indexed X
    {0x00, 0xA4, 4},   // ANDA indexed X
    {0x00, 0xA5, 4},   // BITA indexed X
    {0x00, 0xA6, 4},   // LDAA indexed X
    {0x00, 0xA7, 4},   // STAA indexed X
    {0x00, 0xA8, 4},   // EORA indexed X
    {0x00, 0xA9, 4},   // ADCA indexed X
    {0x00, 0xAA, 4},   // ORAA indexed X
    {0x00, 0xAB, 4},   // ADDA indexed X
    {0x00, 0xAC, 5},   // CPX indexed X
    {0x00, 0xAD, 5},   // JSR indexed X
    {0x00, 0xAE, 5},   // LDS indexed X
    {0x00, 0xAF, 5},   // STS indexed X
    {0x00, 0xB0, 4},   // SUBA extended
    {0x00, 0xB1, 4},   // CMPA extended
    {0x00, 0xB2, 4},   // SBCA extended
    {0x00, 0xB3, 5},   // SUBD extended
    {0x00, 0xB4, 4},   // ANDA extended
    {0x00, 0xB5, 4},   // BITA extended
    {0x00, 0xB6, 4},   // LDAA extended
    {0x00, 0xB7, 4},   // STAA extended
    {0x00, 0xB8, 4},   // EORA extended
    {0x00, 0xB9, 4},   // ADCA extended
    {0x00, 0xBA, 4},   // ORAA extended
    {0x00, 0xBB, 4},   // ADDA extended
    {0x00, 0xBC, 5},   // CPX extended
    {0x00, 0xBD, 6},   // JSR extended
    {0x00, 0xBE, 5},   // LDS extended
    {0x00, 0xBF, 5},   // STS extended
    {0x00, 0xC0, 2},   // SUBB immediate
    {0x00, 0xC1, 2},   // CMPB immediate
    {0x00, 0xC2, 2},   // SBCB immediate
    {0x00, 0xC3, 3},   // ADDD immediate
    {0x00, 0xC4, 2},   // ANDB immediate
    {0x00, 0xC5, 2},   // BITB immediate
    {0x00, 0xC6, 2},   // LDAB immediate
    {0x00, 0xC8, 2},   // EORB immediate
    {0x00, 0xC9, 2},   // ADCB immediate
    {0x00, 0xCA, 2},   // ORAB immediate
    {0x00, 0xCB, 2},   // ADDB immediate
    {0x00, 0xCC, 3},   // LDD immediate
    {0x00, 0xCE, 3},   // LDX immediate
    {0x00, 0xD0, 3},   // SUBB direct
    {0x00, 0xD1, 3},   // CMPB direct
    {0x00, 0xD2, 3},   // SBCB direct
    {0x00, 0xD3, 4},   // ADDD direct
    {0x00, 0xD4, 3},   // ANDB direct
    {0x00, 0xD5, 3},   // BITB direct
    {0x00, 0xD6, 3},   // LDAB direct
    {0x00, 0xD7, 3},   // STAB direct
    {0x00, 0xD8, 3},   // EORB direct
    {0x00, 0xD9, 3},   // ADCB direct
    {0x00, 0xDA, 3},   // ORAB direct
    {0x00, 0xDB, 3},   // ADDB direct
    {0x00, 0xDC, 4},   // LDD direct
    {0x00, 0xDD, 4},   // STD direct
    {0x00, 0xDE, 4},   // LDX direct
    {0x00, 0xDF, 4},   // STX direct
    {0x00, 0xE0, 4},   // SUBB indexed X
    {0x00, 0xE1, 4},   // CMPB indexed X
    {0x00, 0xE2, 4},   // SBCB indexed X
    {0x00, 0xE3, 5},   // ADDD indexed X
    {0x00, 0xE4, 4},   // ANDB indexed X
    {0x00, 0xE5, 4},   // BITB indexed X
    {0x00, 0xE6, 4},   // LDAB indexed X
    {0x00, 0xE7, 4},   // STAB indexed X
    {0x00, 0xE8, 4},   // EORB indexed X
    {0x00, 0xE9, 4},   // ADCB indexed X
    {0x00, 0xEA, 4},   // ORAB indexed X
    {0x00, 0xEB, 4},   // ADDB indexed X
    {0x00, 0xEC, 5},   // LDD indexed X
    {0x00, 0xED, 5},   // STD indexed X
    {0x00, 0xEE, 5},   // LDX indexed X
    {0x00, 0xEF, 5},   // STX indexed X
    {0x00, 0xF0, 4},   // SUBB extended
    {0x00, 0xF1, 4},   // CMPB extended
    {0x00, 0xF2, 4},   // SBCB extended
    {0x00, 0xF3, 5},   // ADDD extended
    {0x00, 0xF4, 4},   // ANDB extended
    {0x00, 0xF5, 4},   // BITB extended
    {0x00, 0xF6, 4},   // LDAB extended
    {0x00, 0xF7, 4},   // STAB extended
    {0x00, 0xF8, 4},   // EORB extended
    {0x00, 0xF9, 4},   // ADCB extended
    {0x00, 0xFA, 4},   // ORAB extended
    {0x00, 0xFB, 4},   // ADDB extended
    {0x00, 0xFC, 5},   // LDD extended
    {0x00, 0xFD, 5},   // STD extended
    {0x00, 0xFE, 5},   // LDX extended
    {0x00, 0xFF, 5},   // STX extended
};

// HD6305
constexpr CycleRow kHd6305Cycles[] = {
    {0x00, 0x00, 5},   // BRSET0 direct
    {0x00, 0x01, 5},   // BRCLR0 direct
    {0x00, 0x02, 5},   // BRSET1 direct
    {0x00, 0x03, 5},   // BRCLR1 direct
    {0x00, 0x04, 5},   // BRSET2 direct
    {0x00, 0x05, 5},   // BRCLR2 direct
    {0x00, 0x06, 5},   // BRSET3 direct
    {0x00, 0x07, 5},   // BRCLR3 direct
    {0x00, 0x08, 5},   // BRSET4 direct
    {0x00, 0x09, 5},   // BRCLR4 direct
    {0x00, 0x0A, 5},   // BRSET5 direct
    {0x00, 0x0B, 5},   // BRCLR5 direct
    {0x00, 0x0C, 5},   // BRSET6 direct
    {0x00, 0x0D, 5},   // BRCLR6 direct
    {0x00, 0x0E, 5},   // BRSET7 direct
    {0x00, 0x0F, 5},   // BRCLR7 direct
    {0x00, 0x10, 5},   // BSET0 direct
    {0x00, 0x11, 5},   // BCLR0 direct
    {0x00, 0x12, 5},   // BSET1 direct
    {0x00, 0x13, 5},   // BCLR1 direct
    {0x00, 0x14, 5},   // BSET2 direct
    {0x00, 0x15, 5},   // BCLR2 direct
    {0x00, 0x16, 5},   // BSET3 direct
    {0x00, 0x17, 5},   // BCLR3 direct
    {0x00, 0x18, 5},   // BSET4 direct
    {0x00, 0x19, 5},   // BCLR4 direct
    {0x00, 0x1A, 5},   // BSET5 direct
    {0x00, 0x1B, 5},   // BCLR5 direct
    {0x00, 0x1C, 5},   // BSET6 direct
    {0x00, 0x1D, 5},   // BCLR6 direct
    {0x00, 0x1E, 5},   // BSET7 direct
    {0x00, 0x1F, 5},   // BCLR7 direct
    {0x00, 0x20, 3},   // BRA relative
    {0x00, 0x21, 3},   // BRN relative
    {0x00, 0x22, 3},   // BHI relative
    {0x00, 0x23, 3},   // BLS relative
    {0x00, 0x24, 3},   // BCC relative
    {0x00, 0x25, 3},   // BCS relative
    {0x00, 0x26, 3},   // BNE relative
    {0x00, 0x27, 3},   // BEQ relative
    {0x00, 0x28, 3},   // BHCC relative
    {0x00, 0x29, 3},   // BHCS relative
    {0x00, 0x2A, 3},   // BPL relative
    {0x00, 0x2B, 3},   // BMI relative
    {0x00, 0x2C, 3},   // BMC relative
    {0x00, 0x2D, 3},   // BMS relative
    {0x00, 0x2E, 3},   // BIL relative
    {0x00, 0x2F, 3},   // BIH relative
    {0x00, 0x30, 5},   // NEG direct
    {0x00, 0x33, 5},   // COM direct
    {0x00, 0x34, 5},   // LSR direct
    {0x00, 0x36, 5},   // ROR direct
    {0x00, 0x37, 5},   // ASR direct
    {0x00, 0x38, 5},   // ASL direct
    {0x00, 0x39, 5},   // ROL direct
    {0x00, 0x3A, 5},   // DEC direct
    {0x00, 0x3C, 5},   // INC direct
    {0x00, 0x3D, 4},   // TST direct
    {0x00, 0x3F, 5},   // CLR direct
    {0x00, 0x40, 3},   // NEGA inherent
    {0x00, 0x43, 3},   // COMA inherent
    {0x00, 0x44, 3},   // LSRA inherent
    {0x00, 0x46, 3},   // RORA inherent
    {0x00, 0x47, 3},   // ASRA inherent
    {0x00, 0x48, 3},   // ASLA inherent
    {0x00, 0x49, 3},   // ROLA inherent
    {0x00, 0x4A, 3},   // DECA inherent
    {0x00, 0x4C, 3},   // INCA inherent
    {0x00, 0x4D, 3},   // TSTA inherent
    {0x00, 0x4F, 3},   // CLRA inherent
    {0x00, 0x50, 3},   // NEGX inherent
    {0x00, 0x53, 3},   // COMX inherent
    {0x00, 0x54, 3},   // LSRX inherent
    {0x00, 0x56, 3},   // RORX inherent
    {0x00, 0x57, 3},   // ASRX inherent
    {0x00, 0x58, 3},   // ASLX inherent
    {0x00, 0x59, 3},   // ROLX inherent
    {0x00, 0x5A, 3},   // DECX inherent
    {0x00, 0x5C, 3},   // INCX inherent
    {0x00, 0x5D, 3},   // TSTX inherent
    {0x00, 0x5F, 3},   // CLRX inherent
    {0x00, 0x60, 6},   // NEG indexed, 8-bit offset
    {0x00, 0x63, 6},   // COM indexed, 8-bit offset
    {0x00, 0x64, 6},   // LSR indexed, 8-bit offset
    {0x00, 0x66, 6},   // ROR indexed, 8-bit offset
    {0x00, 0x67, 6},   // ASR indexed, 8-bit offset
    {0x00, 0x68, 6},   // ASL indexed, 8-bit offset
    {0x00, 0x69, 6},   // ROL indexed, 8-bit offset
    {0x00, 0x6A, 6},   // DEC indexed, 8-bit offset
    {0x00, 0x6C, 6},   // INC indexed, 8-bit offset
    {0x00, 0x6D, 5},   // TST indexed, 8-bit offset
    {0x00, 0x6F, 6},   // CLR indexed, 8-bit offset
    {0x00, 0x70, 5},   // NEG indexed
    {0x00, 0x73, 5},   // COM indexed
    {0x00, 0x74, 5},   // LSR indexed
    {0x00, 0x76, 5},   // ROR indexed
    {0x00, 0x77, 5},   // ASR indexed
    {0x00, 0x78, 5},   // ASL indexed
    {0x00, 0x79, 5},   // ROL indexed
    {0x00, 0x7A, 5},   // DEC indexed
    {0x00, 0x7C, 5},   // INC indexed
    {0x00, 0x7D, 4},   // TST indexed
    {0x00, 0x7F, 5},   // CLR indexed
    {0x00, 0x80, 9},   // RTI inherent
    {0x00, 0x81, 6},   // RTS inherent
    {0x00, 0x83, 10},  // SWI inherent
    {0x00, 0x8D, 2},   // DAA inherent
    {0x00, 0x8E, 2},   // STOP inherent
    {0x00, 0x8F, 2},   // WAIT inherent
    {0x00, 0x97, 2},   // TAX inherent
    {0x00, 0x98, 2},   // CLC inherent
    {0x00, 0x99, 2},   // SEC inherent
    {0x00, 0x9A, 2},   // CLI inherent
    {0x00, 0x9B, 2},   // SEI inherent
    {0x00, 0x9C, 2},   // RSP inherent
    {0x00, 0x9D, 2},   // NOP inherent
    {0x00, 0x9F, 2},   // TXA inherent
    {0x00, 0xA0, 2},   // SUB immediate
    {0x00, 0xA1, 2},   // CMP immediate
    {0x00, 0xA2, 2},   // SBC immediate
    {0x00, 0xA3, 2},   // CPX immediate
    {0x00, 0xA4, 2},   // AND immediate
    {0x00, 0xA5, 2},   // BIT immediate
    {0x00, 0xA6, 2},   // LDA immediate
    {0x00, 0xA8, 2},   // EOR immediate
    {0x00, 0xA9, 2},   // ADC immediate
    {0x00, 0xAA, 2},   // ORA immediate
    {0x00, 0xAB, 2},   // ADD immediate
    {0x00, 0xAD, 6},   // BSR relative
    {0x00, 0xAE, 2},   // LDX immediate
    {0x00, 0xB0, 3},   // SUB direct
    {0x00, 0xB1, 3},   // CMP direct
    {0x00, 0xB2, 3},   // SBC direct
    {0x00, 0xB3, 3},   // CPX direct
    {0x00, 0xB4, 3},   // AND direct
    {0x00, 0xB5, 3},   // BIT direct
    {0x00, 0xB6, 3},   // LDA direct
    {0x00, 0xB7, 4},   // STA direct
    {0x00, 0xB8, 3},   // EOR direct
    {0x00, 0xB9, 3},   // ADC direct
    {0x00, 0xBA, 3},   // ORA direct
    {0x00, 0xBB, 3},   // ADD direct
    {0x00, 0xBC, 2},   // JMP direct
    {0x00, 0xBD, 5},   // JSR direct
    {0x00, 0xBE, 3},   // LDX direct
    {0x00, 0xBF, 4},   // STX direct
    {0x00, 0xC0, 4},   // SUB extended
    {0x00, 0xC1, 4},   // CMP extended
    {0x00, 0xC2, 4},   // SBC extended
    {0x00, 0xC3, 4},   // CPX extended
    {0x00, 0xC4, 4},   // AND extended
    {0x00, 0xC5, 4},   // BIT extended
    {0x00, 0xC6, 4},   // LDA extended
    {0x00, 0xC7, 5},   // STA extended
    {0x00, 0xC8, 4},   // EOR extended
    {0x00, 0xC9, 4},   // ADC extended
    {0x00, 0xCA, 4},   // ORA extended
    {0x00, 0xCB, 4},   // ADD extended
    {0x00, 0xCC, 3},   // JMP extended
    {0x00, 0xCD, 6},   // JSR extended
    {0x00, 0xCE, 4},   // LDX extended
    {0x00, 0xCF, 5},   // STX extended
    {0x00, 0xD0, 5},   // SUB indexed, 16-bit offset
    {0x00, 0xD1, 5},   // CMP indexed, 16-bit offset
    {0x00, 0xD2, 5},   // SBC indexed, 16-bit offset
    {0x00, 0xD3, 5},   // CPX indexed, 16-bit offset
    {0x00, 0xD4, 5},   // AND indexed, 16-bit offset
    {0x00, 0xD5, 5},   // BIT indexed, 16-bit offset
    {0x00, 0xD6, 5},   // LDA indexed, 16-bit offset
    {0x00, 0xD7, 6},   // STA indexed, 16-bit offset
    {0x00, 0xD8, 5},   // EOR indexed, 16-bit offset
    {0x00, 0xD9, 5},   // ADC indexed, 16-bit offset
    {0x00, 0xDA, 5},   // ORA indexed, 16-bit offset
    {0x00, 0xDB, 5},   // ADD indexed, 16-bit offset
    {0x00, 0xDC, 4},   // JMP indexed, 16-bit offset
    {0x00, 0xDD, 7},   // JSR indexed, 16-bit offset
    {0x00, 0xDE, 5},   // LDX indexed, 16-bit offset
    {0x00, 0xDF, 6},   // STX indexed, 16-bit offset
    {0x00, 0xE0, 4},   // SUB indexed, 8-bit offset
    {0x00, 0xE1, 4},   // CMP indexed, 8-bit offset
    {0x00, 0xE2, 4},   // SBC indexed, 8-bit offset
    {0x00, 0xE3, 4},   // CPX indexed, 8-bit offset
    {0x00, 0xE4, 4},   // AND indexed, 8-bit offset
    {0x00, 0xE5, 4},   // BIT indexed, 8-bit offset
    {0x00, 0xE6, 4},   // LDA indexed, 8-bit offset
    {0x00, 0xE7, 5},   // STA indexed, 8-bit offset
    {0x00, 0xE8, 4},   // EOR indexed, 8-bit offset
    {0x00, 0xE9, 4},   // ADC indexed, 8-bit offset
    {0x00, 0xEA, 4},   // ORA indexed, 8-bit offset
    {0x00, 0xEB, 4},   // ADD indexed, 8-bit offset
    {0x00, 0xEC, 3},   // JMP indexed, 8-bit offset
    {0x00, 0xED, 6},   // JSR indexed, 8-bit offset
    {0x00, 0xEE, 4},   // LDX indexed, 8-bit offset
    {0x00, 0xEF, 5},   // STX indexed, 8-bit offset
    {0x00, 0xF0, 3},   // SUB indexed
    {0x00, 0xF1, 3},   // CMP indexed
    {0x00, 0xF2, 3},   // SBC indexed
    {0x00, 0xF3, 3},   // CPX indexed
    {0x00, 0xF4, 3},   // AND indexed
    {0x00, 0xF5, 3},   // BIT indexed
    {0x00, 0xF6, 3},   // LDA indexed
    {0x00, 0xF7, 4},   // STA indexed
    {0x00, 0xF8, 3},   // EOR indexed
    {0x00, 0xF9, 3},   // ADC indexed
    {0x00, 0xFA, 3},   // ORA indexed
    {0x00, 0xFB, 3},   // ADD indexed
    {0x00, 0xFC, 2},   // JMP indexed
    {0x00, 0xFD, 5},   // JSR indexed
    {0x00, 0xFE, 3},   // LDX indexed
    {0x00, 0xFF, 4},   // STX indexed
};

template <std::size_t N>
constexpr bool InOrder(const CycleRow (&rows)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    const int before = rows[i - 1].prefix << 8 | rows[i - 1].opcode;
    if (before >= (rows[i].prefix << 8 | rows[i].opcode)) return false;
  }
  for (const CycleRow& row : rows) {
    if (row.cycles == 0) return false;
  }
  return true;
}
static_assert(InOrder(kMc68hc11Cycles) && InOrder(kHd6301Cycles) && InOrder(kHd6305Cycles),
              "one row per opcode, in order, none without cycles");

using CycleMap = std::array<std::array<std::uint8_t, 256>, kPageCount>;

template <std::size_t N>
constexpr CycleMap MapOf(const CycleRow (&rows)[N], Chip chip) {
  CycleMap map{};
  for (const CycleRow& row : rows) {
    int page = 0;
    if (chip == Chip::kMc68hc11)
      page = row.prefix == 0x18 ? 1 : row.prefix == 0x1A ? 2 : row.prefix == 0xCD ? 3 : 0;
    map[page][row.opcode] = row.cycles;
  }
  return map;
}

constexpr CycleMap kMaps[kChipCount] = {MapOf(kMc68hc11Cycles, Chip::kMc68hc11),
                                        MapOf(kHd6301Cycles, Chip::kHd6301),
                                        MapOf(kHd6305Cycles, Chip::kHd6305)};

}  // namespace

std::span<const CycleRow> CycleRowsOf(Chip chip) {
  switch (chip) {
    case Chip::kMc68hc11: return kMc68hc11Cycles;
    case Chip::kHd6301: return kHd6301Cycles;
    case Chip::kHd6305: break;
  }
  return kHd6305Cycles;
}

int CyclesOf(Chip chip, int page, std::uint8_t opcode) {
  return kMaps[static_cast<int>(chip)][page][opcode];
}

int InterruptCycles(Chip chip) {
  switch (chip) {
    case Chip::kMc68hc11: return 14;
    case Chip::kHd6301: return 12;
    case Chip::kHd6305: break;
  }
  return 10;
}

}  // namespace korva::sim
