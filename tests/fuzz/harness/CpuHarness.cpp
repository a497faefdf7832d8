#include "CpuHarness.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "ByteReader.h"
#include "Describe.h"
#include "FlatBus.h"
#include "m6502.h"

namespace vorlix::fuzz {

namespace {

// Flat memory that also fails on any bus address outside the address space. The array itself
// would not notice: an index just past it still lands inside the bus object.
struct CheckedBus : m6502::FlatBus {
  std::optional<std::string> failure;

  std::uint8_t boardRead(std::int32_t address, m6502::CpuState& cpu) {
    if (!inside(address, "read")) return 0;
    return FlatBus::boardRead(address, cpu);
  }
  void write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState& cpu) {
    if (inside(address, "write")) FlatBus::write6502(address, byte, cpu);
  }

 private:
  bool inside(std::int32_t address, const char* what) {
    if (address >= 0 && address < m6502::kMemorySize) return true;
    if (!failure) failure = describe("bus ", what, " at ", address);
    return false;
  }
};

static_assert(m6502::Bus<CheckedBus>);

auto fields(const m6502::CpuState& c) {
  return std::tie(c.a, c.x, c.y, c.sp, c.p, c.pc, c.ea, c.value, c.sum, c.savedCarry, c.pointer,
                  c.opcode, c.cycleCount);
}

}  // namespace

std::optional<std::string> runCpuInput(std::span<const std::uint8_t> data) {
  ByteReader in(data);
  auto bus = std::make_unique<CheckedBus>();
  auto cpu = std::make_unique<m6502::Cpu6502<CheckedBus>>(*bus);
  cpu->init6502(0);
  cpu->a = in.u8();
  cpu->x = in.u8();
  cpu->y = in.u8();
  cpu->sp = in.u8();
  cpu->p = in.u8();
  cpu->pc = static_cast<std::int32_t>(in.u24() % m6502::kMemorySize);
  cpu->cycleCount = in.u16() % m6502::kInterruptThreshold;
  // The rest is the memory from address 0 on; the guard bytes after the address space stay 0.
  in.fill(std::span<std::uint8_t>(bus->memory).first(m6502::kMemorySize));

  // The same start run again in batches of run6502 must end in the same state.
  auto batchBus = std::make_unique<CheckedBus>();
  batchBus->memory = bus->memory;
  auto batched = std::make_unique<m6502::Cpu6502<CheckedBus>>(*batchBus);
  batched->init6502(0);
  static_cast<m6502::CpuState&>(*batched) = *cpu;

  for (int step = 0; step < kCpuSteps; ++step) {
    cpu->step6502();
    const std::string when = describe(" in step ", step);
    if (bus->failure) return describe(*bus->failure, when);
    if (bus->memory[m6502::kMemorySize] != 0 || bus->memory[m6502::kMemorySize + 1] != 0) {
      return describe("guard bytes written", when);
    }
    if (cpu->cycleCount < 0 || cpu->cycleCount >= m6502::kInterruptThreshold) {
      return describe("cycleCount ", cpu->cycleCount, when);
    }
  }

  for (int done = 0, batch = 1; done < kCpuSteps; done += batch, batch = batch * 7 % 4001 + 1) {
    batch = std::min(batch, kCpuSteps - done);
    batched->run6502(batch);
  }
  if (batchBus->failure) return describe("batched run: ", *batchBus->failure);
  if (fields(*batched) != fields(*cpu))
    return describe("batched run ends elsewhere, pc ", batched->pc);
  if (batchBus->memory != bus->memory) return describe("batched run leaves other memory");
  return std::nullopt;
}

}  // namespace vorlix::fuzz
