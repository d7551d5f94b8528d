// An instruction-level simulator of the MC68HC11, the HD6301/HD6303 and the HD6305: registers,
// flags and the cycle count of every instruction, the stack and interrupts, the on-chip parts,
// and 64 KB of memory (8 KB on the HD6305) around them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "decode.h"
#include "on_chip.h"
#include "operations.h"

namespace korva::sim {

// Condition code bits of the 6800 family (the MC68HC11 and the HD6301).
inline constexpr std::uint8_t kFlagC = 0x01, kFlagV = 0x02, kFlagZ = 0x04, kFlagN = 0x08,
                              kFlagI = 0x10, kFlagH = 0x20, kFlagX = 0x40, kFlagS = 0x80;
// The HD6305's: H I N Z C, the top three bits read as 1.
inline constexpr std::uint8_t k05FlagC = 0x01, k05FlagZ = 0x02, k05FlagN = 0x04, k05FlagI = 0x08,
                              k05FlagH = 0x10;

struct Registers {
  std::uint8_t a = 0;
  std::uint8_t b = 0;   // not on the HD6305
  std::uint16_t x = 0;  // 8 bits on the HD6305
  std::uint16_t y = 0;  // the MC68HC11's alone
  std::uint16_t sp = 0;
  std::uint16_t pc = 0;
  std::uint8_t ccr = 0;

  std::uint16_t d() const { return static_cast<std::uint16_t>(a << 8 | b); }
  void set_d(std::uint16_t value) {
    a = static_cast<std::uint8_t>(value >> 8);
    b = static_cast<std::uint8_t>(value);
  }
  friend bool operator==(const Registers&, const Registers&) = default;
};

// What one step did.
enum class StepKind : std::uint8_t {
  kInstruction,  // an instruction ran
  kInterrupt,    // an interrupt was taken: the registers stacked, the vector loaded
  kTrap,         // an illegal opcode or the HD6301's address trap was taken
  kWaiting,      // WAI, SLP or WAIT: the CPU waits for an interrupt, and time went on
  kHalted,       // the CPU cannot go on: STOP, an HD6305 illegal opcode, or a wait that no
                 // interrupt can end
  kSwiReached,   // an SWI, not run: the simulator was asked to stop before it
};

// Eight bytes, handed back in one register.
struct Step {
  constexpr Step() = default;
  constexpr Step(StepKind kind, std::uint16_t pc, std::uint32_t cycles, Op op)
      : kind(kind), op(op), pc(pc), cycles(cycles) {}

  StepKind kind = StepKind::kInstruction;
  Op op = Op::kIllegal;      // the instruction's operation
  std::uint16_t pc = 0;      // where the instruction (or the wait) was
  std::uint32_t cycles = 0;  // cycles it took
};

// One byte written by a step.
struct MemoryWrite {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  friend bool operator==(const MemoryWrite&, const MemoryWrite&) = default;
};

// The name of a chip (as the CPU directive gives it) and its chip.
std::string_view ChipName(Chip chip);

class Simulator {
 public:
  explicit Simulator(Chip chip);

  Chip chip() const { return chip_; }

  // The registers from the reset vector; the on-chip parts as after a reset. Memory stays.
  void Reset();
  // Executes one instruction, or takes one interrupt, or waits.
  Step Execute();

  // Steps executed one after another, with no look outside between them: before each one the
  // count, the cycle limit and the stops are checked.
  struct Burst {
    std::uint64_t count = 0;                        // steps at most
    std::uint64_t cycle_limit = ~std::uint64_t{0};  // no step once the cycles reach it
    const std::uint8_t* stops = nullptr;            // 64 KB: no step at an address marked non-zero
    bool stop_after_rts = false;                    // ends after an RTS
  };
  // Executes steps until one of the burst's checks fails, or after a step that halts, or at an
  // SWI that is not run (not counted); returns the steps executed, and the last step in `last`
  // (untouched when none was tried).
  std::uint64_t ExecuteBurst(const Burst& burst, Step& last);

  Registers regs;
  std::uint64_t cycles = 0;

  // Memory as the CPU sees it, with the on-chip registers in their block (reads with their side
  // effects), and the plain memory behind it.
  [[gnu::always_inline]] std::uint8_t Read(std::uint16_t address) {
    address &= address_mask_;
    if (static_cast<std::uint16_t>(address - on_chip_base_) < on_chip_size_) {
      return ReadOnChip(address);
    }
    return static_cast<std::uint8_t>(memory_[address]);
  }
  [[gnu::always_inline]] void Write(std::uint16_t address, std::uint8_t value) {
    address &= address_mask_;
    // While writes are recorded or marked, every write goes aside (aside_size_ is 10000).
    if (static_cast<std::uint16_t>(address - aside_base_) < aside_size_) {
      WriteAside(address, value);
      return;
    }
    memory_[address] = Cell{value};
  }
  std::uint8_t Peek(std::uint16_t address);  // no side effects
  std::uint8_t& memory(std::uint16_t address) {
    return reinterpret_cast<std::uint8_t&>(memory_[address & address_mask_]);
  }
  std::uint16_t address_mask() const { return address_mask_; }

