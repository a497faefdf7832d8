// run6502 against step6502. A batch skips the fetch's pc check and the interrupt check wherever
// they cannot fire, so it must be indistinguishable from the same number of single steps: over
// random programs that take interrupts, clear the cycle counter through the bus and run pc out of
// the array, the state after run6502(n) from a start is compared with the state after n calls of
// step6502 from the same start, for every n: registers, working fields, cycleCount, memory and
// every bus access.
#include <random>
#include <tuple>

#include "CpuRig.h"

namespace m6502::test {
namespace {

constexpr std::int32_t kHandler = 0x0300;  // interrupt and BRK vector target
constexpr int kSteps = 300;                // steps compared one by one per program
constexpr int kPrograms = 64;

// Where a program starts: anywhere, just above address 0 (branches below it), just before the end
// of the array (a run off the end), or around the pc above which a stretch is one step long.
enum class Place { anywhere, nearZero, nearEnd, nearStretchLimit };

struct Start {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  CpuState registers;
  Place place = Place::anywhere;
};

auto fields(const CpuState& c) {
  return std::tie(c.a, c.x, c.y, c.sp, c.p, c.pc, c.ea, c.value, c.sum, c.savedCarry, c.pointer,
                  c.opcode, c.cycleCount);
}

// Random bytes everywhere, an interrupt handler (INC $10 ; RTI), and near the start a sprinkling
// of counter clears (STA $2600, LDA $2680), CLI and taken branches with random displacements.
Start randomStart(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Start s;
  Memory& mem = *s.memory;
  for (std::int32_t i = 0; i < kMemorySize; ++i)
    mem[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rng());
  const auto poke = [&](std::int32_t at, std::initializer_list<std::uint8_t> bytes) {
    if (at < 0 || at + static_cast<std::int32_t>(bytes.size()) > kMemorySize) return;
    for (auto b : bytes) mem[static_cast<std::size_t>(at++)] = b;
  };
  poke(0x7FFE, {kHandler & 0xFF, kHandler >> 8});
  poke(kHandler, {0xE6, 0x10, 0x40});

  s.place = static_cast<Place>(seed % 4);
  const auto limit = static_cast<std::int32_t>(kStretchPcLimit);
  std::int32_t pc = 0;
  switch (s.place) {
    case Place::anywhere:
      pc = static_cast<std::int32_t>(rng() % 0x10000);
      break;
    case Place::nearZero:
      pc = static_cast<std::int32_t>(rng() % 0x40);
      break;
    case Place::nearEnd:
      pc = kMemorySize - 1 - static_cast<std::int32_t>(rng() % 200);
      break;
    case Place::nearStretchLimit:
      pc = limit - 200 + static_cast<std::int32_t>(rng() % 250);
      break;
  }
  for (int i = 0; i < 24; ++i) {
    const std::int32_t at = pc + static_cast<std::int32_t>(rng() % 160);
    const auto d = static_cast<std::uint8_t>(rng());
    switch (rng() % 5) {
      case 0:
        poke(at, {0x8D, 0x00, 0x26});
        break;  // STA $2600
      case 1:
        poke(at, {0xAD, 0x80, 0x26});
        break;  // LDA $2680
      case 2:
        poke(at, {0x58});
        break;  // CLI
      case 3:
        poke(at, {0x80, d});
        break;  // BRA
      case 4:
        poke(at, {0xB8, 0x50, d});
        break;  // CLV ; BVC
    }
  }

  if (s.place == Place::nearZero) poke(pc, {0x80, static_cast<std::uint8_t>(0xC0 + rng() % 0x3E)});

  CpuState& r = s.registers;
  r.a = static_cast<std::uint8_t>(rng());
  r.x = static_cast<std::uint8_t>(rng());
  r.y = static_cast<std::uint8_t>(rng());
  r.sp = static_cast<std::uint8_t>(rng());
  r.p = static_cast<std::uint8_t>(rng() | flag::U);
  if (rng() % 4 != 0) r.p &= static_cast<std::uint8_t>(~flag::I);
  r.pc = pc;
  // Mostly close to the threshold, so that the checks fire within the steps compared.
  r.cycleCount = static_cast<std::int32_t>(rng() % 4 == 0 ? rng() % 8000 : 7000 + rng() % 1000);
  return s;
}

void restart(RecordingRig& m, const Start& s) {
  m.bus->memory = *s.memory;
  static_cast<CpuState&>(m.cpu) = s.registers;
  m.bus->log.clear();
}

// What the random programs did, so that the test fails if they stop reaching the cases it is for.
struct Seen {
  int interrupts = 0;
  int counterClears = 0;
  int pcOutside = 0;
  int branchesPastLimit = 0;
};

void note(Seen& seen, const RecordingRig& ref, std::size_t logBefore) {
  const CpuState& c = ref.cpu;
  if (c.pc == kHandler && c.opcode != 0x00) ++seen.interrupts;
  for (std::size_t i = logBefore; i < ref.bus->log.size(); ++i) {
    const auto& access = ref.bus->log[i];
    if ((access.write && access.address == 0x2600) || (!access.write && access.address == 0x2680))
      ++seen.counterClears;
  }
  if (c.pc < 0 || c.pc >= kMemorySize) ++seen.pcOutside;
  if (kOpcodeMap[c.opcode].mode == Mode::rel && static_cast<std::uint32_t>(c.pc) >= kStretchPcLimit)
    ++seen.branchesPastLimit;
}

TEST(Batch, EveryPrefixOfABatchMatchesSingleSteps) {
  Seen seen;
  RecordingRig ref;
  RecordingRig batched;
  for (std::uint32_t seed = 1; seed <= kPrograms; ++seed) {
    const Start start = randomStart(seed);
    restart(ref, start);
    for (int n = 1; n <= kSteps; ++n) {
      const std::size_t logBefore = ref.bus->log.size();
      ref.cpu.step6502();
      note(seen, ref, logBefore);

      restart(batched, start);
      batched.cpu.run6502(n);
      ASSERT_EQ(fields(batched.cpu), fields(ref.cpu))
          << "program " << seed << ", " << n << " steps";
      ASSERT_TRUE(batched.bus->memory == ref.bus->memory) << "program " << seed << ", " << n;
      ASSERT_TRUE(batched.bus->log == ref.bus->log) << "program " << seed << ", " << n;
    }
  }
  EXPECT_GT(seen.interrupts, 0);
  EXPECT_GT(seen.counterClears, 0);
  EXPECT_GT(seen.pcOutside, 0);
  EXPECT_GT(seen.branchesPastLimit, 0);
}

// Every status byte, at the batch's start and pulled inside it, comes out of a batch as out of
// single steps: pushed whole, tested by the branches, and changed in Z alone (TSB) or in N, V
// and Z (BIT), every pairing of Z and N included.
TEST(Batch, EveryStatusByteMatchesSingleSteps) {
  // Assembled at 0x0200; 0x10 holds 0x00, 0x11 0xC0.
  constexpr std::uint8_t kProgram[] = {
      0x08,        // PHP
      0x28,        // PLP        (the start's p, as pushed)
      0x28,        // PLP        (the byte at 0x01FE)
      0x08,        // PHP
      0x30, 0x00,  // BMI +0
      0xF0, 0x00,  // BEQ +0
      0xD0, 0x00,  // BNE +0
      0x10, 0x00,  // BPL +0
      0x04, 0x10,  // TSB $10
      0x08,        // PHP
      0x24, 0x11,  // BIT $11
      0x08,        // PHP
      0xEA,        // NOP
  };
  constexpr int kProgramSteps = 13;
  RecordingRig ref;
  RecordingRig batched;
  for (int start = 0; start < 256; ++start) {
    for (int pulled : {0x00, 0x82, start ^ 0x82, 0xFF}) {
      Start s;
      std::copy(std::begin(kProgram), std::end(kProgram), s.memory->begin() + 0x0200);
      (*s.memory)[0x11] = 0xC0;
      (*s.memory)[0x1FE] = static_cast<std::uint8_t>(pulled);
      s.registers.p = static_cast<std::uint8_t>(start | flag::I);  // no interrupt
      s.registers.sp = 0xFD;
      s.registers.a = static_cast<std::uint8_t>(start);
      s.registers.pc = 0x0200;
      for (int n = 1; n <= kProgramSteps; ++n) {
        restart(ref, s);
        for (int i = 0; i < n; ++i) ref.cpu.step6502();
        restart(batched, s);
        batched.cpu.run6502(n);
        ASSERT_EQ(fields(batched.cpu), fields(ref.cpu))
            << "p " << start << ", pulled " << pulled << ", " << n << " steps";
        ASSERT_TRUE(batched.bus->memory == ref.bus->memory)
            << "p " << start << ", pulled " << pulled << ", " << n << " steps";
      }
    }
  }
}

// Long batches of random lengths, each continuing from the last, cover the longest stretches and
// many interrupt periods.
TEST(Batch, LongBatchesMatchSingleSteps) {
  RecordingRig ref;
  RecordingRig batched;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const Start start = randomStart(seed);
    restart(ref, start);
    restart(batched, start);
    std::mt19937 rng(seed);
    for (int batch = 0; batch < 12; ++batch) {
      const int n = 1 + static_cast<int>(rng() % 5000);
      for (int i = 0; i < n; ++i) ref.cpu.step6502();
      batched.cpu.run6502(n);
      ASSERT_EQ(fields(batched.cpu), fields(ref.cpu)) << "program " << seed << ", batch " << batch;
      ASSERT_TRUE(batched.bus->memory == ref.bus->memory) << "program " << seed << ", " << batch;
      ASSERT_TRUE(batched.bus->log == ref.bus->log) << "program " << seed << ", " << batch;
      ref.bus->log.clear();
      batched.bus->log.clear();
    }
  }
}

}  // namespace
}  // namespace m6502::test
