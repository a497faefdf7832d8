// The memory map: input ports, pseudo-random blocks, mirrors, ROM write protection and the
// counter-clearing addresses.
#include <gtest/gtest.h>

#include <vector>

#include "RomSet.h"

namespace vorlix::test {
namespace {

// Hands out given values of r in order.
struct ScriptedRandom {
  std::vector<double> values;
  std::size_t next = 0;
  static double draw(void* self) {
    auto* s = static_cast<ScriptedRandom*>(self);
    return s->values.at(s->next++);
  }
};

struct PortCase {
  std::vector<std::uint8_t> held;
  std::int32_t address;
  std::uint8_t expected;
};

// The stored byte plays no part in these three ports, whatever it is.
TEST(InputPorts, ComposedFromHeldKeys) {
  // Laid out by hand: one case a line, the columns aligned.
  // clang-format off
  const PortCase cases[] = {
      {{},                                       kPortIn1,    0xFF},
      {{kKeyCtrl},                               kPortIn1,    0xEF},
      {{kKey2},                                  kPortIn1,    0xDF},
      {{kKey2, kKeyCtrl},                        kPortIn1,    0xCF},
      {{kKey1, kKey3, kKeyLeft},                 kPortIn1,    0xFF},  // other keys leave it alone
      {{},                                       kPortStick,  0xFF},
      {{kKeyRight},                              kPortStick,  0xFE},
      {{kKeyLeft},                               kPortStick,  0xFD},
      {{kKeyDown},                               kPortStick,  0xFB},
      {{kKeyUp},                                 kPortStick,  0xF7},
      {{kKey3},                                  kPortStick,  0xDF},
      {{kKeyUp, kKey3},                          kPortStick,  0xD7},
      {{kKeyUp, kKey3},                          kPortStick2, 0xF7},  // key 3 only at 0x2010
      {{kKeyLeft, kKeyUp, kKeyRight, kKeyDown},  kPortStick,  0xF0},
      {{kKeyLeft, kKeyUp, kKeyRight, kKeyDown},  kPortStick2, 0xF0},
      {{kKeyCtrl, kKey1, kKey2},                 kPortStick,  0xFF},
      {{kKeyCtrl, kKey1, kKey2},                 kPortStick2, 0xFF},
  };
  // clang-format on
  // Read as a single step does, and as a frame does, with the keys latched.
  for (const bool latched : {false, true}) {
    for (const PortCase& c : cases) {
      for (std::uint8_t stored : {0x00, 0xFF, 0x5A}) {
        auto board = std::make_unique<Board>();
        m6502::CpuState cpu;
        for (std::uint8_t key : c.held) board->keyState[key] = 1;
        if (latched) board->latchPorts();
        board->memory[static_cast<std::size_t>(c.address)] = stored;
        EXPECT_EQ(board->boardRead(c.address, cpu), c.expected)
            << std::hex << "address 0x" << c.address << ", " << c.held.size() << " keys held, 0x"
            << int{stored} << " stored" << (latched ? ", latched" : "");
      }
    }
  }
}

struct Port2000Case {
  std::uint8_t stored;  // written by the processor through write6502
  std::vector<std::uint8_t> held;
  std::uint8_t expected;
};

TEST(InputPorts, Port2000KeepsLowBitsOfStoredByteAndStoresTheResult) {
  const Port2000Case cases[] = {
      {0x80, {}, 0xF0},
      {0x5A, {}, 0xFA},
      {0x5A, {kKey1, kKeyCtrl}, 0xCA},
      {0x0F, {kKey1}, 0xDF},
      {0xFF, {kKeyCtrl}, 0xEF},
      {0x00, {kKey2, kKey3}, 0xF0},  // keys of other ports leave it alone
  };
  for (const bool latched : {false, true}) {
    for (const Port2000Case& c : cases) {
      auto board = std::make_unique<Board>();
      m6502::CpuState cpu;
      for (std::uint8_t key : c.held) board->keyState[key] = 1;
      if (latched) board->latchPorts();
      board->write6502(kPortIn0, c.stored, cpu);
      EXPECT_EQ(board->boardRead(kPortIn0, cpu), c.expected)
          << std::hex << int{c.stored} << (latched ? ", latched" : "");
      EXPECT_EQ(board->memory[kPortIn0], c.expected);
      // Once composed, the byte reads the same again (its upper bits were replaced).
      EXPECT_EQ(board->boardRead(kPortIn0, cpu), c.expected);
      // A write between reads comes through: its low bits are the frame signal.
      board->write6502(kPortIn0, 0x03, cpu);
      EXPECT_EQ(board->boardRead(kPortIn0, cpu), (c.expected & 0xF0) | 0x03);
    }
  }
}

// A frame holds the keys of its start for all its reads, and the next frame sees keys changed
// in between; after a frame the ports follow keyState again at every read.
TEST(InputPorts, AFrameReadsTheKeysHeldAtItsStart) {
  RomSet roms;
  // loop: LDA $2010 ; STA $10 ; LDA $2000 ; STA $11 ; LDA $2001 ; STA $12 ; LDA $2011 ;
  //       STA $13 ; BRA loop
  roms.put(0x4000, {0xAD, 0x10, 0x20, 0x85, 0x10, 0xAD, 0x00, 0x20, 0x85, 0x11, 0xAD,
                    0x01, 0x20, 0x85, 0x12, 0xAD, 0x11, 0x20, 0x85, 0x13, 0x80, 0xEA})
      .vectors(0x4000, 0x4000);
  auto machine = startedMachine(roms);
  ImageSurface surface;
  const auto ports = [&] {
    const auto& m = machine->board.memory;
    return std::vector<int>{m[0x10], m[0x11], m[0x12], m[0x13]};
  };
  machine->setKey(kKeyRight, true);
  machine->setKey(kKeyCtrl, true);
  machine->runFrame(surface);
  EXPECT_EQ(ports(), (std::vector<int>{0xFE, 0xE0, 0xEF, 0xFE}));
  machine->setKey(kKeyRight, false);
  machine->setKey(kKeyCtrl, false);
  machine->setKey(kKey1, true);
  machine->runFrame(surface);
  EXPECT_EQ(ports(), (std::vector<int>{0xFF, 0xD0, 0xFF, 0xFF}));
  machine->setKey(kKey1, false);
  EXPECT_EQ(machine->board.boardRead(kPortIn0, machine->cpu) & 0xF0, 0xF0);
  machine->setKey(kKeyUp, true);
  EXPECT_EQ(machine->board.boardRead(kPortStick2, machine->cpu), 0xF7);
}

TEST(InputPorts, FollowKeyChangesBetweenReads) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  board->keyState[kKeyRight] = 1;
  EXPECT_EQ(board->boardRead(kPortStick2, cpu), 0xFE);
  board->keyState[kKeyRight] = 0;
  EXPECT_EQ(board->boardRead(kPortStick2, cpu), 0xFF);
}

struct RandomCase {
  std::int32_t address;
  double r;
  std::uint8_t expected;
};

TEST(RandomBlocks, MapRToBytesRoundingHalvesToEven) {
  const RandomCase cases[] = {
      // Block A: round(r * 256 - 1) mod 256.
      {0x0400, 0.0, 0xFF},
      {0x0400, 1.0 / 512, 0x00},    // -0.5 -> 0
      {0x040F, 3.0 / 512, 0x00},    //  0.5 -> 0
      {0x0401, 5.0 / 512, 0x02},    //  1.5 -> 2
      {0x0402, 255.0 / 512, 0x7E},  // 126.5 -> 126
      {0x0403, 257.0 / 512, 0x80},  // 127.5 -> 128
      {0x0404, 0.5, 0x7F},
      {0x0405, 0.1, 0x19},              // 24.6 -> 25
      {0x0406, 1.0 / 1024, 0xFF},       // -0.75 -> -1
      {0x0407, 1.0 - 0x1.0p-53, 0xFF},  // just below 255 -> 255
      // Block B: round(r * 255 - 1) mod 256, nine addresses.
      {0x0800, 0.0, 0xFF},
      {0x0800, 0.5, 0x7E},              // 126.5 -> 126
      {0x0807, 0.25, 0x3F},             // 62.75 -> 63
      {0x0801, 1.0 - 0x1.0p-53, 0xFE},  // just below 254 -> 254
  };
  for (const RandomCase& c : cases) {
    auto board = std::make_unique<Board>();
    m6502::CpuState cpu;
    ScriptedRandom script{{c.r}};
    board->setRandomSource(&ScriptedRandom::draw, &script);
    EXPECT_EQ(board->boardRead(c.address, cpu), c.expected)
        << std::hex << "address 0x" << c.address << std::dec << ", r = " << c.r;
    EXPECT_EQ(script.next, 1u);
  }
}

TEST(RandomBlocks, FixedBytesStillDrawAValue) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  ScriptedRandom script{{0.5, 0.0, 0.5, 0.0}};
  board->setRandomSource(&ScriptedRandom::draw, &script);
  EXPECT_EQ(board->boardRead(0x0408, cpu), 0x40);  // takes 0.5 and discards it
  EXPECT_EQ(board->boardRead(0x0400, cpu), 0xFF);  // so this one gets 0.0
  EXPECT_EQ(board->boardRead(0x0808, cpu), 0x00);
  EXPECT_EQ(board->boardRead(0x0800, cpu), 0xFF);
  EXPECT_EQ(script.next, 4u);
}