  OnChip& on_chip() { return on_chip_; }
  // Whether Execute stops before an SWI (kSwiReached) rather than running it.
  void StopBeforeSwi(bool stop) { stop_before_swi_ = stop; }
  // The writes of each step are kept here while recording is on (for the test vectors).
  void RecordWrites(bool on);
  // While `written` (64 KB, one byte an address) is given, every address written is marked 1
  // there; nullptr stops the marking.
  void MarkWrites(std::uint8_t* written);
  std::vector<MemoryWrite>& writes() { return writes_; }
  // The operation of the instruction at an address, read without side effects.
  Op OperationAt(std::uint16_t address);
  // The mnemonic of the instruction at an address (empty for none).
  std::string_view MnemonicAt(std::uint16_t address);
  // The address a vector holds.
  std::uint16_t Vector(std::uint16_t address);

  struct Entry;  // an opcode's operation, addressing, cycles and handler
  // What executes an opcode's instruction, its opcode fetched: `pc` is where it starts.
  using Handler = Step (*)(Simulator&, const Entry&, std::uint16_t pc);

 private:
  struct EntryTables;
  // The handler of an operation with an addressing, on the MC68HC11 or HD6301, and on the
  // HD6305; each made for its operation and addressing alone, decided at compile time.
  template <Addressing kMode, Op kOp>
  static Step Handle6800(Simulator& simulator, const Entry& entry, std::uint16_t pc);
  template <Addressing kMode, Op kOp>
  static Step Handle6805(Simulator& simulator, const Entry& entry, std::uint16_t pc);
  Step ExecuteOne();
  template <int kPage>
  static Step Prefixed(Simulator& simulator, const Entry& entry, std::uint16_t pc);
  template <Addressing kMode, Op kOp>
  Step Execute6800Op(const Entry& e, std::uint16_t pc);
  template <Addressing kMode, Op kOp>
  Step Execute6805Op(const Entry& e, std::uint16_t pc);
  Step TakeInterrupt(std::uint16_t vector, StepKind kind, std::uint32_t cycles, bool stack);
  Step Wait(std::uint16_t pc, Op op);
  std::uint8_t ReadOnChip(std::uint16_t address);
  void WriteAside(std::uint16_t address, std::uint8_t value);
  void UpdateAside();
  bool InterruptPending() const;
  std::uint16_t Read16(std::uint16_t address);
  void Write16(std::uint16_t address, std::uint16_t value);
  void Push8(std::uint8_t value);
  std::uint8_t Pull8();
  void Push16(std::uint16_t value);
  std::uint16_t Pull16();
  [[gnu::always_inline]] std::uint8_t Fetch() {
    const std::uint8_t byte = Read(regs.pc);
    regs.pc = static_cast<std::uint16_t>((regs.pc + 1) & address_mask_);
    return byte;
  }
  [[gnu::always_inline]] std::uint16_t Fetch16() {
    const std::uint8_t high = Fetch();
    return static_cast<std::uint16_t>(high << 8 | Fetch());
  }

  Chip chip_;
  std::uint16_t address_mask_ = 0xFFFF;
  const Entry* entries_ = nullptr;  // the chip's operations by page and opcode
  // A byte of memory: a type of its own, so that the compiler knows a store to memory leaves
  // the registers as they were (a store through a plain byte could be to any object).
  enum class Cell : std::uint8_t {};
  std::unique_ptr<std::array<Cell, 0x10000>> memory_storage_;
  Cell* memory_;
  OnChip on_chip_;
  bool waiting_ = false;       // the registers stacked by WAI, waiting for an interrupt
  bool sleeping_ = false;      // asleep after SLP or WAIT, the registers not yet stacked
  std::uint16_t wait_pc_ = 0;  // the WAI, SLP or WAIT instruction
  // The register block, and where a write goes the slow way (see Write).
  std::uint16_t on_chip_base_ = 0, on_chip_size_ = 0, aside_base_ = 0;
  std::uint32_t aside_size_ = 0;
  std::uint8_t* written_ = nullptr;
  bool recording_ = false;
  bool stop_before_swi_ = false;
  std::vector<MemoryWrite> writes_;
};

}  // namespace korva::sim
