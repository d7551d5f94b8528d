// What each mnemonic does, for the simulator: an operation, the register it works on and, for
// branches and the HD6305's bit instructions, a condition or a bit number.
#pragma once

#include <cstdint>
#include <string_view>

#include "decode.h"

namespace korva::sim {

enum class Op : std::uint8_t {
  kIllegal,
  // A register and an operand.
  kAdd,
  kAdc,
  kSub,
  kSbc,
  kAnd,
  kBit,
  kCmp,
  kEor,
  kOr,
  kLoad,
  kStore,
  kAdd16,
  kSub16,
  kCmp16,
  kLoad16,
  kStore16,
  // Read-modify-write, of memory or a register.
  kNeg,
  kCom,
  kLsr,
  kRor,
  kAsr,
  kAsl,
  kRol,
  kDec,
  kInc,
  kTst,
  kClr,
  // Flow.
  kBranch,
  kBsr,
  kJmp,
  kJsr,
  kRts,
  kRti,
  kSwi,
  kWai,
  kSleep,
  kStop,
  kTest,
  // Bits in memory.
  kBset,
  kBclr,
  kBrset,
  kBrclr,
  kAim,
  kOim,
  kEim,
  kTim,
  // Inherent.
  kAba,
  kAbx,
  kAby,
  kAsld,
  kLsrd,
  kCba,
  kSba,
  kDaa,
  kMul,
  kIdiv,
  kFdiv,
  kClc,
  kCli,
  kClv,
  kSec,
  kSei,
  kSev,
  kNop,
  kPush,
  kPull,
  kIncrement16,
  kDecrement16,
  kTab,
  kTba,
  kTap,
  kTpa,
  kTsx,
  kTxs,
  kExchangeD,
  kRsp,
  kTax,
  kTxa,
};

inline constexpr int kOpCount = static_cast<int>(Op::kTxa) + 1;

enum class Reg : std::uint8_t { kNone, kA, kB, kD, kX, kY, kS, kMemory };

// Branch conditions; the last six are the HD6305's.
enum class Cond : std::uint8_t {
  kAlways,
  kNever,
  kHi,
  kLs,
  kCc,
  kCs,
  kNe,
  kEq,
  kVc,
  kVs,
  kPl,
  kMi,
  kGe,
  kLt,
  kGt,
  kLe,
  kHcc,
  kHcs,
  kMc,
  kMs,
  kIl,
  kIh,
};

struct Operation {
  Op op = Op::kIllegal;
  Reg reg = Reg::kNone;
  std::uint8_t extra = 0;  // a Cond for branches; the bit of an HD6305 bit instruction
};

// The operation of a mnemonic of a chip; kIllegal for one the simulator does not know.
Operation OperationOf(Chip chip, std::string_view mnemonic);

}  // namespace korva::sim