TEST(RandomBlocks, OwnGeneratorAdvancesOnFixedBytesToo) {
  // Two boards with one seed: reading 0x0408 first must use up exactly one value.
  auto a = std::make_unique<Board>();
  auto b = std::make_unique<Board>();
  m6502::CpuState cpu;
  a->seedRandom(1234);
  b->seedRandom(1234);
  EXPECT_EQ(a->boardRead(0x0408, cpu), 0x40);
  b->boardRead(0x0401, cpu);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a->boardRead(0x0401, cpu), b->boardRead(0x0401, cpu));

  a->seedRandom(99);
  b->seedRandom(99);
  EXPECT_EQ(a->boardRead(0x0808, cpu), 0x00);
  b->boardRead(0x0802, cpu);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a->boardRead(0x0802, cpu), b->boardRead(0x0802, cpu));
}

TEST(RandomBlocks, OwnGeneratorCoversTheByteRange) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  board->seedRandom(7);
  std::array<int, 256> seen{};
  for (int i = 0; i < 20000; ++i) ++seen[board->boardRead(0x0400, cpu)];
  for (int byte = 0; byte < 256; ++byte) EXPECT_GT(seen[static_cast<std::size_t>(byte)], 0) << byte;
  std::array<int, 256> seenB{};
  for (int i = 0; i < 20000; ++i) ++seenB[board->boardRead(0x0800, cpu)];
  for (int byte = 0; byte < 255; ++byte)
    EXPECT_GT(seenB[static_cast<std::size_t>(byte)], 0) << byte;
  EXPECT_GT(seenB[0xFF], 0);  // -1
}

