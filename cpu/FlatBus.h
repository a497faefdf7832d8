// A plain address space for running the core without a board: every read returns the stored byte,
// every write stores it, and nothing is write-protected. It has no generator for init6502 to seed.
// Used by tests, benchmarks and tools.
#pragma once

#include <cstdint>

#include "m6502.h"

namespace m6502 {

struct FlatBus {
  Memory memory{};

  // Addresses are never negative; through unsigned the index costs no sign extension. The
  // batch's addresses come as wide as an array index (64 bits on this host), and index the
  // array as they are.
  static constexpr bool kWideAddresses = true;
  std::uint8_t boardRead(std::int32_t address, CpuState&) {
    return memory[static_cast<std::uint32_t>(address)];
  }
  std::uint8_t boardRead(std::ptrdiff_t address, CpuState&) {
    return memory[static_cast<std::size_t>(address)];
  }
  void write6502(std::int32_t address, std::uint8_t byte, CpuState&) {
    memory[static_cast<std::uint32_t>(address)] = byte;
  }
  void write6502(std::ptrdiff_t address, std::uint8_t byte, CpuState&) {
    memory[static_cast<std::size_t>(address)] = byte;
  }
  bool writeProtected(std::ptrdiff_t) const { return false; }
};

static_assert(WideAddressBus<FlatBus>);

// Compiled once, in FlatBus.cpp.
extern template class Cpu6502<FlatBus>;

}  // namespace m6502
