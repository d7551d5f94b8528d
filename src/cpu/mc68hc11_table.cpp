// The MC68HC11 instruction set: the 6801 core, each of its X-indexed forms with a Y-indexed
// twin, and the MC68HC11's additions to it.
//
// The opcodes are those of the chip's opcode map. The page prefix 18 marks the instructions on
// Y and the forms indexed by Y; 1A marks CPD and the X-indexed forms of CPY, LDY and STY; CD
// marks the Y-indexed forms of CPD, CPX, LDX and STX.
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
// 18, or on page CD for the instructions on X itself (CPX, LDX, STX).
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
    if (row.form_count == kMaxForms) throw "a row has at most six forms";
    row.forms[row.form_count++] = twin;
  }
  return row;
}

constexpr auto kCoreWithY = [] {
  std::array<InstructionRow, std::size(m6801::kCoreRows)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = WithYIndexedTwin(m6801::kCoreRows[i]);
  return rows;
}();

// clang-format off
constexpr InstructionRow kAdditions[] = {
    Row("ABY",   {Inherent(0x18, 0x3A)}),
    Row("BCLR",  {Form({kIndX, kMask}, 0x1D), Form({kIndY, kMask}, 0x18, 0x1D), Form({kDir, kMask}, 0x15)}),
    Row("BRCLR", {Form({kIndX, kMask, kRel}, 0x1F), Form({kIndY, kMask, kRel}, 0x18, 0x1F), Form({kDir, kMask, kRel}, 0x13)}),
    Row("BRSET", {Form({kIndX, kMask, kRel}, 0x1E), Form({kIndY, kMask, kRel}, 0x18, 0x1E), Form({kDir, kMask, kRel}, 0x12)}),
    Row("BSET",  {Form({kIndX, kMask}, 0x1C), Form({kIndY, kMask}, 0x18, 0x1C), Form({kDir, kMask}, 0x14)}),
    Row("CPD",   {Form({kImm16}, 0x1A, 0x83), Form({kIndX}, 0x1A, 0xA3), Form({kIndY}, 0xCD, 0xA3), Form({kDir}, 0x1A, 0x93), Form({kExt}, 0x1A, 0xB3)}),
    Row("CPY",   {Form({kImm16}, 0x18, 0x8C), Form({kIndX}, 0x1A, 0xAC), Form({kIndY}, 0x18, 0xAC), Form({kDir}, 0x18, 0x9C), Form({kExt}, 0x18, 0xBC)}),
    Row("DEY",   {Inherent(0x18, 0x09)}),
    Row("FDIV",  {Inherent(0x03)}),
    Row("IDIV",  {Inherent(0x02)}),
    Row("INY",   {Inherent(0x18, 0x08)}),
    Row("LDY",   {Form({kImm16}, 0x18, 0xCE), Form({kIndX}, 0x1A, 0xEE), Form({kIndY}, 0x18, 0xEE), Form({kDir}, 0x18, 0xDE), Form({kExt}, 0x18, 0xFE)}),
    Row("PSHY",  {Inherent(0x18, 0x3C)}),
    Row("PULY",  {Inherent(0x18, 0x38)}),
    Row("STOP",  {Inherent(0xCF)}),
    Row("STY",   {Form({kIndX}, 0x1A, 0xEF), Form({kIndY}, 0x18, 0xEF), Form({kDir}, 0x18, 0xDF), Form({kExt}, 0x18, 0xFF)}),
    Row("TEST",  {Inherent(0x00)}),
    Row("TSY",   {Inherent(0x18, 0x30)}),
    Row("TYS",   {Inherent(0x18, 0x35)}),
    Row("XGDX",  {Inherent(0x8F)}),
    Row("XGDY",  {Inherent(0x18, 0x8F)}),
};
// clang-format on

constexpr const auto& kRows = kRowsWith<kCoreWithY, kAdditions, kNoRemovals>;

}  // namespace

extern constinit const InstructionTable kMc68hc11Table = MakeInstructionTable<kRows, 145>();

}  // namespace korva
