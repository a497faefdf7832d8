// Shared pieces of the core's tests: a processor over a fresh address space, a step helper that
// returns the cycles an instruction took, and a test bus that logs every call of its handlers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "FlatBus.h"
#include "m6502.h"

namespace m6502::test {

// A bus that behaves like the board where the core can tell: reads from 0x8000 up mirror
// address AND 0x7FFF, the program ROM 0x4000-0x7FFF is write-protected, and 0x2600 (write)
// and 0x2680 (read, giving 0) clear the cycle counter. Every handler call is logged, so a test
// sees which accesses went through the bus and which went straight to the array.
struct RecordingBus {
  struct Access {
    bool write;
    std::int32_t address;
    std::uint8_t byte;
    bool operator==(const Access&) const = default;
  };

  Memory memory{};
  std::vector<Access> log;
  std::uint64_t seed = 0;

  std::uint8_t boardRead(std::int32_t address, CpuState& cpu) {
    std::uint8_t byte = memory[static_cast<std::uint32_t>(address & 0x7FFF)];
    if (address == 0x2680) {
      cpu.cycleCount = 0;
      byte = 0;
    }
    log.push_back({false, address, byte});
    return byte;
  }
  void write6502(std::int32_t address, std::uint8_t byte, CpuState& cpu) {
    log.push_back({true, address, byte});
    if (address == 0x2600) cpu.cycleCount = 0;
    if (!writeProtected(address)) memory[static_cast<std::uint32_t>(address)] = byte;
  }
  bool writeProtected(std::int32_t address) const { return address >= 0x4000 && address <= 0x7FFF; }
  void seedRandom(std::uint64_t s) { seed = s; }

  std::vector<std::int32_t> reads() const { return addresses(false); }
  std::vector<std::int32_t> writes() const { return addresses(true); }

 private:
  std::vector<std::int32_t> addresses(bool write) const {
    std::vector<std::int32_t> out;
    for (const auto& a : log)
      if (a.write == write) out.push_back(a.address);
    return out;
  }
};
static_assert(Bus<RecordingBus>);

}  // namespace m6502::test

// Compiled once, in CpuRig.cpp.
extern template class m6502::Cpu6502<m6502::test::RecordingBus>;

namespace m6502::test {

// A processor over its own bus. The bus is allocated on its own, so that an index past the end of
// the address space lands in the allocator's red zone, where the sanitizer build reports it.
template <class B>
struct CpuRig {
  std::unique_ptr<B> bus = std::make_unique<B>();
  Cpu6502<B> cpu{*bus};

  CpuRig() { cpu.init6502(1); }

  std::uint8_t& at(std::int32_t address) { return bus->memory[static_cast<std::size_t>(address)]; }

  // Places bytes at an address and points pc at them.
  void load(std::int32_t address, std::initializer_list<std::uint8_t> bytes) {
    load(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  void load(std::int32_t address, std::span<const std::uint8_t> bytes) {
    std::int32_t i = address;
    for (auto b : bytes) at(i++) = b;
    cpu.pc = address;
  }
  void poke(std::int32_t address, std::initializer_list<std::uint8_t> bytes) {
    std::int32_t i = address;
    for (auto b : bytes) at(i++) = b;
  }
  void setVector(std::int32_t address, std::uint16_t target) {
    at(address) = static_cast<std::uint8_t>(target);
    at(address + 1) = static_cast<std::uint8_t>(target >> 8);
  }

  // One instruction; returns the cycles it added to cycleCount (meaningful while no interrupt
  // check fires and the bus does not clear the counter).
  int step() {
    const std::int32_t before = cpu.cycleCount;
    cpu.step6502();
    return cpu.cycleCount - before;
  }
};

using FlatRig = CpuRig<FlatBus>;
using RecordingRig = CpuRig<RecordingBus>;

}  // namespace m6502::test
