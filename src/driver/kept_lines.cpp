// The store of kept line results.
#include "driver/kept_lines.h"

namespace korva {

bool KeptLines::Reserve(TableAllocator allocate) {
  store_ = ReserveTableArray<std::uint8_t>(allocate, kCapacity);
  limit_ = store_ != nullptr ? kCapacity - kLongestEntry + 1 : 0;
  StartKeeping();
  return store_ != nullptr;
}

}  // namespace korva
