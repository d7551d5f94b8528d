// The execution of one instruction: the opcode's entry gives the operation, the register, the
// addressing and the cycles; the operand is found by its addressing, and the operation works on
// it with the flags as the data sheets define them.
#include "simulator.h"

#include <cstdlib>
#include <utility>

#include "cycles.h"

namespace korva::sim {

struct Simulator::Entry {
  Handler handler = nullptr;
  Op op = Op::kIllegal;
  Reg reg = Reg::kNone;
  std::uint8_t extra = 0;
  Addressing addressing = Addressing::kInherent;
  bool mask = false;
  bool mask_first = false;
  bool branch = false;
  std::uint8_t cycles = 0;
};

// The addressings an operation can take on the 6800 family or the HD6305, as their opcode maps
// give them: a handler is made for each operation with each of these alone. (Building the
// tables stops the program if a map gives an operation an addressing missing here.)
constexpr bool Takes(bool k6805, Op op, Addressing addressing) {
  using enum Addressing;
  const bool memory =
      addressing == kDirect || addressing == kExtended || addressing == kIndexedX ||
      (k6805 ? addressing == kIndexedX0 || addressing == kIndexedX16 : addressing == kIndexedY);
  switch (op) {
    case Op::kBranch:
    case Op::kBsr: return addressing == kRelative;
    case Op::kAdd:
    case Op::kAdc:
    case Op::kSub:
    case Op::kSbc:
    case Op::kAnd:
    case Op::kBit:
    case Op::kCmp:
    case Op::kEor:
    case Op::kOr:
    case Op::kLoad: return memory || addressing == kImmediate8;
    case Op::kAdd16:
    case Op::kSub16:
    case Op::kCmp16:
    case Op::kLoad16: return !k6805 && (memory || addressing == kImmediate16);
    case Op::kStore16: return !k6805 && memory;
    case Op::kStore:
    case Op::kJmp:
    case Op::kJsr: return memory;
    case Op::kNeg:
    case Op::kCom:
    case Op::kLsr:
    case Op::kRor:
    case Op::kAsr:
    case Op::kAsl:
    case Op::kRol:
    case Op::kDec:
    case Op::kInc:
    case Op::kTst:
    case Op::kClr: return memory || addressing == kInherent;
    case Op::kBset:
    case Op::kBclr:
    case Op::kBrset:
    case Op::kBrclr:
      return addressing == kDirect ||
             (!k6805 && (addressing == kIndexedX || addressing == kIndexedY));
    case Op::kAim:
    case Op::kOim:
    case Op::kEim:
    case Op::kTim: return !k6805 && (addressing == kDirect || addressing == kIndexedX);
    default: return addressing == kInherent;
  }
}

inline constexpr int kAddressingCount = static_cast<int>(Addressing::kRelative) + 1;
using HandlerTable = std::array<Simulator::Handler, kAddressingCount * kOpCount>;

// Every opcode of each chip decoded once: its operation, addressing, cycles and handler.
struct Simulator::EntryTables {
  template <bool k6805, std::size_t kIndex>
  static constexpr Handler HandlerAt() {
    constexpr auto kMode = static_cast<Addressing>(kIndex / kOpCount);
    constexpr auto kOp = static_cast<Op>(kIndex % kOpCount);
    if constexpr (!Takes(k6805, kOp, kMode)) {
      return nullptr;
    } else if constexpr (k6805) {
      return &Handle6805<kMode, kOp>;
    } else {
      return &Handle6800<kMode, kOp>;
    }
  }

  // The handlers of every operation with each addressing it can take, by addressing and
  // operation.
  template <bool k6805, std::size_t... kIndices>
  static constexpr HandlerTable Handlers(std::index_sequence<kIndices...>) {
    return {HandlerAt<k6805, kIndices>()...};
  }

  EntryTables() {
    constexpr auto kIndices = std::make_index_sequence<kAddressingCount * kOpCount>();
    constexpr HandlerTable k6800 = Handlers<false>(kIndices);
    constexpr HandlerTable k6805 = Handlers<true>(kIndices);
    for (int c = 0; c < kChipCount; ++c) {
      const Chip chip = static_cast<Chip>(c);
      const auto& handlers = chip == Chip::kHd6305 ? k6805 : k6800;
      const OpcodeMap& map = OpcodeMapOf(chip);
      for (int page = 0; page < kPageCount; ++page) {
        for (int opcode = 0; opcode < 256; ++opcode) {
          auto& entry = tables[c][page * 256 + opcode];
          entry.handler = handlers[static_cast<int>(Op::kIllegal)];  // inherent
          const DecodedOpcode& decoded = map.pages[page][opcode];
          if (decoded.mnemonic.empty()) continue;
          const Operation operation = OperationOf(chip, decoded.mnemonic);
          entry.handler = handlers[static_cast<int>(decoded.addressing) * kOpCount +
                                   static_cast<int>(operation.op)];
          // Every opcode has its handler: Takes must allow each addressing the maps give.
          if (entry.handler == nullptr) std::abort();
          entry.op = operation.op;
          entry.reg = operation.reg;
          entry.extra = operation.extra;
          entry.addressing = decoded.addressing;
          entry.mask = decoded.mask;
          entry.mask_first = decoded.mask_first;
          entry.branch = decoded.branch;
          entry.cycles =
              static_cast<std::uint8_t>(CyclesOf(chip, page, static_cast<std::uint8_t>(opcode)));
        }
      }
      if (chip == Chip::kMc68hc11) {
        // A prefix opens its page: its entry on page 0 fetches the opcode that follows.
        tables[c][PrefixOfPage(1)].handler = &Prefixed<1>;
        tables[c][PrefixOfPage(2)].handler = &Prefixed<2>;
        tables[c][PrefixOfPage(3)].handler = &Prefixed<3>;
      }
    }
  }
  std::array<std::array<Simulator::Entry, kPageCount * 256>, kChipCount> tables;

