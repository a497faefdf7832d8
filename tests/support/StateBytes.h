// A machine's state as bytes, for telling whether two machines are in the same state or whether
// a refused load changed anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MachineState.h"

namespace vorlix::test {

// The machine's sections, as a saved state holds them.
std::vector<std::uint8_t> rawState(const Machine& machine);
// Those and all else a load must leave alone: every keyState entry, the tiles, the palette,
// gfxRom, the processor's cycle table, the seed, the ROM set's hash and whether it is ready.
std::vector<std::uint8_t> everything(const Machine& machine);

// Empty when a and b are equal, else where they first differ ("byte 131804 of 333604 and 333604,
// in section MEMO at 56: 18 against 19"), for test messages.
std::string difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace vorlix::test