TEST(RandomBlocks, StoredBytesNeverComeBack) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  ScriptedRandom script{{0.0, 0.0}};
  board->setRandomSource(&ScriptedRandom::draw, &script);
  board->write6502(0x0405, 0x33, cpu);
  board->write6502(0x0803, 0x33, cpu);
  EXPECT_EQ(board->memory[0x0405], 0x33);
  EXPECT_EQ(board->boardRead(0x0405, cpu), 0xFF);
  EXPECT_EQ(board->boardRead(0x0803, cpu), 0xFF);
}

struct PlainReadCase {
  std::int32_t address;
  std::int32_t storedAt;  // where the byte that the read must return lives
};

TEST(MemoryMap, MirrorsOfSpecialAddressesAreNotSpecial) {
  const PlainReadCase cases[] = {
      {0xA000, 0x2000}, {0xA001, 0x2001},  {0xA010, 0x2010}, {0xA011, 0x2011}, {0xA680, 0x2680},
      {0x8408, 0x0408}, {0x8400, 0x0400},  {0x8808, 0x0808}, {0x8800, 0x0800}, {0xC000, 0x4000},
      {0xFFFC, 0x7FFC}, {0x100FE, 0x00FE}, {0x0410, 0x0410}, {0x0809, 0x0809}, {0x2002, 0x2002},
      {0x2600, 0x2600}, {0x04FF, 0x04FF},  {0x08FF, 0x08FF}, {0x2012, 0x2012}, {0x267F, 0x267F},
      {0x2681, 0x2681}, {0x03FF, 0x03FF},  {0x0500, 0x0500}, {0x1000, 0x1000}, {0x13EF, 0x13EF},
      {0x1FFF, 0x1FFF}, {0x2100, 0x2100},  {0x25FF, 0x25FF},
  };
  for (const PlainReadCase& c : cases) {
    auto board = std::make_unique<Board>();
    m6502::CpuState cpu;
    cpu.cycleCount = 1234;
    ScriptedRandom script{};  // any draw would throw
    board->setRandomSource(&ScriptedRandom::draw, &script);
    board->keyState[kKeyCtrl] = board->keyState[kKeyUp] = board->keyState[kKey1] = 1;
    board->memory[static_cast<std::size_t>(c.storedAt)] = 0x5A;
    if (c.address != c.storedAt) board->memory[static_cast<std::size_t>(c.address)] = 0x99;
    EXPECT_EQ(board->boardRead(c.address, cpu), 0x5A) << std::hex << c.address;
    EXPECT_EQ(board->memory[static_cast<std::size_t>(c.storedAt)], 0x5A);
    EXPECT_EQ(cpu.cycleCount, 1234);
  }
}

