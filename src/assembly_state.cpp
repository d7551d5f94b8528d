// Reserving the three tables of a run.
#include "assembly_state.h"

#include <new>

namespace korva {

int ReserveTables(AssemblyState& state) {
  state.code_image.reset(new (std::nothrow) std::uint8_t[kCodeImageCapacity]);
  if (state.code_image == nullptr) return 1;
  state.origins.reset(new (std::nothrow) OriginRecord[kOriginCapacity]);
  if (state.origins == nullptr) return 2;
  if (!state.symbols.Reserve()) return 3;
  return 0;
}

}  // namespace korva