  static const Entry* Of(Chip chip) {
    static const EntryTables kTables;
    return kTables.tables[static_cast<int>(chip)].data();
  }
};

namespace {

constexpr std::uint8_t Nz8(std::uint8_t value, std::uint8_t n_flag, std::uint8_t z_flag) {
  return static_cast<std::uint8_t>((value & 0x80 ? n_flag : 0) | (value == 0 ? z_flag : 0));
}

bool Condition6800(Cond cond, std::uint8_t ccr) {
  const bool c = ccr & kFlagC, v = ccr & kFlagV, z = ccr & kFlagZ, n = ccr & kFlagN;
  switch (cond) {
    case Cond::kAlways: return true;
    case Cond::kNever: return false;
    case Cond::kHi: return !c && !z;
    case Cond::kLs: return c || z;
    case Cond::kCc: return !c;
    case Cond::kCs: return c;
    case Cond::kNe: return !z;
    case Cond::kEq: return z;
    case Cond::kVc: return !v;
    case Cond::kVs: return v;
    case Cond::kPl: return !n;
    case Cond::kMi: return n;
    case Cond::kGe: return n == v;
    case Cond::kLt: return n != v;
    case Cond::kGt: return !z && n == v;
    case Cond::kLe: return z || n != v;
    default: return false;
  }
}

}  // namespace

std::string_view ChipName(Chip chip) {
  switch (chip) {
    case Chip::kMc68hc11: return "MC68HC11";
    case Chip::kHd6301: return "HD6301/HD6303";
    case Chip::kHd6305: break;
  }
  return "HD6305";
}

Simulator::Simulator(Chip chip)
    : chip_(chip),
      address_mask_(chip == Chip::kHd6305 ? 0x1FFF : 0xFFFF),
      entries_(EntryTables::Of(chip)),
      memory_storage_(std::make_unique<std::array<Cell, 0x10000>>()),
      memory_(memory_storage_->data()),
      on_chip_(chip) {
  memory_storage_->fill(Cell{0});
  on_chip_size_ = on_chip_.size();
  Reset();
}

std::uint8_t Simulator::ReadOnChip(std::uint16_t address) {
  return on_chip_.Read(static_cast<std::uint16_t>(address - on_chip_.base()), cycles);
}

std::uint8_t Simulator::Peek(std::uint16_t address) {
  address &= address_mask_;
  if (on_chip_.Holds(address)) return on_chip_.Peek(address - on_chip_.base(), cycles);
  return static_cast<std::uint8_t>(memory_[address]);
}

void Simulator::WriteAside(std::uint16_t address, std::uint8_t value) {
  if (recording_) writes_.push_back({address, value});
  if (written_ != nullptr) written_[address] = 1;
  if (on_chip_.Holds(address)) {
    on_chip_.Write(static_cast<std::uint16_t>(address - on_chip_.base()), value, cycles);
    // The MC68HC11's INIT register moves the block.
    on_chip_base_ = on_chip_.base();
    UpdateAside();
    return;
  }
  memory_[address] = Cell{value};
}

void Simulator::RecordWrites(bool on) {
  recording_ = on;
  writes_.clear();
  UpdateAside();
}

void Simulator::MarkWrites(std::uint8_t* written) {
  written_ = written;
  UpdateAside();
}

// A write goes the slow way when it is recorded or marked, or falls in the register block.
void Simulator::UpdateAside() {
  const bool all = recording_ || written_ != nullptr;
  aside_base_ = all ? 0 : on_chip_base_;
  aside_size_ = all ? 0x10000 : on_chip_size_;
}

std::uint16_t Simulator::Read16(std::uint16_t address) {
  const std::uint8_t high = Read(address);
  return static_cast<std::uint16_t>(high << 8 | Read(static_cast<std::uint16_t>(address + 1)));
}

void Simulator::Write16(std::uint16_t address, std::uint16_t value) {
  Write(address, static_cast<std::uint8_t>(value >> 8));
  Write(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value));
}

// The 6800 family pushes with a post-decrement; the HD6305's stack pointer keeps its top bits.
void Simulator::Push8(std::uint8_t value) {
  Write(regs.sp, value);
  if (chip_ == Chip::kHd6305) {
    regs.sp = static_cast<std::uint16_t>(0xC0 | ((regs.sp - 1) & 0x3F));
  } else {
    regs.sp = static_cast<std::uint16_t>(regs.sp - 1);
  }
}

std::uint8_t Simulator::Pull8() {
  if (chip_ == Chip::kHd6305) {
    regs.sp = static_cast<std::uint16_t>(0xC0 | ((regs.sp + 1) & 0x3F));
  } else {
    regs.sp = static_cast<std::uint16_t>(regs.sp + 1);
  }
  return Read(regs.sp);
}

