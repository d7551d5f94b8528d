// What a line's handler works with: an evaluator of the line, and the pending bytes of the
// line. The same handlers encode a line in both passes, so its size cannot differ between them.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/instruction_table.h"
#include "symbols/expression.h"
#include "types.h"

namespace korva {

enum class OperandSize : std::uint8_t { kByte = 1, kWord = 2 };

class Encoder {
 public:
  // Encodes the line into the pending bytes, which have room for kPendingCapacity.
  Encoder(const Evaluator& evaluator, std::uint8_t* pending, std::uint16_t& pending_count)
      : evaluator_(evaluator), pending_(pending), pending_count_(&pending_count) {}

  // The bytes appended so far, and how many they are.
  const std::uint8_t* pending() const { return pending_; }
  std::uint16_t appended() const { return *pending_count_; }
  std::uint16_t location() const { return evaluator_.location; }

  // An operand that any symbol of the source may take, once its form is settled. An operand
  // that a shorter form has tried is not evaluated again where that evaluation, which took
  // every symbol, gave a value.
  EvalResult Value(std::string_view text, std::uint16_t& value, Reason* why = nullptr) const {
    if (text.data() == tried_text_ && text.size() == tried_size_) {
      value = tried_value_;
      return EvalResult::kOk;
    }
    return evaluator_.AnySymbol(text, value, why);
  }
  // An operand that decides between forms: only the symbols of earlier lines, which both
  // passes see alike. `value` holds its value when true.
  bool EarlierValue(std::string_view text, std::uint16_t& value) const {
    bool all_earlier = true;
    if (evaluator_.AnySymbolNotingEarlier(text, value, all_earlier) != EvalResult::kOk) {
      return false;
    }
    tried_text_ = text.data();
    tried_size_ = text.size();
    tried_value_ = value;
    return all_earlier;
  }

  // The form's opcode bytes.
  void Opcode(const AddressingForm& form) {
    Byte(form.opcode1);
    if (form.opcode_length == 2) Byte(form.opcode2);
  }
  // The low byte of the value, or the word, high byte first.
  void Operand(OperandSize size, std::uint16_t value) {
    if (size == OperandSize::kWord) Byte(static_cast<std::uint8_t>(value >> 8));
    Byte(static_cast<std::uint8_t>(value & 0xFF));
  }

 private:
  void Byte(std::uint8_t byte) {
    // No line comes near the capacity (an instruction has at most 5 bytes, a data line at most
    // two per character of its line piece); the test only guards the buffer.
    if (*pending_count_ < kPendingCapacity) {
      pending_[(*pending_count_)++] = byte;
    }
  }

  Evaluator evaluator_;
  std::uint8_t* pending_;
  std::uint16_t* pending_count_;
  // The last operand that EarlierValue evaluated to a value, and that value.
  mutable const char* tried_text_ = nullptr;
  mutable std::size_t tried_size_ = 0;
  mutable std::uint16_t tried_value_ = 0;
};

}  // namespace korva
