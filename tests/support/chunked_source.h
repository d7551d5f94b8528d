// A source handed out in chunks of a chosen size, that can fail after a chosen number of bytes
// on a chosen reading: the reader's seams across chunk ends and its read errors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace korva::testing {

class ChunkedSource final : public ByteSource {
 public:
  struct Failure {
    int reading = 1;  // 1 for the first reading from the start (pass 1), 2 after one rewind
    std::size_t after_bytes = 0;
  };

  ChunkedSource(std::string bytes, std::size_t chunk, std::optional<Failure> failure = {})
      : bytes_(std::move(bytes)), chunk_(chunk), failure_(failure) {}

  bool Read(std::string_view& bytes) override {
    std::size_t end = std::min(bytes_.size(), position_ + chunk_);
    if (failure_ && failure_->reading == reading_) {
      if (position_ >= failure_->after_bytes) return false;
      end = std::min(end, failure_->after_bytes);
    }
    bytes = std::string_view(bytes_).substr(position_, end - position_);
    position_ = end;
    return true;
  }
  bool Rewind() override {
    ++reading_;
    position_ = 0;
    return !fail_rewind_;
  }
  void FailRewind() { fail_rewind_ = true; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::optional<Failure> failure_;
  int reading_ = 0;  // the first rewind, before pass 1, starts reading 1
  std::size_t position_ = 0;
  bool fail_rewind_ = false;
};

}  // namespace korva::testing
