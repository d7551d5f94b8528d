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

struct Step {
  StepKind kind = StepKind::kInstruction;
  std::uint16_t pc = 0;      // where the instruction (or the wait) was
  std::uint32_t cycles = 0;  // cycles it took
  Op op = Op::kIllegal;      // the instruction's operation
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

  Registers regs;
  std::uint64_t cycles = 0;

  // Memory as the CPU sees it, with the on-chip registers in their block (reads with their side
  // effects), and the plain memory behind it.
  std::uint8_t Read(std::uint16_t address);
  void Write(std::uint16_t address, std::uint8_t value);
  std::uint8_t Peek(std::uint16_t address);  // no side effects
  std::uint8_t& memory(std::uint16_t address) { return memory_[address & address_mask_]; }
  std::uint16_t address_mask() const { return address_mask_; }

  OnChip& on_chip() { return on_chip_; }
  // Whether Execute stops before an SWI (kSwiReached) rather than running it.
  void StopBeforeSwi(bool stop) { stop_before_swi_ = stop; }
  // The writes of each step are kept here while recording is on (for the test vectors).
  void RecordWrites(bool on) {
    recording_ = on;
    writes_.clear();
  }
  std::vector<MemoryWrite>& writes() { return writes_; }
  // The operation of the instruction at an address, read without side effects.
  Op OperationAt(std::uint16_t address);
  // The mnemonic of the instruction at an address (empty for none).
  std::string_view MnemonicAt(std::uint16_t address);
  // The address a vector holds.
  std::uint16_t Vector(std::uint16_t address);

  struct Entry;  // an opcode's operation, addressing and cycles

 private:
  Step Execute6800();
  Step Execute6805();
  Step TakeInterrupt(std::uint16_t vector, StepKind kind, std::uint32_t cycles, bool stack);
  Step Wait(std::uint16_t pc, Op op);
  bool InterruptPending() const;
  std::uint16_t Read16(std::uint16_t address);
  void Write16(std::uint16_t address, std::uint16_t value);
  void Push8(std::uint8_t value);
  std::uint8_t Pull8();
  void Push16(std::uint16_t value);
  std::uint16_t Pull16();
  std::uint8_t Fetch() {
    const std::uint8_t byte = Read(regs.pc);
    regs.pc = static_cast<std::uint16_t>((regs.pc + 1) & address_mask_);
    return byte;
  }
  std::uint16_t Fetch16() {
    const std::uint8_t high = Fetch();
    return static_cast<std::uint16_t>(high << 8 | Fetch());
  }

  Chip chip_;
  std::uint16_t address_mask_ = 0xFFFF;
  const Entry* entries_ = nullptr;  // the chip's operations by page and opcode
  std::unique_ptr<std::array<std::uint8_t, 0x10000>> memory_storage_;
  std::uint8_t* memory_;
  OnChip on_chip_;
  bool waiting_ = false;       // the registers stacked by WAI, waiting for an interrupt
  bool sleeping_ = false;      // asleep after SLP or WAIT, the registers not yet stacked
  std::uint16_t wait_pc_ = 0;  // the WAI, SLP or WAIT instruction
  bool recording_ = false;
  bool stop_before_swi_ = false;
  std::vector<MemoryWrite> writes_;
};

}  // namespace korva::sim
