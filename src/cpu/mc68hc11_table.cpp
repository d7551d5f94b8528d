// The MC68HC11 instruction set: the 6801 core, each of its X-indexed forms with a Y-indexed
// twin, and the MC68HC11's additions to it.
//
// The opcodes and cycles are those of the chip's opcode map; the core's forms take the
// MC68HC11's cycles. The page prefix 18 marks the instructions on Y and the forms indexed by Y;
// 1A marks CPD and the X-indexed forms of CPY, LDY and STY; CD marks the Y-indexed forms of CPD,
// CPX, LDX and STX.
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "cpu/instruction_table.h"
#include "cpu/m6801_core.h"

namespace korva {
namespace {

using enum Mode;

// The core row with the Y-indexed twin of its X-indexed form after it: the same opcode on page
// 18, or on page CD for the instructions on X itself (CPX, LDX, STX), one cycle longer.
constexpr InstructionRow WithYIndexedTwin(const InstructionRow& core) {
  InstructionRow row = core;
  row.form_count = 0;
  for (int i = 0; i < core.form_count; ++i) {
    const AddressingForm& form = core.forms[i];
    row.forms[row.form_count++] = form;
    if (form.mode1 != kIndX) continue;
    const bool on_x = core.mnemonic == "CPX" || core.mnemonic == "LDX" || core.mnemonic == "STX";
    AddressingForm twin = form;
    twin.mode1 = kIndY;
    twin.opcode_length = 2;
    twin.opcode1 = on_x ? 0xCD : 0x18;
    twin.opcode2 = form.opcode1;
    twin.cycles = static_cast<std::uint8_t>(form.cycles + 1);  // the prefix's fetch
    if (row.form_count == kMaxForms) throw "a row has at most six forms";
    row.forms[row.form_count++] = twin;
  }
  return row;
}

constexpr auto kCoreWithY = [] {
  constexpr const auto& kCore = m6801::kRowsOn<&m6801::CoreCycles::mc68hc11>;
  std::array<InstructionRow, std::size(kCore)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = WithYIndexedTwin(kCore[i]);
  return rows;
}();

// clang-format off
constexpr InstructionRow kAdditions[] = {
    Row("ABY",   {Inherent(0x18, 0x3A, 4)}),
    Row("BCLR",  {Form({kIndX, kMask}, 0x1D, 7), Form({kIndY, kMask}, 0x18, 0x1D, 8), Form({kDir, kMask}, 0x15, 6)}),
    Row("BRCLR", {Form({kIndX, kMask, kRel}, 0x1F, 7), Form({kIndY, kMask, kRel}, 0x18, 0x1F, 8), Form({kDir, kMask, kRel}, 0x13, 6)}),
    Row("BRSET", {Form({kIndX, kMask, kRel}, 0x1E, 7), Form({kIndY, kMask, kRel}, 0x18, 0x1E, 8), Form({kDir, kMask, kRel}, 0x12, 6)}),
    Row("BSET",  {Form({kIndX, kMask}, 0x1C, 7), Form({kIndY, kMask}, 0x18, 0x1C, 8), Form({kDir, kMask}, 0x14, 6)}),
    Row("CPD",   {Form({kImm16}, 0x1A, 0x83, 5), Form({kIndX}, 0x1A, 0xA3, 7), Form({kIndY}, 0xCD, 0xA3, 7), Form({kDir}, 0x1A, 0x93, 6), Form({kExt}, 0x1A, 0xB3, 7)}),
    Row("CPY",   {Form({kImm16}, 0x18, 0x8C, 5), Form({kIndX}, 0x1A, 0xAC, 7), Form({kIndY}, 0x18, 0xAC, 7), Form({kDir}, 0x18, 0x9C, 6), Form({kExt}, 0x18, 0xBC, 7)}),
    Row("DEY",   {Inherent(0x18, 0x09, 4)}),
    Row("FDIV",  {Inherent(0x03, 41)}),
    Row("IDIV",  {Inherent(0x02, 41)}),
    Row("INY",   {Inherent(0x18, 0x08, 4)}),
    Row("LDY",   {Form({kImm16}, 0x18, 0xCE, 4), Form({kIndX}, 0x1A, 0xEE, 6), Form({kIndY}, 0x18, 0xEE, 6), Form({kDir}, 0x18, 0xDE, 5), Form({kExt}, 0x18, 0xFE, 6)}),
    Row("PSHY",  {Inherent(0x18, 0x3C, 5)}),
    Row("PULY",  {Inherent(0x18, 0x38, 6)}),
    Row("STOP",  {Inherent(0xCF, 2)}),
    Row("STY",   {Form({kIndX}, 0x1A, 0xEF, 6), Form({kIndY}, 0x18, 0xEF, 6), Form({kDir}, 0x18, 0xDF, 5), Form({kExt}, 0x18, 0xFF, 6)}),
    Row("TEST",  {Inherent(0x00, 14)}),
    Row("TSY",   {Inherent(0x18, 0x30, 4)}),
    Row("TYS",   {Inherent(0x18, 0x35, 4)}),
    Row("XGDX",  {Inherent(0x8F, 3)}),
    Row("XGDY",  {Inherent(0x18, 0x8F, 4)}),
};
// clang-format on

constexpr const auto& kRows = kRowsWith<kCoreWithY, kAdditions, kNoRemovals>;

}  // namespace

extern constinit const InstructionTable kMc68hc11Table = MakeInstructionTable<kRows, 145>();

}  // namespace korva
