#include "CpuHarness.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "ByteReader.h"
#include "Describe.h"
#include "m6502.h"

namespace vorlix::fuzz {

namespace {

// Flat memory that also fails on any bus address outside the address space. The array is an
// allocation of its own, so that a straight access the core forms past either end of it lands in
// the address sanitizer's red zone instead of in a neighbouring field.
struct CheckedBus {
  explicit CheckedBus(m6502::Memory& array) : memory(array) {}

  m6502::Memory& memory;
  std::optional<std::string> failure;

  std::uint8_t boardRead(std::int32_t address, m6502::CpuState&) {
    if (!inside(address, "read")) return 0;
    return memory[static_cast<std::size_t>(address)];
  }
  void write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState&) {
    if (inside(address, "write")) memory[static_cast<std::size_t>(address)] = byte;
  }
  bool writeProtected(std::int32_t) const { return false; }

 private:
  bool inside(std::int32_t address, const char* what) {
    if (address >= 0 && address < m6502::kMemorySize) [[likely]]
      return true;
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
  // One array for the whole process, every byte of it rewritten below: a fresh one per input
  // would spend much of the run in page faults.
  static const auto storage = std::make_unique<m6502::Memory>();
  auto bus = std::make_unique<CheckedBus>(*storage);
  auto cpu = std::make_unique<m6502::Cpu6502<CheckedBus>>(*bus);
  cpu->init6502(0);
  cpu->a = in.u8();
  cpu->x = in.u8();
  cpu->y = in.u8();
  cpu->sp = in.u8();
  cpu->p = in.u8();
  cpu->pc = static_cast<std::int32_t>(in.u24() % m6502::kMemorySize);
  cpu->cycleCount = in.u16() % m6502::kInterruptThreshold;
  // The rest is the memory from address 0 on; the guard bytes after the address space are 0.
  in.fill(std::span<std::uint8_t>(bus->memory).first(m6502::kMemorySize));
  bus->memory[m6502::kMemorySize] = bus->memory[m6502::kMemorySize + 1] = 0;

  // The same start run again in batches of run6502 must end in the same state.
  static const auto batchStorage = std::make_unique<m6502::Memory>();
  *batchStorage = *storage;
  auto batchBus = std::make_unique<CheckedBus>(*batchStorage);
  auto batched = std::make_unique<m6502::Cpu6502<CheckedBus>>(*batchBus);
  batched->init6502(0);
  static_cast<m6502::CpuState&>(*batched) = *cpu;

  // The checks run after every step; their message is built only once one fails.
  for (int step = 0; step < kCpuSteps; ++step) {
    cpu->step6502();
    if (bus->failure) return describe(*bus->failure, " in step ", step);
    if (bus->memory[m6502::kMemorySize] != 0 || bus->memory[m6502::kMemorySize + 1] != 0) {
      return describe("guard bytes written in step ", step);
    }
    if (cpu->cycleCount < 0 || cpu->cycleCount >= m6502::kInterruptThreshold) {
      return describe("cycleCount ", cpu->cycleCount, " in step ", step);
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
