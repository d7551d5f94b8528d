// The 6801 core that the HD6301/03 and the MC68HC11 share: one row per mnemonic, sorted, as
// the 6801's opcode map gives them. Every opcode is one byte. Each chip's table is this core
// with its own additions (hd6301_table.cpp, mc68hc11_table.cpp).
//
// A row lists its forms: immediate, indexed by X, direct, extended (whichever the instruction
// has), each with its opcode and its cycles on the two chips, {HD6301, MC68HC11}, as their data
// sheets give them: the HD6301 takes fewer cycles for most inherent instructions. ASL/LSL,
// ASLA/LSLA, ASLB/LSLB, ASLD/LSLD, BCC/BHS and BCS/BLO are aliases.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "cpu/instruction_table.h"

namespace korva::m6801 {

using enum Mode;

// The cycles of a core form on each chip that has the core.
struct CoreCycles {
  std::uint8_t hd6301 = 0;
  std::uint8_t mc68hc11 = 0;
};

// A core row: the row as both chips have it, and the cycles of each of its forms on each.
struct CoreRow {
  InstructionRow row;
  CoreCycles cycles[kMaxForms] = {};
};

struct CoreForm {
  AddressingForm form;
  CoreCycles cycles;
};

constexpr CoreForm Form(std::initializer_list<Mode> modes, std::uint8_t opcode, CoreCycles cycles) {
  if (cycles.hd6301 == 0 || cycles.mc68hc11 == 0) throw "every form takes at least one cycle";
  return {korva::Form(modes, opcode, cycles.hd6301), cycles};
}

constexpr CoreForm Inherent(std::uint8_t opcode, CoreCycles cycles) {
  return Form({}, opcode, cycles);
}

constexpr CoreRow Row(std::string_view mnemonic, std::initializer_list<CoreForm> forms) {
  CoreRow core;
  core.row.mnemonic = mnemonic;
  core.row.key = NameKey(mnemonic);
  for (const CoreForm& form : forms) {
    core.cycles[core.row.form_count] = form.cycles;
    core.row.forms[core.row.form_count++] = form.form;
  }
  return core;
}

// clang-format off
inline constexpr CoreRow kCoreRows[] = {
    Row("ABA",  {Inherent(0x1B, {1, 2})}),
    Row("ABX",  {Inherent(0x3A, {1, 3})}),
    Row("ADCA", {Form({kImm}, 0x89, {2, 2}), Form({kIndX}, 0xA9, {4, 4}), Form({kDir}, 0x99, {3, 3}), Form({kExt}, 0xB9, {4, 4})}),
    Row("ADCB", {Form({kImm}, 0xC9, {2, 2}), Form({kIndX}, 0xE9, {4, 4}), Form({kDir}, 0xD9, {3, 3}), Form({kExt}, 0xF9, {4, 4})}),
    Row("ADDA", {Form({kImm}, 0x8B, {2, 2}), Form({kIndX}, 0xAB, {4, 4}), Form({kDir}, 0x9B, {3, 3}), Form({kExt}, 0xBB, {4, 4})}),
    Row("ADDB", {Form({kImm}, 0xCB, {2, 2}), Form({kIndX}, 0xEB, {4, 4}), Form({kDir}, 0xDB, {3, 3}), Form({kExt}, 0xFB, {4, 4})}),
    Row("ADDD", {Form({kImm16}, 0xC3, {3, 4}), Form({kIndX}, 0xE3, {5, 6}), Form({kDir}, 0xD3, {4, 5}), Form({kExt}, 0xF3, {5, 6})}),
    Row("ANDA", {Form({kImm}, 0x84, {2, 2}), Form({kIndX}, 0xA4, {4, 4}), Form({kDir}, 0x94, {3, 3}), Form({kExt}, 0xB4, {4, 4})}),
    Row("ANDB", {Form({kImm}, 0xC4, {2, 2}), Form({kIndX}, 0xE4, {4, 4}), Form({kDir}, 0xD4, {3, 3}), Form({kExt}, 0xF4, {4, 4})}),
    Row("ASL",  {Form({kIndX}, 0x68, {6, 6}), Form({kExt}, 0x78, {6, 6})}),
    Row("ASLA", {Inherent(0x48, {1, 2})}),
    Row("ASLB", {Inherent(0x58, {1, 2})}),
    Row("ASLD", {Inherent(0x05, {1, 3})}),
    Row("ASR",  {Form({kIndX}, 0x67, {6, 6}), Form({kExt}, 0x77, {6, 6})}),
    Row("ASRA", {Inherent(0x47, {1, 2})}),
    Row("ASRB", {Inherent(0x57, {1, 2})}),
    Row("BCC",  {Form({kRel}, 0x24, {3, 3})}),
    Row("BCS",  {Form({kRel}, 0x25, {3, 3})}),
    Row("BEQ",  {Form({kRel}, 0x27, {3, 3})}),
    Row("BGE",  {Form({kRel}, 0x2C, {3, 3})}),
    Row("BGT",  {Form({kRel}, 0x2E, {3, 3})}),
    Row("BHI",  {Form({kRel}, 0x22, {3, 3})}),
    Row("BHS",  {Form({kRel}, 0x24, {3, 3})}),
    Row("BITA", {Form({kImm}, 0x85, {2, 2}), Form({kIndX}, 0xA5, {4, 4}), Form({kDir}, 0x95, {3, 3}), Form({kExt}, 0xB5, {4, 4})}),
    Row("BITB", {Form({kImm}, 0xC5, {2, 2}), Form({kIndX}, 0xE5, {4, 4}), Form({kDir}, 0xD5, {3, 3}), Form({kExt}, 0xF5, {4, 4})}),
    Row("BLE",  {Form({kRel}, 0x2F, {3, 3})}),
    Row("BLO",  {Form({kRel}, 0x25, {3, 3})}),
    Row("BLS",  {Form({kRel}, 0x23, {3, 3})}),
    Row("BLT",  {Form({kRel}, 0x2D, {3, 3})}),
    Row("BMI",  {Form({kRel}, 0x2B, {3, 3})}),
    Row("BNE",  {Form({kRel}, 0x26, {3, 3})}),
    Row("BPL",  {Form({kRel}, 0x2A, {3, 3})}),
    Row("BRA",  {Form({kRel}, 0x20, {3, 3})}),
    Row("BRN",  {Form({kRel}, 0x21, {3, 3})}),
    Row("BSR",  {Form({kRel}, 0x8D, {5, 6})}),
    Row("BVC",  {Form({kRel}, 0x28, {3, 3})}),
    Row("BVS",  {Form({kRel}, 0x29, {3, 3})}),
    Row("CBA",  {Inherent(0x11, {1, 2})}),
    Row("CLC",  {Inherent(0x0C, {1, 2})}),
    Row("CLI",  {Inherent(0x0E, {1, 2})}),
    Row("CLR",  {Form({kIndX}, 0x6F, {5, 6}), Form({kExt}, 0x7F, {5, 6})}),
    Row("CLRA", {Inherent(0x4F, {1, 2})}),
    Row("CLRB", {Inherent(0x5F, {1, 2})}),
    Row("CLV",  {Inherent(0x0A, {1, 2})}),
    Row("CMPA", {Form({kImm}, 0x81, {2, 2}), Form({kIndX}, 0xA1, {4, 4}), Form({kDir}, 0x91, {3, 3}), Form({kExt}, 0xB1, {4, 4})}),
    Row("CMPB", {Form({kImm}, 0xC1, {2, 2}), Form({kIndX}, 0xE1, {4, 4}), Form({kDir}, 0xD1, {3, 3}), Form({kExt}, 0xF1, {4, 4})}),
    Row("COM",  {Form({kIndX}, 0x63, {6, 6}), Form({kExt}, 0x73, {6, 6})}),
    Row("COMA", {Inherent(0x43, {1, 2})}),
    Row("COMB", {Inherent(0x53, {1, 2})}),
    Row("CPX",  {Form({kImm16}, 0x8C, {3, 4}), Form({kIndX}, 0xAC, {5, 6}), Form({kDir}, 0x9C, {4, 5}), Form({kExt}, 0xBC, {5, 6})}),
    Row("DAA",  {Inherent(0x19, {2, 2})}),
    Row("DEC",  {Form({kIndX}, 0x6A, {6, 6}), Form({kExt}, 0x7A, {6, 6})}),
    Row("DECA", {Inherent(0x4A, {1, 2})}),
    Row("DECB", {Inherent(0x5A, {1, 2})}),
    Row("DES",  {Inherent(0x34, {1, 3})}),
    Row("DEX",  {Inherent(0x09, {1, 3})}),
    Row("EORA", {Form({kImm}, 0x88, {2, 2}), Form({kIndX}, 0xA8, {4, 4}), Form({kDir}, 0x98, {3, 3}), Form({kExt}, 0xB8, {4, 4})}),
    Row("EORB", {Form({kImm}, 0xC8, {2, 2}), Form({kIndX}, 0xE8, {4, 4}), Form({kDir}, 0xD8, {3, 3}), Form({kExt}, 0xF8, {4, 4})}),
    Row("INC",  {Form({kIndX}, 0x6C, {6, 6}), Form({kExt}, 0x7C, {6, 6})}),
    Row("INCA", {Inherent(0x4C, {1, 2})}),
    Row("INCB", {Inherent(0x5C, {1, 2})}),
    Row("INS",  {Inherent(0x31, {1, 3})}),
    Row("INX",  {Inherent(0x08, {1, 3})}),
    Row("JMP",  {Form({kIndX}, 0x6E, {3, 3}), Form({kExt}, 0x7E, {3, 3})}),
    Row("JSR",  {Form({kIndX}, 0xAD, {5, 6}), Form({kDir}, 0x9D, {5, 5}), Form({kExt}, 0xBD, {6, 6})}),
    Row("LDAA", {Form({kImm}, 0x86, {2, 2}), Form({kIndX}, 0xA6, {4, 4}), Form({kDir}, 0x96, {3, 3}), Form({kExt}, 0xB6, {4, 4})}),
    Row("LDAB", {Form({kImm}, 0xC6, {2, 2}), Form({kIndX}, 0xE6, {4, 4}), Form({kDir}, 0xD6, {3, 3}), Form({kExt}, 0xF6, {4, 4})}),
    Row("LDD",  {Form({kImm16}, 0xCC, {3, 3}), Form({kIndX}, 0xEC, {5, 5}), Form({kDir}, 0xDC, {4, 4}), Form({kExt}, 0xFC, {5, 5})}),
    Row("LDS",  {Form({kImm16}, 0x8E, {3, 3}), Form({kIndX}, 0xAE, {5, 5}), Form({kDir}, 0x9E, {4, 4}), Form({kExt}, 0xBE, {5, 5})}),
    Row("LDX",  {Form({kImm16}, 0xCE, {3, 3}), Form({kIndX}, 0xEE, {5, 5}), Form({kDir}, 0xDE, {4, 4}), Form({kExt}, 0xFE, {5, 5})}),
    Row("LSL",  {Form({kIndX}, 0x68, {6, 6}), Form({kExt}, 0x78, {6, 6})}),
    Row("LSLA", {Inherent(0x48, {1, 2})}),
    Row("LSLB", {Inherent(0x58, {1, 2})}),
    Row("LSLD", {Inherent(0x05, {1, 3})}),
    Row("LSR",  {Form({kIndX}, 0x64, {6, 6}), Form({kExt}, 0x74, {6, 6})}),
    Row("LSRA", {Inherent(0x44, {1, 2})}),
    Row("LSRB", {Inherent(0x54, {1, 2})}),
    Row("LSRD", {Inherent(0x04, {1, 3})}),
    Row("MUL",  {Inherent(0x3D, {7, 10})}),
    Row("NEG",  {Form({kIndX}, 0x60, {6, 6}), Form({kExt}, 0x70, {6, 6})}),
    Row("NEGA", {Inherent(0x40, {1, 2})}),
    Row("NEGB", {Inherent(0x50, {1, 2})}),
    Row("NOP",  {Inherent(0x01, {1, 2})}),
    Row("ORAA", {Form({kImm}, 0x8A, {2, 2}), Form({kIndX}, 0xAA, {4, 4}), Form({kDir}, 0x9A, {3, 3}), Form({kExt}, 0xBA, {4, 4})}),
    Row("ORAB", {Form({kImm}, 0xCA, {2, 2}), Form({kIndX}, 0xEA, {4, 4}), Form({kDir}, 0xDA, {3, 3}), Form({kExt}, 0xFA, {4, 4})}),
    Row("PSHA", {Inherent(0x36, {4, 3})}),
    Row("PSHB", {Inherent(0x37, {4, 3})}),
    Row("PSHX", {Inherent(0x3C, {5, 4})}),
    Row("PULA", {Inherent(0x32, {3, 4})}),
    Row("PULB", {Inherent(0x33, {3, 4})}),
    Row("PULX", {Inherent(0x38, {4, 5})}),
    Row("ROL",  {Form({kIndX}, 0x69, {6, 6}), Form({kExt}, 0x79, {6, 6})}),
    Row("ROLA", {Inherent(0x49, {1, 2})}),
    Row("ROLB", {Inherent(0x59, {1, 2})}),
    Row("ROR",  {Form({kIndX}, 0x66, {6, 6}), Form({kExt}, 0x76, {6, 6})}),
    Row("RORA", {Inherent(0x46, {1, 2})}),
    Row("RORB", {Inherent(0x56, {1, 2})}),
    Row("RTI",  {Inherent(0x3B, {10, 12})}),
    Row("RTS",  {Inherent(0x39, {5, 5})}),
    Row("SBA",  {Inherent(0x10, {1, 2})}),
    Row("SBCA", {Form({kImm}, 0x82, {2, 2}), Form({kIndX}, 0xA2, {4, 4}), Form({kDir}, 0x92, {3, 3}), Form({kExt}, 0xB2, {4, 4})}),
    Row("SBCB", {Form({kImm}, 0xC2, {2, 2}), Form({kIndX}, 0xE2, {4, 4}), Form({kDir}, 0xD2, {3, 3}), Form({kExt}, 0xF2, {4, 4})}),
    Row("SEC",  {Inherent(0x0D, {1, 2})}),
    Row("SEI",  {Inherent(0x0F, {1, 2})}),
    Row("SEV",  {Inherent(0x0B, {1, 2})}),
    Row("STAA", {Form({kIndX}, 0xA7, {4, 4}), Form({kDir}, 0x97, {3, 3}), Form({kExt}, 0xB7, {4, 4})}),
    Row("STAB", {Form({kIndX}, 0xE7, {4, 4}), Form({kDir}, 0xD7, {3, 3}), Form({kExt}, 0xF7, {4, 4})}),
    Row("STD",  {Form({kIndX}, 0xED, {5, 5}), Form({kDir}, 0xDD, {4, 4}), Form({kExt}, 0xFD, {5, 5})}),
    Row("STS",  {Form({kIndX}, 0xAF, {5, 5}), Form({kDir}, 0x9F, {4, 4}), Form({kExt}, 0xBF, {5, 5})}),
    Row("STX",  {Form({kIndX}, 0xEF, {5, 5}), Form({kDir}, 0xDF, {4, 4}), Form({kExt}, 0xFF, {5, 5})}),
    Row("SUBA", {Form({kImm}, 0x80, {2, 2}), Form({kIndX}, 0xA0, {4, 4}), Form({kDir}, 0x90, {3, 3}), Form({kExt}, 0xB0, {4, 4})}),
    Row("SUBB", {Form({kImm}, 0xC0, {2, 2}), Form({kIndX}, 0xE0, {4, 4}), Form({kDir}, 0xD0, {3, 3}), Form({kExt}, 0xF0, {4, 4})}),
    Row("SUBD", {Form({kImm16}, 0x83, {3, 4}), Form({kIndX}, 0xA3, {5, 6}), Form({kDir}, 0x93, {4, 5}), Form({kExt}, 0xB3, {5, 6})}),
    Row("SWI",  {Inherent(0x3F, {12, 14})}),
    Row("TAB",  {Inherent(0x16, {1, 2})}),
    Row("TAP",  {Inherent(0x06, {1, 2})}),
    Row("TBA",  {Inherent(0x17, {1, 2})}),
    Row("TPA",  {Inherent(0x07, {1, 2})}),
    Row("TST",  {Form({kIndX}, 0x6D, {4, 6}), Form({kExt}, 0x7D, {4, 6})}),
    Row("TSTA", {Inherent(0x4D, {1, 2})}),
    Row("TSTB", {Inherent(0x5D, {1, 2})}),
    Row("TSX",  {Inherent(0x30, {1, 3})}),
    Row("TXS",  {Inherent(0x35, {1, 3})}),
    Row("WAI",  {Inherent(0x3E, {9, 14})}),
};
// clang-format on

// The core's rows as one chip has them: each form with the chip's cycles.
template <std::uint8_t CoreCycles::*kChip>
inline constexpr auto kRowsOn = [] {
  std::array<InstructionRow, std::size(kCoreRows)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = kCoreRows[i].row;
    for (int f = 0; f < rows[i].form_count; ++f)
      rows[i].forms[f].cycles = kCoreRows[i].cycles[f].*kChip;
  }
  return rows;
}();

}  // namespace korva::m6801
