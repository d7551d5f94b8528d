// The mnemonics' operations, one row each. The MC68HC11 and the HD6301 share the 6800's
// mnemonics; the HD6305 has its own, with the bit number at the end of its bit instructions.
#include "operations.h"

#include <iterator>

namespace korva::sim {
namespace {

struct OperationRow {
  std::string_view mnemonic;
  Operation operation;
};

constexpr Operation Do(Op op, Reg reg = Reg::kNone, int extra = 0) {
  return {op, reg, static_cast<std::uint8_t>(extra)};
}
constexpr Operation Branch(Cond cond) {
  return Do(Op::kBranch, Reg::kNone, static_cast<int>(cond));
}

using enum Op;
using enum Reg;

// clang-format off
constexpr OperationRow k6800Rows[] = {
    {"ABA", Do(kAba)}, {"ABX", Do(kAbx)}, {"ABY", Do(kAby)},
    {"ADCA", Do(kAdc, kA)}, {"ADCB", Do(kAdc, kB)}, {"ADDA", Do(kAdd, kA)}, {"ADDB", Do(kAdd, kB)},
    {"ADDD", Do(kAdd16, kD)}, {"AIM", Do(kAim)}, {"ANDA", Do(kAnd, kA)}, {"ANDB", Do(kAnd, kB)},
    {"ASL", Do(kAsl, kMemory)}, {"ASLA", Do(kAsl, kA)}, {"ASLB", Do(kAsl, kB)}, {"ASLD", Do(kAsld)},
    {"ASR", Do(kAsr, kMemory)}, {"ASRA", Do(kAsr, kA)}, {"ASRB", Do(kAsr, kB)},
    {"BCC", Branch(Cond::kCc)}, {"BCLR", Do(kBclr)}, {"BCS", Branch(Cond::kCs)},
    {"BEQ", Branch(Cond::kEq)}, {"BGE", Branch(Cond::kGe)}, {"BGT", Branch(Cond::kGt)},
    {"BHI", Branch(Cond::kHi)}, {"BHS", Branch(Cond::kCc)}, {"BITA", Do(kBit, kA)},
    {"BITB", Do(kBit, kB)}, {"BLE", Branch(Cond::kLe)}, {"BLO", Branch(Cond::kCs)},
    {"BLS", Branch(Cond::kLs)}, {"BLT", Branch(Cond::kLt)}, {"BMI", Branch(Cond::kMi)},
    {"BNE", Branch(Cond::kNe)}, {"BPL", Branch(Cond::kPl)}, {"BRA", Branch(Cond::kAlways)},
    {"BRCLR", Do(kBrclr)}, {"BRN", Branch(Cond::kNever)}, {"BRSET", Do(kBrset)},
    {"BSET", Do(kBset)}, {"BSR", Do(kBsr)}, {"BVC", Branch(Cond::kVc)}, {"BVS", Branch(Cond::kVs)},
    {"CBA", Do(kCba)}, {"CLC", Do(kClc)}, {"CLI", Do(kCli)}, {"CLR", Do(kClr, kMemory)},
    {"CLRA", Do(kClr, kA)}, {"CLRB", Do(kClr, kB)}, {"CLV", Do(kClv)},
    {"CMPA", Do(kCmp, kA)}, {"CMPB", Do(kCmp, kB)}, {"COM", Do(kCom, kMemory)},
    {"COMA", Do(kCom, kA)}, {"COMB", Do(kCom, kB)}, {"CPD", Do(kCmp16, kD)},
    {"CPX", Do(kCmp16, kX)}, {"CPY", Do(kCmp16, kY)}, {"DAA", Do(kDaa)},
    {"DEC", Do(kDec, kMemory)}, {"DECA", Do(kDec, kA)}, {"DECB", Do(kDec, kB)},
    {"DES", Do(kDecrement16, kS)}, {"DEX", Do(kDecrement16, kX)}, {"DEY", Do(kDecrement16, kY)},
    {"EIM", Do(kEim)}, {"EORA", Do(kEor, kA)}, {"EORB", Do(kEor, kB)}, {"FDIV", Do(kFdiv)},
    {"IDIV", Do(kIdiv)}, {"INC", Do(kInc, kMemory)}, {"INCA", Do(kInc, kA)},
    {"INCB", Do(kInc, kB)}, {"INS", Do(kIncrement16, kS)}, {"INX", Do(kIncrement16, kX)},
    {"INY", Do(kIncrement16, kY)}, {"JMP", Do(kJmp)}, {"JSR", Do(kJsr)},
    {"LDAA", Do(kLoad, kA)}, {"LDAB", Do(kLoad, kB)}, {"LDD", Do(kLoad16, kD)},
    {"LDS", Do(kLoad16, kS)}, {"LDX", Do(kLoad16, kX)}, {"LDY", Do(kLoad16, kY)},
    {"LSL", Do(kAsl, kMemory)}, {"LSLA", Do(kAsl, kA)}, {"LSLB", Do(kAsl, kB)},
    {"LSLD", Do(kAsld)}, {"LSR", Do(kLsr, kMemory)}, {"LSRA", Do(kLsr, kA)},
    {"LSRB", Do(kLsr, kB)}, {"LSRD", Do(kLsrd)}, {"MUL", Do(kMul)},
    {"NEG", Do(kNeg, kMemory)}, {"NEGA", Do(kNeg, kA)}, {"NEGB", Do(kNeg, kB)}, {"NOP", Do(kNop)},
    {"OIM", Do(kOim)}, {"ORAA", Do(kOr, kA)}, {"ORAB", Do(kOr, kB)},
    {"PSHA", Do(kPush, kA)}, {"PSHB", Do(kPush, kB)}, {"PSHX", Do(kPush, kX)},
    {"PSHY", Do(kPush, kY)}, {"PULA", Do(kPull, kA)}, {"PULB", Do(kPull, kB)},
    {"PULX", Do(kPull, kX)}, {"PULY", Do(kPull, kY)}, {"ROL", Do(kRol, kMemory)},
    {"ROLA", Do(kRol, kA)}, {"ROLB", Do(kRol, kB)}, {"ROR", Do(kRor, kMemory)},
    {"RORA", Do(kRor, kA)}, {"RORB", Do(kRor, kB)}, {"RTI", Do(kRti)}, {"RTS", Do(kRts)},
    {"SBA", Do(kSba)}, {"SBCA", Do(kSbc, kA)}, {"SBCB", Do(kSbc, kB)}, {"SEC", Do(kSec)},
    {"SEI", Do(kSei)}, {"SEV", Do(kSev)}, {"SLP", Do(kSleep)}, {"STAA", Do(kStore, kA)},
    {"STAB", Do(kStore, kB)}, {"STD", Do(kStore16, kD)}, {"STOP", Do(kStop)},
    {"STS", Do(kStore16, kS)}, {"STX", Do(kStore16, kX)}, {"STY", Do(kStore16, kY)},
    {"SUBA", Do(kSub, kA)}, {"SUBB", Do(kSub, kB)}, {"SUBD", Do(kSub16, kD)}, {"SWI", Do(kSwi)},
    {"TAB", Do(kTab)}, {"TAP", Do(kTap)}, {"TBA", Do(kTba)}, {"TEST", Do(kTest)},
    {"TIM", Do(kTim)}, {"TPA", Do(kTpa)}, {"TST", Do(kTst, kMemory)}, {"TSTA", Do(kTst, kA)},
    {"TSTB", Do(kTst, kB)}, {"TSX", Do(kTsx, kX)}, {"TSY", Do(kTsx, kY)}, {"TXS", Do(kTxs, kX)},
    {"TYS", Do(kTxs, kY)}, {"WAI", Do(kWai)}, {"XGDX", Do(kExchangeD, kX)},
    {"XGDY", Do(kExchangeD, kY)},
};

constexpr OperationRow k6805Rows[] = {
    {"ADC", Do(kAdc, kA)}, {"ADD", Do(kAdd, kA)}, {"AND", Do(kAnd, kA)},
    {"ASL", Do(kAsl, kMemory)}, {"ASLA", Do(kAsl, kA)}, {"ASLX", Do(kAsl, kX)},
    {"ASR", Do(kAsr, kMemory)}, {"ASRA", Do(kAsr, kA)}, {"ASRX", Do(kAsr, kX)},
    {"BCC", Branch(Cond::kCc)}, {"BCS", Branch(Cond::kCs)}, {"BEQ", Branch(Cond::kEq)},
    {"BHCC", Branch(Cond::kHcc)}, {"BHCS", Branch(Cond::kHcs)}, {"BHI", Branch(Cond::kHi)},
    {"BHS", Branch(Cond::kCc)}, {"BIH", Branch(Cond::kIh)}, {"BIL", Branch(Cond::kIl)},
    {"BIT", Do(kBit, kA)}, {"BLO", Branch(Cond::kCs)}, {"BLS", Branch(Cond::kLs)},
    {"BMC", Branch(Cond::kMc)}, {"BMI", Branch(Cond::kMi)}, {"BMS", Branch(Cond::kMs)},
    {"BNE", Branch(Cond::kNe)}, {"BPL", Branch(Cond::kPl)}, {"BRA", Branch(Cond::kAlways)},
    {"BRN", Branch(Cond::kNever)}, {"BSR", Do(kBsr)}, {"CLC", Do(kClc)}, {"CLI", Do(kCli)},
    {"CLR", Do(kClr, kMemory)}, {"CLRA", Do(kClr, kA)}, {"CLRX", Do(kClr, kX)},
    {"CMP", Do(kCmp, kA)}, {"COM", Do(kCom, kMemory)}, {"COMA", Do(kCom, kA)},
    {"COMX", Do(kCom, kX)}, {"CPX", Do(kCmp, kX)}, {"DAA", Do(kDaa)},
    {"DEC", Do(kDec, kMemory)}, {"DECA", Do(kDec, kA)}, {"DECX", Do(kDec, kX)},
    {"EOR", Do(kEor, kA)}, {"INC", Do(kInc, kMemory)}, {"INCA", Do(kInc, kA)},
    {"INCX", Do(kInc, kX)}, {"JMP", Do(kJmp)}, {"JSR", Do(kJsr)}, {"LDA", Do(kLoad, kA)},
    {"LDX", Do(kLoad, kX)}, {"LSL", Do(kAsl, kMemory)}, {"LSLA", Do(kAsl, kA)},
    {"LSLX", Do(kAsl, kX)}, {"LSR", Do(kLsr, kMemory)}, {"LSRA", Do(kLsr, kA)},
    {"LSRX", Do(kLsr, kX)}, {"MUL", Do(kMul)}, {"NEG", Do(kNeg, kMemory)},
    {"NEGA", Do(kNeg, kA)}, {"NEGX", Do(kNeg, kX)}, {"NOP", Do(kNop)}, {"ORA", Do(kOr, kA)},
    {"ROL", Do(kRol, kMemory)}, {"ROLA", Do(kRol, kA)}, {"ROLX", Do(kRol, kX)},
    {"ROR", Do(kRor, kMemory)}, {"RORA", Do(kRor, kA)}, {"RORX", Do(kRor, kX)},
    {"RSP", Do(kRsp)}, {"RTI", Do(kRti)}, {"RTS", Do(kRts)}, {"SBC", Do(kSbc, kA)},
    {"SEC", Do(kSec)}, {"SEI", Do(kSei)}, {"STA", Do(kStore, kA)}, {"STOP", Do(kStop)},
    {"STX", Do(kStore, kX)}, {"SUB", Do(kSub, kA)}, {"SWI", Do(kSwi)}, {"TAX", Do(kTax)},
    {"TST", Do(kTst, kMemory)}, {"TSTA", Do(kTst, kA)}, {"TSTX", Do(kTst, kX)},
    {"TXA", Do(kTxa)}, {"WAIT", Do(kWai)},
};
// clang-format on

// BSETn, BCLRn, BRSETn and BRCLRn: the bit is the mnemonic's last character.
bool BitInstruction(std::string_view mnemonic, Operation& operation) {
  if (mnemonic.size() < 5) return false;
  const char last = mnemonic.back();
  if (last < '0' || last > '7') return false;
  const std::string_view stem = mnemonic.substr(0, mnemonic.size() - 1);
  const int bit = last - '0';
  if (stem == "BSET")
    operation = Do(kBset, kNone, bit);
  else if (stem == "BCLR")
    operation = Do(kBclr, kNone, bit);
  else if (stem == "BRSET")
    operation = Do(kBrset, kNone, bit);
  else if (stem == "BRCLR")
    operation = Do(kBrclr, kNone, bit);
  else
    return false;
  return true;
}

template <std::size_t N>
Operation Find(const OperationRow (&rows)[N], std::string_view mnemonic) {
  for (const OperationRow& row : rows) {
    if (row.mnemonic == mnemonic) return row.operation;
  }
  return {};
}

}  // namespace

Operation OperationOf(Chip chip, std::string_view mnemonic) {
  if (chip != Chip::kHd6305) return Find(k6800Rows, mnemonic);
  Operation operation;
  if (BitInstruction(mnemonic, operation)) return operation;
  return Find(k6805Rows, mnemonic);
}

}  // namespace korva::sim
