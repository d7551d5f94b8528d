// The on-chip registers of the three chips, as their data sheets lay them out. The timers and
// the SCI are brought up to date lazily: at a register access, and at the next cycle at which
// an enabled interrupt can be requested.
#include "on_chip.h"

#include <algorithm>

namespace korva::sim {
namespace {

constexpr std::uint64_t kNever = ~std::uint64_t{0};

// MC68HC11: the 64-byte block at $1000 (moved by INIT).
namespace hc11 {
constexpr std::uint16_t kPortA = 0x00, kPortC = 0x03, kPortB = 0x04, kPortD = 0x08;
constexpr std::uint16_t kTcnt = 0x0E, kToc1 = 0x16, kTmsk1 = 0x22, kTflg1 = 0x23, kTmsk2 = 0x24,
                        kTflg2 = 0x25, kBaud = 0x2B, kSccr2 = 0x2D, kScsr = 0x2E, kScdr = 0x2F,
                        kInit = 0x3D;
constexpr std::uint8_t kTdre = 0x80, kTc = 0x40, kRdrf = 0x20;
constexpr std::uint8_t kTie = 0x80, kTcie = 0x40, kRie = 0x20, kTe = 0x08, kRe = 0x04;
constexpr std::uint8_t kTof = 0x80;
// The output compares' vectors, OC1 to OC5, and their flags' bits in TFLG1 and TMSK1.
constexpr std::uint16_t kCompareVectors[5] = {0xFFE8, 0xFFE6, 0xFFE4, 0xFFE2, 0xFFE0};
constexpr std::uint16_t kIrqVector = 0xFFF2, kOverflowVector = 0xFFDE, kSciVector = 0xFFD6;
}  // namespace hc11

// HD6301 and HD6303: the registers at $0000-$001F.
namespace hd6301 {
constexpr std::uint16_t kPort1 = 0x02, kPort2 = 0x03, kPort3 = 0x06, kPort4 = 0x07;
constexpr std::uint16_t kTcsr = 0x08, kFrcHigh = 0x09, kFrcLow = 0x0A, kOcrHigh = 0x0B,
                        kOcrLow = 0x0C, kRmcr = 0x10, kTrcsr = 0x11, kRdr = 0x12, kTdr = 0x13;
constexpr std::uint8_t kOcf = 0x40, kTof = 0x20, kEoci = 0x08, kEtoi = 0x04;  // no input capture
constexpr std::uint8_t kRdrf = 0x80, kTdre = 0x20, kRie = 0x10, kRe = 0x08, kTie = 0x04, kTe = 0x02;
constexpr std::uint16_t kSciVector = 0xFFF0, kOverflowVector = 0xFFF2, kCompareVector = 0xFFF4,
                        kIrqVector = 0xFFF8;
}  // namespace hd6301

// HD6305: ports A to D, their data direction registers, the timer and the serial interface.
namespace hd6305 {
constexpr std::uint16_t kPortA = 0x00, kPortD = 0x03, kTdr = 0x08, kTcr = 0x09, kSsr = 0x11,
                        kSdr = 0x12;
constexpr std::uint8_t kRequest = 0x80, kMask = 0x40;
constexpr std::uint16_t kTimerVector = 0x1FF8, kIrqVector = 0x1FFA, kSciVector = 0x1FF6;
}  // namespace hd6305

std::uint16_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

OnChip::OnChip(Chip chip) : chip_(chip) { Reset(); }

void OnChip::Reset() {
  std::fill(std::begin(regs_), std::end(regs_), std::uint8_t{0});
  irq_ = false;
  counter_cycle_ = 0;
  counter_at_ = 0;
  prescale_ = 1;
  checked_ = 0;
  clear_armed_ocf_ = clear_armed_tof_ = false;
  timer8_cycle_ = 0;
  timer8_at_ = 0xFF;
  transmitting_ = false;
  transmit_done_ = 0;
  next_receive_ = 0;
  received_ = 0;
  now_ = 0;
  switch (chip_) {
    case Chip::kMc68hc11:
      base_ = 0x1000;
      size_ = 64;
      regs_[hc11::kScsr] = hc11::kTdre | hc11::kTc;
      regs_[hc11::kInit] = 0x01;
      for (int i = 0; i < 5; ++i)
        regs_[hc11::kToc1 + 2 * i] = regs_[hc11::kToc1 + 2 * i + 1] = 0xFF;
      break;
    case Chip::kHd6301:
      base_ = 0x0000;
      size_ = 32;
      regs_[hd6301::kOcrHigh] = regs_[hd6301::kOcrLow] = 0xFF;
      regs_[hd6301::kTrcsr] = hd6301::kTdre;
      break;
    case Chip::kHd6305:
      base_ = 0x0000;
      size_ = 32;
      regs_[hd6305::kTdr] = 0xFF;
      regs_[hd6305::kTcr] = hd6305::kMask;
      regs_[hd6305::kSsr] = hd6305::kMask;
      break;
  }
  Update();
}

std::uint16_t OnChip::Counter(std::uint64_t now) const {
  return static_cast<std::uint16_t>(counter_at_ + (now - counter_cycle_) / prescale_);
}

std::uint64_t OnChip::CycleOfCount(std::uint16_t count) const {
  const std::uint64_t ticks = (checked_ - counter_cycle_) / prescale_;
  std::uint32_t distance = static_cast<std::uint16_t>(count - Counter(checked_));
  if (distance == 0) distance = 0x10000;
  return counter_cycle_ + (ticks + distance) * prescale_;
}

std::uint32_t OnChip::CharacterCycles() const {
  switch (chip_) {
    case Chip::kMc68hc11: {
      constexpr std::uint32_t kPrescalers[4] = {1, 3, 4, 13};
      const std::uint8_t baud = regs_[hc11::kBaud];
      return 160 * kPrescalers[(baud >> 4) & 3] * (1u << (baud & 7));
    }
    case Chip::kHd6301: {
      constexpr std::uint32_t kDividers[4] = {16, 128, 1024, 4096};
      return 10 * kDividers[regs_[hd6301::kRmcr] & 3];
    }
    case Chip::kHd6305: break;
  }
  return 64;  // eight bits of the serial clock at E/8
}

void OnChip::AdvanceTo(std::uint64_t now) {
  if (now < now_) return;
  now_ = now;
  if (chip_ == Chip::kHd6305) {
    const std::uint32_t prescale = 1u << (regs_[hd6305::kTcr] & 7);
    const std::uint64_t ticks = (now - timer8_cycle_) / prescale;
    if (ticks > 0) {
      const std::uint8_t before = timer8_at_;
      if (ticks >= (before == 0 ? 256u : before)) regs_[hd6305::kTcr] |= hd6305::kRequest;
      timer8_at_ = static_cast<std::uint8_t>(before - ticks);
      timer8_cycle_ += ticks * prescale;
    }
    if (transmitting_ && now >= transmit_done_) {
      transmitting_ = false;
      regs_[hd6305::kSsr] |= hd6305::kRequest;
      received_ = 0xFF;
      if (!sci_input.empty()) {
        received_ = sci_input.front();
        sci_input.pop_front();
      }
    }
    Update();
    return;
  }

  // The 16-bit counter: every compare value it passed and the overflow since the last check.
  const std::uint64_t ticks =
      (now - counter_cycle_) / prescale_ - (checked_ - counter_cycle_) / prescale_;
  if (ticks > 0) {
    const std::uint16_t from = Counter(checked_);
    auto passed = [&](std::uint16_t value) {
      std::uint32_t distance = static_cast<std::uint16_t>(value - from);
      if (distance == 0) distance = 0x10000;
      return distance <= ticks;
    };
    if (chip_ == Chip::kMc68hc11) {
      for (int i = 0; i < 5; ++i) {
        if (passed(Word(&regs_[hc11::kToc1 + 2 * i]))) regs_[hc11::kTflg1] |= 0x80 >> i;
      }
      if (from + ticks > 0xFFFF) regs_[hc11::kTflg2] |= hc11::kTof;
    } else {
      if (passed(Word(&regs_[hd6301::kOcrHigh]))) regs_[hd6301::kTcsr] |= hd6301::kOcf;
      if (from + ticks > 0xFFFF) regs_[hd6301::kTcsr] |= hd6301::kTof;
    }
  }
  checked_ = now;

  // The SCI: the byte being sent is out, and the next byte of the input has come in.
  const bool hc11 = chip_ == Chip::kMc68hc11;
  const std::uint16_t status = hc11 ? hc11::kScsr : hd6301::kTrcsr;
  const std::uint8_t sent = hc11 ? hc11::kTdre | hc11::kTc : hd6301::kTdre;
  const std::uint8_t full = hc11 ? hc11::kRdrf : hd6301::kRdrf;
  const bool receiving =
      hc11 ? (regs_[hc11::kSccr2] & hc11::kRe) != 0 : (regs_[hd6301::kTrcsr] & hd6301::kRe) != 0;
  if (transmitting_ && now >= transmit_done_) {
    transmitting_ = false;
    regs_[status] |= sent;
  }
  if (receiving && !sci_input.empty() && (regs_[status] & full) == 0 && now >= next_receive_) {
    received_ = sci_input.front();
    sci_input.pop_front();
    regs_[status] |= full;
    next_receive_ = now + CharacterCycles();
  }
  Update();
}

void OnChip::Update() {
  std::uint16_t vector = 0;
  std::uint64_t next = kNever;
  auto request = [&](bool requested, std::uint16_t at) {
    if (requested && vector == 0) vector = at;
  };
  switch (chip_) {
    case Chip::kMc68hc11: {
      using namespace hc11;
      request(irq_, kIrqVector);
      const std::uint8_t compares = regs_[kTflg1] & regs_[kTmsk1];
      for (int i = 0; i < 5; ++i) request((compares & (0x80 >> i)) != 0, kCompareVectors[i]);
      request((regs_[kTflg2] & regs_[kTmsk2] & kTof) != 0, kOverflowVector);
      const std::uint8_t control = regs_[kSccr2], status = regs_[kScsr];
      request(((control & kTie) && (status & kTdre)) || ((control & kTcie) && (status & kTc)) ||
                  ((control & kRie) && (status & kRdrf)),
              kSciVector);
      for (int i = 0; i < 5; ++i) {
        if (regs_[kTmsk1] & (0x80 >> i))
          next = std::min(next, CycleOfCount(Word(&regs_[kToc1 + 2 * i])));
      }
      if (regs_[kTmsk2] & kTof) next = std::min(next, CycleOfCount(0));
      if (transmitting_ && (control & (kTie | kTcie))) next = std::min(next, transmit_done_);
      if ((control & kRie) && (control & kRe) && !sci_input.empty() && !(status & kRdrf)) {
        next = std::min(next, std::max(next_receive_, now_ + 1));
      }
      break;
    }
    case Chip::kHd6301: {
      using namespace hd6301;
      const std::uint8_t tcsr = regs_[kTcsr], trcsr = regs_[kTrcsr];
      request(irq_, kIrqVector);
      request((tcsr & kOcf) && (tcsr & kEoci), kCompareVector);
      request((tcsr & kTof) && (tcsr & kEtoi), kOverflowVector);
      request(((trcsr & kRie) && (trcsr & kRdrf)) || ((trcsr & kTie) && (trcsr & kTdre)),
              kSciVector);
      if (tcsr & kEoci) next = std::min(next, CycleOfCount(Word(&regs_[kOcrHigh])));
      if (tcsr & kEtoi) next = std::min(next, CycleOfCount(0));
      if (transmitting_ && (trcsr & kTie)) next = std::min(next, transmit_done_);
      if ((trcsr & kRie) && (trcsr & kRe) && !sci_input.empty() && !(trcsr & kRdrf)) {
        next = std::min(next, std::max(next_receive_, now_ + 1));
      }
      break;
    }
    case Chip::kHd6305: {
      using namespace hd6305;
      const std::uint8_t tcr = regs_[kTcr], ssr = regs_[kSsr];
      request(irq_, kIrqVector);
      request((tcr & kRequest) && !(tcr & kMask), kTimerVector);
      request((ssr & kRequest) && !(ssr & kMask), kSciVector);
      if (!(tcr & kMask)) {
        const std::uint32_t prescale = 1u << (tcr & 7);
        const std::uint32_t ticks = timer8_at_ == 0 ? 256 : timer8_at_;
        next = std::min(next, timer8_cycle_ + std::uint64_t{ticks} * prescale);
      }
      if (transmitting_ && !(ssr & kMask)) next = std::min(next, transmit_done_);
      break;
    }
  }
  requested_vector_ = vector;
  next_event_ = next;
}

std::uint8_t OnChip::Peek(std::uint16_t offset, std::uint64_t now) {
  AdvanceTo(now);
  switch (chip_) {
    case Chip::kMc68hc11:
      if (offset == hc11::kTcnt) return static_cast<std::uint8_t>(Counter(now) >> 8);
      if (offset == hc11::kTcnt + 1) return static_cast<std::uint8_t>(Counter(now));
      if (offset == hc11::kScdr) return received_;
      break;
    case Chip::kHd6301:
      if (offset == hd6301::kFrcHigh) return static_cast<std::uint8_t>(Counter(now) >> 8);
      if (offset == hd6301::kFrcLow) return static_cast<std::uint8_t>(Counter(now));
      if (offset == hd6301::kRdr) return received_;
      break;
    case Chip::kHd6305:
      if (offset == hd6305::kTdr) return timer8_at_;
      if (offset == hd6305::kSdr) return received_;
      break;
  }
  return regs_[offset];
}

std::uint8_t OnChip::Read(std::uint16_t offset, std::uint64_t now) {
  const std::uint8_t value = Peek(offset, now);
  switch (chip_) {
    case Chip::kMc68hc11:
      if (offset == hc11::kScdr) regs_[hc11::kScsr] &= static_cast<std::uint8_t>(~hc11::kRdrf);
      break;
    case Chip::kHd6301:
      // Reading TCSR with a flag set arms its clearing by the access that follows.
      if (offset == hd6301::kTcsr) {
        clear_armed_ocf_ = (value & hd6301::kOcf) != 0;
        clear_armed_tof_ = (value & hd6301::kTof) != 0;
      }
      if (offset == hd6301::kFrcHigh && clear_armed_tof_) {
        regs_[hd6301::kTcsr] &= static_cast<std::uint8_t>(~hd6301::kTof);
        clear_armed_tof_ = false;
      }
      if (offset == hd6301::kRdr)
        regs_[hd6301::kTrcsr] &= static_cast<std::uint8_t>(~hd6301::kRdrf);
      break;
    case Chip::kHd6305: break;
  }
  Update();
  return value;
}

void OnChip::Write(std::uint16_t offset, std::uint8_t value, std::uint64_t now) {
  AdvanceTo(now);
  switch (chip_) {
    case Chip::kMc68hc11: {
      using namespace hc11;
      if (offset == kPortA || offset == kPortB || offset == kPortC || offset == kPortD) {
        port_writes.push_back({now, static_cast<std::uint16_t>(base_ + offset), value});
      }
      if (offset == kTcnt || offset == kTcnt + 1 || offset == kScsr) return;  // read only
      if (offset == kTflg1 || offset == kTflg2) {
        regs_[offset] &= static_cast<std::uint8_t>(~value);  // a 1 clears its flag
        break;
      }
      if (offset == kTmsk2) {
        counter_at_ = Counter(now);
        counter_cycle_ = now;
        checked_ = now;
        constexpr std::uint32_t kPrescalers[4] = {1, 4, 8, 16};
        prescale_ = kPrescalers[value & 3];
      }
      if (offset == kScdr) {
        if (regs_[kSccr2] & kTe) {
          sci_output.push_back(static_cast<char>(value));
          regs_[kScsr] &= static_cast<std::uint8_t>(~(kTdre | kTc));
          transmitting_ = true;
          transmit_done_ = now + CharacterCycles();
        }
        break;
      }
      if (offset == kSccr2 && (value & kRe) && !(regs_[kSccr2] & kRe))
        next_receive_ = now + CharacterCycles();
      if (offset == kInit) base_ = static_cast<std::uint16_t>((value & 0x0F) << 12);
      regs_[offset] = value;
      break;
    }
    case Chip::kHd6301: {
      using namespace hd6301;
      if (offset == kPort1 || offset == kPort2 || offset == kPort3 || offset == kPort4) {
        port_writes.push_back({now, offset, value});
      }
      if (offset == kTcsr) {
        regs_[kTcsr] = static_cast<std::uint8_t>((regs_[kTcsr] & 0xE0) | (value & 0x1F));
        break;
      }
      if (offset == kFrcHigh) {  // a write presets the counter to FFF8
        counter_at_ = 0xFFF8;
        counter_cycle_ = now;
        checked_ = now;
        break;
      }
      if (offset == kFrcLow || offset == kRdr) break;  // read only
      if (offset == kOcrHigh || offset == kOcrLow) {
        regs_[offset] = value;
        if (clear_armed_ocf_) regs_[kTcsr] &= static_cast<std::uint8_t>(~kOcf);
        clear_armed_ocf_ = false;
        break;
      }
      if (offset == kTrcsr) {
        if ((value & kRe) && !(regs_[kTrcsr] & kRe)) next_receive_ = now + CharacterCycles();
        regs_[kTrcsr] = static_cast<std::uint8_t>((regs_[kTrcsr] & 0xE0) | (value & 0x1F));
        break;
      }
      if (offset == kTdr) {
        if (regs_[kTrcsr] & kTe) {
          sci_output.push_back(static_cast<char>(value));
          regs_[kTrcsr] &= static_cast<std::uint8_t>(~kTdre);
          transmitting_ = true;
          transmit_done_ = now + CharacterCycles();
        }
        break;
      }
      regs_[offset] = value;
      break;
    }
    case Chip::kHd6305: {
      using namespace hd6305;
      if (offset >= kPortA && offset <= kPortD) port_writes.push_back({now, offset, value});
      if (offset == kTdr) {
        timer8_at_ = value;
        timer8_cycle_ = now;
        break;
      }
      if (offset == kTcr || offset == kSsr) {
        // The request bit is only cleared by a write; the prescaler restarts.
        const std::uint8_t request = regs_[offset] & value & kRequest;
        if (offset == kTcr) {
          timer8_cycle_ = now;
        }
        regs_[offset] = static_cast<std::uint8_t>(request | (value & 0x7F));
        break;
      }
      if (offset == kSdr) {
        sci_output.push_back(static_cast<char>(value));
        regs_[kSsr] &= static_cast<std::uint8_t>(~kRequest);
        transmitting_ = true;
        transmit_done_ = now + CharacterCycles();
        break;
      }
      regs_[offset] = value;
      break;
    }
  }
  Update();
}

}  // namespace korva::sim