TEST(MemoryMap, WritesStoreUnmaskedAndNeverTouchTheRom) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  board->memory[0x4000] = 0x11;
  board->memory[0x6000] = 0x22;
  board->write6502(0x6000, 0x77, cpu);
  board->write6502(0x4000, 0x77, cpu);
  board->write6502(0x7FFF, 0x77, cpu);
  EXPECT_EQ(board->memory[0x6000], 0x22);
  EXPECT_EQ(board->memory[0x4000], 0x11);
  EXPECT_EQ(board->memory[0x7FFF], 0x00);
  cpu.cycleCount = 1234;
  board->write6502(0x3FFF, 0x01, cpu);
  board->write6502(0x8000, 0x02, cpu);
  board->write6502(0xC000, 0x03, cpu);
  board->write6502(0x100FE, 0x04, cpu);
  board->write6502(0x25FF, 0x05, cpu);
  board->write6502(0x2601, 0x06, cpu);
  EXPECT_EQ(board->memory[0x3FFF], 0x01);
  EXPECT_EQ(board->memory[0x8000], 0x02);
  EXPECT_EQ(board->memory[0xC000], 0x03);
  EXPECT_EQ(board->memory[0x100FE], 0x04);
  EXPECT_EQ(board->memory[0x25FF], 0x05);
  EXPECT_EQ(board->memory[0x2601], 0x06);
  EXPECT_EQ(cpu.cycleCount, 1234);                 // only 0x2600 clears
  EXPECT_EQ(board->boardRead(0xC000, cpu), 0x11);  // the ROM byte, not the stored one
}

TEST(MemoryMap, CounterClearingAddresses) {
  auto board = std::make_unique<Board>();
  m6502::CpuState cpu;
  cpu.cycleCount = 5000;
  board->memory[0x2680] = 0x66;
  EXPECT_EQ(board->boardRead(0x2680, cpu), 0x00);
  EXPECT_EQ(cpu.cycleCount, 0);
  cpu.cycleCount = 5000;
  board->write6502(0x2600, 0x42, cpu);
  EXPECT_EQ(cpu.cycleCount, 0);
  EXPECT_EQ(board->boardRead(0x2600, cpu), 0x42);
  cpu.cycleCount = 5000;
  board->write6502(0x2680, 0x42, cpu);  // only a read clears here
  EXPECT_EQ(board->boardRead(0x2600, cpu), 0x42);
  EXPECT_EQ(cpu.cycleCount, 5000);
  EXPECT_EQ(board->memory[0x2680], 0x42);
}

// --- On the running processor --------------------------------------------------------------------

constexpr std::int32_t kHandler = 0x6000;  // interrupt handler address in these images

// Program: CLI, then the given instruction, then NOPs; counts the steps after the instruction up
// to the first one that enters the interrupt.
int stepsUntilInterrupt(std::initializer_list<std::uint8_t> instruction) {
  RomSet roms;
  roms.program.fill(0xEA);  // NOP, 2 cycles
  roms.put(0x4000, {0x58}).put(0x4001, instruction).vectors(0x4000, kHandler);
  auto machine = startedMachine(roms);
  machine->cpu.step6502();  // CLI
  machine->cpu.step6502();  // the instruction under test
  for (int steps = 1; steps <= 10000; ++steps) {
    machine->cpu.step6502();
    if (machine->cpu.pc == kHandler) return steps;
  }
  return -1;
}

