// The on-chip parts a first program touches: the SCI (its output kept, its input given), the
// free-running timer with its output compares, the HD6305's timer, and the ports, whose writes
// are recorded. Each chip's registers sit in a block of the address space.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "decode.h"

namespace korva::sim {

struct PortWrite {
  std::uint64_t cycle = 0;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
};

class OnChip {
 public:
  explicit OnChip(Chip chip);

  // The state after a reset: registers at their reset values, the counters at 0.
  void Reset();

  // The register block.
  std::uint16_t base() const { return base_; }
  std::uint16_t size() const { return size_; }
  bool Holds(std::uint16_t address) const {
    return static_cast<std::uint16_t>(address - base_) < size_;
  }
  std::uint8_t Read(std::uint16_t offset, std::uint64_t now);
  void Write(std::uint16_t offset, std::uint8_t value, std::uint64_t now);
  // The value a register would read, without the side effects of a read (for a display).
  std::uint8_t Peek(std::uint16_t offset, std::uint64_t now);

  // Brings the counters, flags and the SCI up to the cycle `now`.
  void AdvanceTo(std::uint64_t now);
  // The first cycle at which an enabled interrupt may be requested without a register access:
  // the CPU calls AdvanceTo when it gets there.
  std::uint64_t next_event() const { return next_event_; }
  // The vector of the highest-priority interrupt that is requested and enabled, or 0.
  std::uint16_t RequestedVector() const { return requested_vector_; }
  // An external interrupt request (IRQ, IRQ1 or INT), held until the CPU takes it.
  void RequestIrq() {
    irq_ = true;
    Update();
  }
  void IrqTaken() {
    irq_ = false;
    Update();
  }
  bool irq_line_low() const { return irq_; }

  // The SCI's line: what was sent, and what is still to be received.
  std::string sci_output;
  std::deque<std::uint8_t> sci_input;
  std::vector<PortWrite> port_writes;

 private:
  std::uint16_t Counter(std::uint64_t now) const;
  std::uint64_t CycleOfCount(std::uint16_t count) const;  // first cycle after the last check
  std::uint32_t CharacterCycles() const;
  void Update();  // the requested vector and the next event, after a change

  Chip chip_;
  std::uint16_t base_ = 0;
  std::uint16_t size_ = 0;
  std::uint8_t regs_[64] = {};
  bool irq_ = false;

  // The 16-bit timer: the count at a reference cycle, and the prescaler.
  std::uint64_t counter_cycle_ = 0;
  std::uint16_t counter_at_ = 0;
  std::uint32_t prescale_ = 1;
  std::uint64_t checked_ = 0;  // cycle up to which the compares and the overflow are flagged
  bool clear_armed_ocf_ = false;
  bool clear_armed_tof_ = false;

  // The HD6305's 8-bit down counter.
  std::uint64_t timer8_cycle_ = 0;
  std::uint8_t timer8_at_ = 0xFF;

  // The SCI: when the byte being sent is out, and when the next byte arrives.
  std::uint64_t transmit_done_ = 0;
  bool transmitting_ = false;
  std::uint64_t next_receive_ = 0;
  std::uint8_t received_ = 0;

  std::uint64_t now_ = 0;
  std::uint64_t next_event_ = ~std::uint64_t{0};
  std::uint16_t requested_vector_ = 0;
};

}  // namespace korva::sim