void Simulator::Push16(std::uint16_t value) {
  Push8(static_cast<std::uint8_t>(value));
  Push8(static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t Simulator::Pull16() {
  const std::uint8_t high = Pull8();
  return static_cast<std::uint16_t>(high << 8 | Pull8());
}

Op Simulator::OperationAt(std::uint16_t address) {
  std::uint8_t opcode = Peek(address);
  const int page = PageOfPrefix(chip_, opcode);
  if (page != 0) opcode = Peek(static_cast<std::uint16_t>(address + 1));
  return entries_[page * 256 + opcode].op;
}

std::string_view Simulator::MnemonicAt(std::uint16_t address) {
  std::uint8_t opcode = Peek(address);
  const int page = PageOfPrefix(chip_, opcode);
  if (page != 0) opcode = Peek(static_cast<std::uint16_t>(address + 1));
  return OpcodeMapOf(chip_).pages[page][opcode].mnemonic;
}

std::uint16_t Simulator::Vector(std::uint16_t address) {
  return static_cast<std::uint16_t>(Read16(address & address_mask_) & address_mask_);
}

void Simulator::Reset() {
  on_chip_.Reset();
  on_chip_base_ = on_chip_.base();
  UpdateAside();
  waiting_ = sleeping_ = false;
  regs = Registers{};
  if (chip_ == Chip::kHd6305) {
    regs.sp = 0xFF;
    regs.ccr = 0xE0 | k05FlagI;
    regs.pc = Vector(0x1FFE);
  } else {
    regs.ccr = chip_ == Chip::kMc68hc11 ? kFlagS | kFlagX | kFlagI : 0xC0 | kFlagI;
    regs.pc = Vector(0xFFFE);
  }
}

bool Simulator::InterruptPending() const {
  const std::uint8_t mask = chip_ == Chip::kHd6305 ? k05FlagI : kFlagI;
  return on_chip_.RequestedVector() != 0 && !(regs.ccr & mask);
}

Step Simulator::Execute() { return ExecuteOne(); }

std::uint64_t Simulator::ExecuteBurst(const Burst& burst, Step& last) {
  // Held here: a byte written to memory could be any of them, as far as the compiler knows.
  const std::uint64_t count = burst.count, cycle_limit = burst.cycle_limit;
  const std::uint8_t* const stops = burst.stops;
  const bool stop_after_rts = burst.stop_after_rts;
  std::uint64_t steps = 0;
  Step step;
  bool tried = false;
  while (steps < count && cycles < cycle_limit && (stops == nullptr || stops[regs.pc] == 0)) {
    step = ExecuteOne();
    tried = true;
    if (step.kind == StepKind::kSwiReached) break;
    ++steps;
    if (step.kind == StepKind::kHalted || (stop_after_rts && step.op == Op::kRts)) break;
  }
  if (tried) last = step;
  return steps;
}

inline Step Simulator::ExecuteOne() {
  if (cycles >= on_chip_.next_event()) on_chip_.AdvanceTo(cycles);
  if (InterruptPending()) {
    const bool stacked = waiting_;
    waiting_ = sleeping_ = false;
    const std::uint16_t vector = on_chip_.RequestedVector();
    if (vector == (chip_ == Chip::kHd6305 ? 0x1FFA : chip_ == Chip::kHd6301 ? 0xFFF8 : 0xFFF2)) {
      on_chip_.IrqTaken();
    }
    return TakeInterrupt(vector, StepKind::kInterrupt,
                         stacked ? 3 : static_cast<std::uint32_t>(InterruptCycles(chip_)),
                         !stacked);
  }
  if (waiting_ || sleeping_) return Wait(wait_pc_, Op::kWai);
  const std::uint16_t pc = regs.pc;
  // The HD6301 traps an instruction fetched from its register area.
  if (chip_ == Chip::kHd6301 && pc < 0x0020) {
    return TakeInterrupt(0xFFEE, StepKind::kTrap, 12, true);
  }
  const Entry& e = entries_[Fetch()];
  return e.handler(*this, e, pc);
}

Step Simulator::TakeInterrupt(std::uint16_t vector, StepKind kind, std::uint32_t spent,
                              bool stack) {
  const std::uint16_t pc = regs.pc;
  if (stack) {
    Push16(regs.pc);
    if (chip_ == Chip::kHd6305) {
      Push8(static_cast<std::uint8_t>(regs.x));
      Push8(regs.a);
      Push8(regs.ccr);
    } else {
      if (chip_ == Chip::kMc68hc11) Push16(regs.y);
      Push16(regs.x);
      Push8(regs.a);
      Push8(regs.b);
      Push8(regs.ccr);
    }
  }
  regs.ccr |= chip_ == Chip::kHd6305 ? k05FlagI : kFlagI;
  regs.pc = Vector(vector);
  cycles += spent;
  return {kind, pc, spent, Op::kIllegal};
}

// Time passes until the next cycle at which an enabled interrupt can be requested; without one
// the CPU waits for ever.
Step Simulator::Wait(std::uint16_t pc, Op op) {
  const std::uint8_t mask = chip_ == Chip::kHd6305 ? k05FlagI : kFlagI;
  const std::uint64_t next = on_chip_.next_event();
  if ((regs.ccr & mask) || next == ~std::uint64_t{0}) return {StepKind::kHalted, pc, 0, op};
  const std::uint64_t before = cycles;
  if (next > cycles) cycles = next;
  on_chip_.AdvanceTo(cycles);
  return {StepKind::kWaiting, pc, static_cast<std::uint32_t>(cycles - before), op};
}

// The MC68HC11's prefixes 18, 1A and CD: the opcode that follows, on the prefix's page.
template <int kPage>
Step Simulator::Prefixed(Simulator& s, const Entry&, std::uint16_t pc) {
  const Entry& e = s.entries_[kPage * 256 + s.Fetch()];
  return e.handler(s, e, pc);
}

template <Addressing kMode, Op kOp>
Step Simulator::Handle6800(Simulator& s, const Entry& e, std::uint16_t pc) {
  return s.Execute6800Op<kMode, kOp>(e, pc);
}

template <Addressing kMode, Op kOp>
Step Simulator::Handle6805(Simulator& s, const Entry& e, std::uint16_t pc) {
  return s.Execute6805Op<kMode, kOp>(e, pc);
}

// One instruction of the MC68HC11 or the HD6301 whose opcode (and prefix) is fetched: its
// operand found by its addressing, then the operation, known here at compile time.
template <Addressing kMode, Op kOp>
Step Simulator::Execute6800Op(const Entry& e, std::uint16_t pc) {
  const bool hc11 = chip_ == Chip::kMc68hc11;
  if constexpr (kOp == Op::kIllegal || kOp == Op::kTest) {
    // The MC68HC11 stacks the address of the illegal opcode; the HD6301 that of the byte after
    // it.
    if (hc11) regs.pc = pc;
    return TakeInterrupt(hc11 ? 0xFFF8 : 0xFFEE, StepKind::kTrap,
                         static_cast<std::uint32_t>(InterruptCycles(chip_)), true);
  }

  std::uint8_t mask = 0;
  if (e.mask_first) mask = Fetch();
  std::uint16_t ea = 0;
  switch (kMode) {
    case Addressing::kInherent: break;
    case Addressing::kImmediate8:
      ea = regs.pc;
      regs.pc = static_cast<std::uint16_t>(regs.pc + 1);
      break;
    case Addressing::kImmediate16:
      ea = regs.pc;
      regs.pc = static_cast<std::uint16_t>(regs.pc + 2);
      break;
    case Addressing::kDirect: ea = Fetch(); break;
    case Addressing::kExtended: ea = Fetch16(); break;
    case Addressing::kIndexedX: ea = static_cast<std::uint16_t>(regs.x + Fetch()); break;
    case Addressing::kIndexedY: ea = static_cast<std::uint16_t>(regs.y + Fetch()); break;
    case Addressing::kIndexedX0: ea = regs.x; break;
    case Addressing::kIndexedX16: ea = static_cast<std::uint16_t>(Fetch16() + regs.x); break;
    case Addressing::kRelative: {
      const auto offset = static_cast<std::int8_t>(Fetch());
      ea = static_cast<std::uint16_t>(regs.pc + offset);
      break;
    }
  }
  if (e.mask && !e.mask_first) mask = Fetch();
  std::uint16_t target = 0;
  if (e.branch) {
    const auto offset = static_cast<std::int8_t>(Fetch());
    target = static_cast<std::uint16_t>(regs.pc + offset);
  }

  std::uint8_t& ccr = regs.ccr;
  auto reg8 = [&](Reg reg) -> std::uint8_t& { return reg == Reg::kA ? regs.a : regs.b; };
  auto get16 = [&](Reg reg) -> std::uint16_t {
    switch (reg) {
      case Reg::kD: return regs.d();
      case Reg::kX: return regs.x;
      case Reg::kY: return regs.y;
      default: return regs.sp;
    }
  };
  auto set16 = [&](Reg reg, std::uint16_t value) {
    switch (reg) {
      case Reg::kD: regs.set_d(value); break;
      case Reg::kX: regs.x = value; break;
      case Reg::kY: regs.y = value; break;
      default: regs.sp = value; break;
    }
  };
  auto flags = [&](std::uint8_t clear, std::uint8_t set) {
    ccr = static_cast<std::uint8_t>((ccr & ~clear) | set);
  };
  auto nz8 = [](std::uint8_t value) { return Nz8(value, kFlagN, kFlagZ); };
  auto nz16 = [](std::uint16_t value) {
    return static_cast<std::uint8_t>((value & 0x8000 ? kFlagN : 0) | (value == 0 ? kFlagZ : 0));
  };
  auto add8 = [&](std::uint8_t a, std::uint8_t b, int carry) {
    const unsigned r = a + b + carry;
    const auto r8 = static_cast<std::uint8_t>(r);
    flags(kFlagH | kFlagN | kFlagZ | kFlagV | kFlagC,
          static_cast<std::uint8_t>(((a ^ b ^ r) & 0x10 ? kFlagH : 0) | nz8(r8) |
                                    ((a ^ r) & (b ^ r) & 0x80 ? kFlagV : 0) |
                                    (r & 0x100 ? kFlagC : 0)));
    return r8;
  };
  auto sub8 = [&](std::uint8_t a, std::uint8_t b, int borrow) {
    const unsigned r = a - b - borrow;
    const auto r8 = static_cast<std::uint8_t>(r);
    flags(kFlagN | kFlagZ | kFlagV | kFlagC,
          static_cast<std::uint8_t>(nz8(r8) | ((a ^ b) & (a ^ r) & 0x80 ? kFlagV : 0) |
                                    (r & 0x100 ? kFlagC : 0)));
    return r8;
  };
  auto sub16 = [&](std::uint16_t a, std::uint16_t b) {
    const std::uint32_t r = static_cast<std::uint32_t>(a) - b;
    const auto r16 = static_cast<std::uint16_t>(r);
    flags(kFlagN | kFlagZ | kFlagV | kFlagC,
          static_cast<std::uint8_t>(nz16(r16) | ((a ^ b) & (a ^ r) & 0x8000 ? kFlagV : 0) |
                                    (r & 0x10000 ? kFlagC : 0)));
    return r16;
  };
  auto logic = [&](std::uint8_t r) { flags(kFlagN | kFlagZ | kFlagV, nz8(r)); };
  // The new condition codes of TAP and RTI: the MC68HC11's X bit can be cleared but not set;
  // the HD6301's top two bits read as 1.
  auto set_ccr = [&](std::uint8_t value) {
    if (hc11) {
      ccr = static_cast<std::uint8_t>((value & ~kFlagX) | (value & ccr & kFlagX));
    } else {
      ccr = static_cast<std::uint8_t>(value | 0xC0);
    }
  };
  // A read-modify-write of a byte, with its flags.
  auto modify = [&](Op op, std::uint8_t m) -> std::uint8_t {
    std::uint8_t r = m;
    const bool c = ccr & kFlagC;
    auto shifted = [&](std::uint8_t value, bool carry) {
      const bool n = value & 0x80;
      flags(
          kFlagN | kFlagZ | kFlagV | kFlagC,
          static_cast<std::uint8_t>(nz8(value) | (n != carry ? kFlagV : 0) | (carry ? kFlagC : 0)));
      return value;
    };
    switch (op) {
      case Op::kNeg:
        r = static_cast<std::uint8_t>(-m);
        flags(kFlagN | kFlagZ | kFlagV | kFlagC,
              static_cast<std::uint8_t>(nz8(r) | (r == 0x80 ? kFlagV : 0) | (r != 0 ? kFlagC : 0)));
        break;
      case Op::kCom:
        r = static_cast<std::uint8_t>(~m);
        flags(kFlagN | kFlagZ | kFlagV | kFlagC, static_cast<std::uint8_t>(nz8(r) | kFlagC));
        break;
      case Op::kLsr: r = shifted(static_cast<std::uint8_t>(m >> 1), m & 1); break;
      case Op::kRor: r = shifted(static_cast<std::uint8_t>(m >> 1 | (c ? 0x80 : 0)), m & 1); break;
      case Op::kAsr: r = shifted(static_cast<std::uint8_t>(m >> 1 | (m & 0x80)), m & 1); break;
      case Op::kAsl: r = shifted(static_cast<std::uint8_t>(m << 1), m & 0x80); break;
      case Op::kRol: r = shifted(static_cast<std::uint8_t>(m << 1 | (c ? 1 : 0)), m & 0x80); break;
      case Op::kDec:
        r = static_cast<std::uint8_t>(m - 1);
        flags(kFlagN | kFlagZ | kFlagV,
              static_cast<std::uint8_t>(nz8(r) | (m == 0x80 ? kFlagV : 0)));
        break;
      case Op::kInc:
        r = static_cast<std::uint8_t>(m + 1);
        flags(kFlagN | kFlagZ | kFlagV,
              static_cast<std::uint8_t>(nz8(r) | (m == 0x7F ? kFlagV : 0)));
        break;
      case Op::kTst: flags(kFlagN | kFlagZ | kFlagV | kFlagC, nz8(m)); break;
      case Op::kClr:
        r = 0;
        flags(kFlagN | kFlagZ | kFlagV | kFlagC, kFlagZ);
        break;
      default: break;
    }
    return r;
  };

  switch (kOp) {
    case Op::kAdd: reg8(e.reg) = add8(reg8(e.reg), Read(ea), 0); break;
    case Op::kAdc: reg8(e.reg) = add8(reg8(e.reg), Read(ea), ccr & kFlagC ? 1 : 0); break;
    case Op::kSub: reg8(e.reg) = sub8(reg8(e.reg), Read(ea), 0); break;
    case Op::kSbc: reg8(e.reg) = sub8(reg8(e.reg), Read(ea), ccr & kFlagC ? 1 : 0); break;
    case Op::kCmp: sub8(reg8(e.reg), Read(ea), 0); break;
    case Op::kAnd: logic(reg8(e.reg) &= Read(ea)); break;
    case Op::kBit: logic(static_cast<std::uint8_t>(reg8(e.reg) & Read(ea))); break;
    case Op::kEor: logic(reg8(e.reg) ^= Read(ea)); break;
    case Op::kOr: logic(reg8(e.reg) |= Read(ea)); break;
    case Op::kLoad: logic(reg8(e.reg) = Read(ea)); break;
    case Op::kStore:
      Write(ea, reg8(e.reg));
      logic(reg8(e.reg));
      break;
    case Op::kAdd16: {
      const std::uint16_t a = regs.d(), b = Read16(ea);
      const std::uint32_t r = static_cast<std::uint32_t>(a) + b;
      regs.set_d(static_cast<std::uint16_t>(r));
      flags(kFlagN | kFlagZ | kFlagV | kFlagC,
            static_cast<std::uint8_t>(nz16(static_cast<std::uint16_t>(r)) |
                                      ((a ^ r) & (b ^ r) & 0x8000 ? kFlagV : 0) |
                                      (r & 0x10000 ? kFlagC : 0)));
      break;
    }
    case Op::kSub16: regs.set_d(sub16(regs.d(), Read16(ea))); break;
    case Op::kCmp16: sub16(get16(e.reg), Read16(ea)); break;
    case Op::kLoad16: {
      const std::uint16_t value = Read16(ea);
      set16(e.reg, value);
      flags(kFlagN | kFlagZ | kFlagV, nz16(value));
      break;
    }
    case Op::kStore16: {
      const std::uint16_t value = get16(e.reg);
      Write16(ea, value);
      flags(kFlagN | kFlagZ | kFlagV, nz16(value));
      break;
    }
    case Op::kNeg:
    case Op::kCom:
    case Op::kLsr:
    case Op::kRor:
    case Op::kAsr:
    case Op::kAsl:
    case Op::kRol:
    case Op::kDec:
    case Op::kInc:
    case Op::kClr:
      if (e.reg == Reg::kMemory) {
        const std::uint8_t m = kOp == Op::kClr ? 0 : Read(ea);
        Write(ea, modify(kOp, m));
      } else {
        reg8(e.reg) = modify(kOp, reg8(e.reg));
      }
      break;
    case Op::kTst: modify(kOp, e.reg == Reg::kMemory ? Read(ea) : reg8(e.reg)); break;
    case Op::kBranch:
      if (Condition6800(static_cast<Cond>(e.extra), ccr)) regs.pc = ea;
      break;
    case Op::kBsr:
      Push16(regs.pc);
      regs.pc = ea;
      break;
    case Op::kJmp: regs.pc = ea; break;
    case Op::kJsr:
      Push16(regs.pc);
      regs.pc = ea;
      break;
    case Op::kRts: regs.pc = Pull16(); break;
    case Op::kRti: {
      set_ccr(Pull8());
      regs.b = Pull8();
      regs.a = Pull8();
      regs.x = Pull16();
      if (hc11) regs.y = Pull16();
      regs.pc = Pull16();
      break;
    }
    case Op::kSwi:
      if (stop_before_swi_) {
        regs.pc = pc;
        return {StepKind::kSwiReached, pc, 0, kOp};
      }
      cycles += e.cycles;
      TakeInterrupt(hc11 ? 0xFFF6 : 0xFFFA, StepKind::kInstruction, 0, true);
      return {StepKind::kInstruction, pc, e.cycles, kOp};
    case Op::kWai:
      Push16(regs.pc);
      if (hc11) Push16(regs.y);
      Push16(regs.x);
      Push8(regs.a);
      Push8(regs.b);
      Push8(regs.ccr);
      waiting_ = true;
      wait_pc_ = pc;
      break;
    case Op::kSleep:
      sleeping_ = true;
      wait_pc_ = pc;
      break;
    case Op::kStop:
      // With the S bit set, STOP is a NOP.
      if (!(ccr & kFlagS)) {
        cycles += e.cycles;
        return {StepKind::kHalted, pc, e.cycles, kOp};
      }
      break;
    case Op::kBset: {
      const std::uint8_t r = static_cast<std::uint8_t>(Read(ea) | mask);
      Write(ea, r);
      logic(r);
      break;
    }
    case Op::kBclr: {
      const std::uint8_t r = static_cast<std::uint8_t>(Read(ea) & ~mask);
      Write(ea, r);
      logic(r);
      break;
    }
    case Op::kBrset:
      if ((static_cast<std::uint8_t>(~Read(ea)) & mask) == 0) regs.pc = target;
      break;
    case Op::kBrclr:
      if ((Read(ea) & mask) == 0) regs.pc = target;
      break;
    case Op::kAim: {
      const std::uint8_t r = static_cast<std::uint8_t>(Read(ea) & mask);
      Write(ea, r);
      logic(r);
      break;
    }
    case Op::kOim: {
      const std::uint8_t r = static_cast<std::uint8_t>(Read(ea) | mask);
      Write(ea, r);
      logic(r);
      break;
    }
    case Op::kEim: {
      const std::uint8_t r = static_cast<std::uint8_t>(Read(ea) ^ mask);
      Write(ea, r);
      logic(r);
      break;
    }
    case Op::kTim: logic(static_cast<std::uint8_t>(Read(ea) & mask)); break;
    case Op::kAba: regs.a = add8(regs.a, regs.b, 0); break;
    case Op::kAbx: regs.x = static_cast<std::uint16_t>(regs.x + regs.b); break;
    case Op::kAby: regs.y = static_cast<std::uint16_t>(regs.y + regs.b); break;
    case Op::kAsld: {
      const std::uint16_t d = regs.d();
      const auto r = static_cast<std::uint16_t>(d << 1);
      const bool c = d & 0x8000, n = r & 0x8000;
      regs.set_d(r);
      flags(kFlagN | kFlagZ | kFlagV | kFlagC,
            static_cast<std::uint8_t>(nz16(r) | (n != c ? kFlagV : 0) | (c ? kFlagC : 0)));
      break;
    }
    case Op::kLsrd: {
      const std::uint16_t d = regs.d();
      const auto r = static_cast<std::uint16_t>(d >> 1);
      const bool c = d & 1;
      regs.set_d(r);
      flags(kFlagN | kFlagZ | kFlagV | kFlagC,
            static_cast<std::uint8_t>(nz16(r) | (c ? kFlagV | kFlagC : 0)));
      break;
    }
    case Op::kCba: sub8(regs.a, regs.b, 0); break;
    case Op::kSba: regs.a = sub8(regs.a, regs.b, 0); break;
    case Op::kDaa: {
      const std::uint8_t a = regs.a;
      const int low = a & 0x0F, high = a & 0xF0;
      int correction = 0;
      if (low > 9 || (ccr & kFlagH)) correction |= 0x06;
      if ((high > 0x80 && low > 9) || high > 0x90 || (ccr & kFlagC)) correction |= 0x60;
      const unsigned r = a + correction;
      regs.a = static_cast<std::uint8_t>(r);
      flags(kFlagN | kFlagZ | kFlagV,
            static_cast<std::uint8_t>(nz8(regs.a) | (r & 0x100 ? kFlagC : 0)));
      break;
    }
    case Op::kMul:
      regs.set_d(static_cast<std::uint16_t>(regs.a * regs.b));
      flags(kFlagC, regs.b & 0x80 ? kFlagC : 0);
      break;
    case Op::kIdiv: {
      const std::uint16_t d = regs.d(), x = regs.x;
      if (x == 0) {
        regs.x = 0xFFFF;
        flags(kFlagZ | kFlagV | kFlagC, kFlagC);
      } else {
        regs.x = static_cast<std::uint16_t>(d / x);
        regs.set_d(static_cast<std::uint16_t>(d % x));
        flags(kFlagZ | kFlagV | kFlagC, regs.x == 0 ? kFlagZ : 0);
      }
      break;
    }
    case Op::kFdiv: {
      const std::uint16_t d = regs.d(), x = regs.x;
      if (x == 0) {
        regs.x = 0xFFFF;
        flags(kFlagZ | kFlagV | kFlagC, kFlagC);
      } else if (x <= d) {
        // The quotient does not fit: the data sheet leaves D undefined; it reads FFFF.
        regs.x = 0xFFFF;
        regs.set_d(0xFFFF);
        flags(kFlagZ | kFlagV | kFlagC, kFlagV);
      } else {
        const std::uint32_t numerator = static_cast<std::uint32_t>(d) << 16;
        regs.x = static_cast<std::uint16_t>(numerator / x);
        regs.set_d(static_cast<std::uint16_t>(numerator % x));
        flags(kFlagZ | kFlagV | kFlagC, regs.x == 0 ? kFlagZ : 0);
      }
      break;
    }
    case Op::kClc: flags(kFlagC, 0); break;
    case Op::kCli: flags(kFlagI, 0); break;
    case Op::kClv: flags(kFlagV, 0); break;
    case Op::kSec: flags(0, kFlagC); break;
    case Op::kSei: flags(0, kFlagI); break;
    case Op::kSev: flags(0, kFlagV); break;
    case Op::kNop: break;
    case Op::kPush:
      if (e.reg == Reg::kA || e.reg == Reg::kB)
        Push8(reg8(e.reg));
      else
        Push16(get16(e.reg));
      break;
    case Op::kPull:
      if (e.reg == Reg::kA || e.reg == Reg::kB)
        reg8(e.reg) = Pull8();
      else
        set16(e.reg, Pull16());
      break;
    case Op::kIncrement16:
    case Op::kDecrement16: {
      const auto r = static_cast<std::uint16_t>(get16(e.reg) + (kOp == Op::kIncrement16 ? 1 : -1));
      set16(e.reg, r);
      // INX, DEX, INY and DEY set Z; INS and DES no flag.
      if (e.reg != Reg::kS) flags(kFlagZ, r == 0 ? kFlagZ : 0);
      break;
    }
    case Op::kTab: logic(regs.b = regs.a); break;
    case Op::kTba: logic(regs.a = regs.b); break;
    case Op::kTap: set_ccr(regs.a); break;
    case Op::kTpa: regs.a = ccr; break;
    case Op::kTsx: set16(e.reg, static_cast<std::uint16_t>(regs.sp + 1)); break;
    case Op::kTxs: regs.sp = static_cast<std::uint16_t>(get16(e.reg) - 1); break;
    case Op::kExchangeD: {
      const std::uint16_t d = regs.d();
      regs.set_d(get16(e.reg));
      set16(e.reg, d);
      break;
    }
    default: break;
  }
  cycles += e.cycles;
  return {StepKind::kInstruction, pc, e.cycles, kOp};
}

template <Addressing kMode, Op kOp>
Step Simulator::Execute6805Op(const Entry& e, std::uint16_t pc) {
  if constexpr (kOp == Op::kIllegal) {
    regs.pc = pc;
    return {StepKind::kHalted, pc, 0, kOp};
  }
  std::uint16_t ea = 0;
  switch (kMode) {
    case Addressing::kImmediate8:
      ea = regs.pc;
      regs.pc = static_cast<std::uint16_t>((regs.pc + 1) & address_mask_);
      break;
    case Addressing::kDirect: ea = Fetch(); break;
    case Addressing::kExtended: ea = Fetch16(); break;
    case Addressing::kIndexedX: ea = static_cast<std::uint16_t>(regs.x + Fetch()); break;
    case Addressing::kIndexedX0: ea = regs.x; break;
    case Addressing::kIndexedX16: ea = static_cast<std::uint16_t>(Fetch16() + regs.x); break;
    case Addressing::kRelative: {
      const auto offset = static_cast<std::int8_t>(Fetch());
      ea = static_cast<std::uint16_t>((regs.pc + offset) & address_mask_);
      break;
    }
    default: break;
  }
  ea &= address_mask_;
  std::uint16_t target = 0;
  if (e.branch) {
    const auto offset = static_cast<std::int8_t>(Fetch());
    target = static_cast<std::uint16_t>((regs.pc + offset) & address_mask_);
  }

  std::uint8_t& ccr = regs.ccr;
  auto x8 = [&]() -> std::uint8_t { return static_cast<std::uint8_t>(regs.x); };
  auto reg8 = [&](Reg reg) -> std::uint8_t { return reg == Reg::kX ? x8() : regs.a; };
  auto set8 = [&](Reg reg, std::uint8_t value) {
    if (reg == Reg::kX)
      regs.x = value;
    else
      regs.a = value;
  };
  auto flags = [&](std::uint8_t clear, std::uint8_t set) {
    ccr = static_cast<std::uint8_t>((ccr & ~clear) | set | 0xE0);
  };
  auto nz = [](std::uint8_t value) { return Nz8(value, k05FlagN, k05FlagZ); };
  auto add8 = [&](std::uint8_t a, std::uint8_t b, int carry) {
    const unsigned r = a + b + carry;
    const auto r8 = static_cast<std::uint8_t>(r);
    flags(k05FlagH | k05FlagN | k05FlagZ | k05FlagC,
          static_cast<std::uint8_t>(((a ^ b ^ r) & 0x10 ? k05FlagH : 0) | nz(r8) |
                                    (r & 0x100 ? k05FlagC : 0)));
    return r8;
  };
  auto sub8 = [&](std::uint8_t a, std::uint8_t b, int borrow) {
    const unsigned r = a - b - borrow;
    const auto r8 = static_cast<std::uint8_t>(r);
    flags(k05FlagN | k05FlagZ | k05FlagC,
          static_cast<std::uint8_t>(nz(r8) | (r & 0x100 ? k05FlagC : 0)));
    return r8;
  };
  auto logic = [&](std::uint8_t r) { flags(k05FlagN | k05FlagZ, nz(r)); };
  auto modify = [&](Op op, std::uint8_t m) -> std::uint8_t {
    const bool c = ccr & k05FlagC;
    auto shifted = [&](std::uint8_t value, bool carry) {
      flags(k05FlagN | k05FlagZ | k05FlagC,
            static_cast<std::uint8_t>(nz(value) | (carry ? k05FlagC : 0)));
      return value;
    };
    switch (op) {
      case Op::kNeg: {
        const auto r = static_cast<std::uint8_t>(-m);
        flags(k05FlagN | k05FlagZ | k05FlagC,
              static_cast<std::uint8_t>(nz(r) | (r != 0 ? k05FlagC : 0)));
        return r;
      }
      case Op::kCom: {
        const auto r = static_cast<std::uint8_t>(~m);
        flags(k05FlagN | k05FlagZ | k05FlagC, static_cast<std::uint8_t>(nz(r) | k05FlagC));
        return r;
      }
      case Op::kLsr: return shifted(static_cast<std::uint8_t>(m >> 1), m & 1);
      case Op::kRor: return shifted(static_cast<std::uint8_t>(m >> 1 | (c ? 0x80 : 0)), m & 1);
      case Op::kAsr: return shifted(static_cast<std::uint8_t>(m >> 1 | (m & 0x80)), m & 1);
      case Op::kAsl: return shifted(static_cast<std::uint8_t>(m << 1), m & 0x80);
      case Op::kRol: return shifted(static_cast<std::uint8_t>(m << 1 | (c ? 1 : 0)), m & 0x80);
      case Op::kDec:
        logic(static_cast<std::uint8_t>(m - 1));
        return static_cast<std::uint8_t>(m - 1);
      case Op::kInc:
        logic(static_cast<std::uint8_t>(m + 1));
        return static_cast<std::uint8_t>(m + 1);
      case Op::kTst: logic(m); return m;
      case Op::kClr: flags(k05FlagN | k05FlagZ, k05FlagZ); return 0;
      default: return m;
    }
  };

  switch (kOp) {
    case Op::kAdd: set8(e.reg, add8(reg8(e.reg), Read(ea), 0)); break;
    case Op::kAdc: set8(e.reg, add8(reg8(e.reg), Read(ea), ccr & k05FlagC ? 1 : 0)); break;
    case Op::kSub: set8(e.reg, sub8(reg8(e.reg), Read(ea), 0)); break;
    case Op::kSbc: set8(e.reg, sub8(reg8(e.reg), Read(ea), ccr & k05FlagC ? 1 : 0)); break;
    case Op::kCmp: sub8(reg8(e.reg), Read(ea), 0); break;
    case Op::kAnd:
      set8(e.reg, static_cast<std::uint8_t>(reg8(e.reg) & Read(ea)));
      logic(reg8(e.reg));
      break;
    case Op::kBit: logic(static_cast<std::uint8_t>(reg8(e.reg) & Read(ea))); break;
    case Op::kEor:
      set8(e.reg, static_cast<std::uint8_t>(reg8(e.reg) ^ Read(ea)));
      logic(reg8(e.reg));
      break;
    case Op::kOr:
      set8(e.reg, static_cast<std::uint8_t>(reg8(e.reg) | Read(ea)));
      logic(reg8(e.reg));
      break;
    case Op::kLoad:
      set8(e.reg, Read(ea));
      logic(reg8(e.reg));
      break;
    case Op::kStore:
      Write(ea, reg8(e.reg));
      logic(reg8(e.reg));
      break;
    case Op::kNeg:
    case Op::kCom:
    case Op::kLsr:
    case Op::kRor:
    case Op::kAsr:
    case Op::kAsl:
    case Op::kRol:
    case Op::kDec:
    case Op::kInc:
    case Op::kClr:
      if (e.reg == Reg::kMemory)
        Write(ea, modify(kOp, kOp == Op::kClr ? 0 : Read(ea)));
      else
        set8(e.reg, modify(kOp, reg8(e.reg)));
      break;
    case Op::kTst: modify(kOp, e.reg == Reg::kMemory ? Read(ea) : reg8(e.reg)); break;
    case Op::kBranch: {
      const bool c = ccr & k05FlagC, z = ccr & k05FlagZ, n = ccr & k05FlagN, h = ccr & k05FlagH,
                 i = ccr & k05FlagI;
      bool taken = false;
      switch (static_cast<Cond>(e.extra)) {
        case Cond::kAlways: taken = true; break;
        case Cond::kHi: taken = !c && !z; break;
        case Cond::kLs: taken = c || z; break;
        case Cond::kCc: taken = !c; break;
        case Cond::kCs: taken = c; break;
        case Cond::kNe: taken = !z; break;
        case Cond::kEq: taken = z; break;
        case Cond::kHcc: taken = !h; break;
        case Cond::kHcs: taken = h; break;
        case Cond::kPl: taken = !n; break;
        case Cond::kMi: taken = n; break;
        case Cond::kMc: taken = !i; break;
        case Cond::kMs: taken = i; break;
        case Cond::kIl: taken = on_chip_.irq_line_low(); break;
        case Cond::kIh: taken = !on_chip_.irq_line_low(); break;
        default: break;
      }
      if (taken) regs.pc = ea;
      break;
    }
    case Op::kBsr:
    case Op::kJsr:
      Push16(regs.pc);
      regs.pc = ea;
      break;
    case Op::kJmp: regs.pc = ea; break;
    case Op::kRts: regs.pc = static_cast<std::uint16_t>(Pull16() & address_mask_); break;
    case Op::kRti:
      ccr = static_cast<std::uint8_t>(Pull8() | 0xE0);
      regs.a = Pull8();
      regs.x = Pull8();
      regs.pc = static_cast<std::uint16_t>(Pull16() & address_mask_);
      break;
    case Op::kSwi:
      if (stop_before_swi_) {
        regs.pc = pc;
        return {StepKind::kSwiReached, pc, 0, kOp};
      }
      cycles += e.cycles;
      TakeInterrupt(0x1FFC, StepKind::kInstruction, 0, true);
      return {StepKind::kInstruction, pc, e.cycles, kOp};
    case Op::kWai:  // WAIT: the mask cleared, the CPU asleep until an interrupt
      flags(k05FlagI, 0);
      sleeping_ = true;
      wait_pc_ = pc;
      break;
    case Op::kStop:
      flags(k05FlagI, 0);
      cycles += e.cycles;
      return {StepKind::kHalted, pc, e.cycles, kOp};
    case Op::kBset: Write(ea, static_cast<std::uint8_t>(Read(ea) | (1 << e.extra))); break;
    case Op::kBclr: Write(ea, static_cast<std::uint8_t>(Read(ea) & ~(1 << e.extra))); break;
    case Op::kBrset:
    case Op::kBrclr: {
      const bool bit = (Read(ea) >> e.extra) & 1;
      flags(k05FlagC, bit ? k05FlagC : 0);
      if (bit == (kOp == Op::kBrset)) regs.pc = target;
      break;
    }
    case Op::kDaa: {
      const std::uint8_t a = regs.a;
      const int low = a & 0x0F, high = a & 0xF0;
      int correction = 0;
      if (low > 9 || (ccr & k05FlagH)) correction |= 0x06;
      if ((high > 0x80 && low > 9) || high > 0x90 || (ccr & k05FlagC)) correction |= 0x60;
      const unsigned r = a + correction;
      regs.a = static_cast<std::uint8_t>(r);
      flags(k05FlagN | k05FlagZ,
            static_cast<std::uint8_t>(nz(regs.a) | (r & 0x100 ? k05FlagC : 0)));
      break;
    }
    case Op::kMul: {
      const unsigned r = regs.a * x8();
      regs.a = static_cast<std::uint8_t>(r);
      regs.x = static_cast<std::uint8_t>(r >> 8);
      flags(k05FlagH | k05FlagC, 0);
      break;
    }
    case Op::kClc: flags(k05FlagC, 0); break;
    case Op::kCli: flags(k05FlagI, 0); break;
    case Op::kSec: flags(0, k05FlagC); break;
    case Op::kSei: flags(0, k05FlagI); break;
    case Op::kNop: break;
    case Op::kRsp: regs.sp = 0xFF; break;
    case Op::kTax: regs.x = regs.a; break;
    case Op::kTxa: regs.a = x8(); break;
    default: break;
  }
  cycles += e.cycles;
  return {StepKind::kInstruction, pc, e.cycles, kOp};
}

}  // namespace korva::sim