TEST(CounterClearing, RealLoadsAndStoresPostponeTheInterrupt) {
  struct Case {
    const char* assembly;
    std::initializer_list<std::uint8_t> bytes;
    int steps;
  };
  // After CLI (2 cycles) and a 4-cycle absolute access the count is 6 unless the access cleared
  // it; NOPs add 2 each, and the interrupt is entered on the step that reaches 8000.
  const Case cases[] = {
      {"LDA $2681", {0xAD, 0x81, 0x26}, 3997},
      {"LDA $2680", {0xAD, 0x80, 0x26}, 4000},
      {"LDX $2680", {0xAE, 0x80, 0x26}, 4000},
      {"BIT $2680", {0x2C, 0x80, 0x26}, 4000},
      {"LDA $A680", {0xAD, 0x80, 0xA6}, 3997},  // a mirror does not clear
      {"STA $2600", {0x8D, 0x00, 0x26}, 4000},
      {"STZ $2600", {0x9C, 0x00, 0x26}, 4000},
      {"STA $2601", {0x8D, 0x01, 0x26}, 3997},
      {"STA $2680", {0x8D, 0x80, 0x26}, 3997},  // a store there does not clear
      {"LDA $2600", {0xAD, 0x00, 0x26}, 3997},  // nor a load here
  };
  for (const Case& c : cases) EXPECT_EQ(stepsUntilInterrupt(c.bytes), c.steps) << c.assembly;
}

TEST(CounterClearing, AProgramThatKeepsClearingIsNeverInterrupted) {
  RomSet roms;
  // 4000: CLI
  // 4001: LDA $2680   ; clears the count
  // 4004: STA $2600   ; and again
  // 4007: INC $10
  // 4009: BRA $4001
  roms.put(0x4000, {0x58, 0xAD, 0x80, 0x26, 0x8D, 0x00, 0x26, 0xE6, 0x10, 0x80, 0xF6});
  // 6000: INC $11 ; RTI
  roms.put(kHandler, {0xE6, 0x11, 0x40}).vectors(0x4000, kHandler);
  auto machine = startedMachine(roms);
  ImageSurface surface;
  for (int frame = 0; frame < 10; ++frame) machine->runFrame(surface);
  EXPECT_EQ(machine->board.memory[0x11], 0);
  EXPECT_GT(machine->board.memory[0x10], 0);
  EXPECT_EQ(machine->board.memory[0x2600], 0x00);  // A was 0 from the cleared read

  // Without the clearing accesses the handler runs.
  roms.put(0x4001, {0xAD, 0x81, 0x26, 0x8D, 0x01, 0x26});
  auto plain = startedMachine(roms);
  for (int frame = 0; frame < 10; ++frame) plain->runFrame(surface);
  EXPECT_GT(plain->board.memory[0x11], 0);
}

TEST(RomProtection, ProcessorWritesAndReadModifyWrites) {
  struct Case {
    const char* assembly;
    std::initializer_list<std::uint8_t> bytes;
    std::int32_t address;
    std::uint8_t before;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"STA $5000", {0x8D, 0x00, 0x50}, 0x5000, 0x10, 0x10},
      {"STZ $7FFC", {0x9C, 0xFC, 0x7F}, 0x7FFC, 0x10, 0x10},
      {"INC $5000", {0xEE, 0x00, 0x50}, 0x5000, 0x10, 0x10},
      {"DEC $4000", {0xCE, 0x00, 0x40}, 0x4000, 0x10, 0x10},
      {"ASL $6000", {0x0E, 0x00, 0x60}, 0x6000, 0x10, 0x10},
      {"TSB $6000", {0x0C, 0x00, 0x60}, 0x6000, 0x10, 0x10},
      {"INC $3FFF", {0xEE, 0xFF, 0x3F}, 0x3FFF, 0x10, 0x11},
      {"DEC $8000", {0xCE, 0x00, 0x80}, 0x8000, 0x10, 0x0F},
  };
  for (const Case& c : cases) {
    RomSet roms;
    roms.put(0x4100, c.bytes).vectors(0x4100, kHandler);
    auto machine = startedMachine(roms);
    auto& memory = machine->board.memory;
    memory[static_cast<std::size_t>(c.address)] = c.before;
    machine->cpu.a = 0xFF;
    machine->cpu.step6502();
    EXPECT_EQ(memory[static_cast<std::size_t>(c.address)], c.after) << c.assembly;
  }
}

}  // namespace
}  // namespace vorlix::test
