// The board self-test ROM set, run headless: on the real board it reports PASS; on a board with
// one rule broken it names the check that catches that rule.
#include <gtest/gtest.h>

#include "CaseName.h"
#include "RomRun.h"

namespace vorlix::test {
namespace {

// Where the self-test writes its verdict: RESULT_ROW and NAME_COL of selftest.s.
constexpr int kResultRow = 26;
constexpr int kResultColumn = 3;
constexpr int kMaxFrames = 200;  // it needs about ten

// Runs frames the way Machine::runFrame does, on any processor, until the self-test has written
// its verdict; returns the verdict.
template <class Cpu>
std::string runSelfTest(Cpu& cpu, Board& board, std::int32_t finished) {
  for (int frame = 0; frame < kMaxFrames && board.memory[finished] != 0xA5; ++frame) {
    for (int i = 0; i < Machine::kStepsPerFrame; ++i) cpu.step6502();
    board.memory[kPortIn0] = kFrameEnd;
  }
  EXPECT_EQ(board.memory[finished], 0xA5) << "the self-test did not finish";
  return playfieldText(board, kResultColumn, kResultRow, 20);
}

class SelfTest : public ::testing::Test {
 protected:
  SteadyRandom random;
  Labels labels{kSelfTestLabels};
  std::unique_ptr<Machine> machine = startMachine(kSelfTestDir, random);
};

TEST_F(SelfTest, PassesOnTheBoard) {
  ASSERT_TRUE(machine->ready());
  ImageSurface surface;
  int frames = 0;
  while (machine->board.memory[labels["finished"]] != 0xA5 && frames++ < kMaxFrames) {
    machine->runFrame(surface);
  }
  EXPECT_EQ(playfieldText(machine->board, kResultColumn, kResultRow, 20), "PASS");
  // Every check is listed with its mark.
  EXPECT_EQ(playfieldText(machine->board, kResultColumn, 4, 22), "ADC BINARY        OK");
  EXPECT_EQ(playfieldText(machine->board, kResultColumn, 22, 22), "ADDRESSING        OK");
}

TEST_F(SelfTest, AHeldKeyFailsTheInputPorts) {
  machine->board.keyState[kKeyRight] = 1;
  EXPECT_EQ(runSelfTest(machine->cpu, machine->board, labels["finished"]), "INPUT PORTS");
  EXPECT_EQ(playfieldText(machine->board, kResultColumn, 4 + 14, 22), "INPUT PORTS       FAIL");
}

// A board with one rule of its memory map broken, for the self-test to catch.
enum class Broken { romWrite, readMirror, counterWrite, counterRead, fixedRandom, frameSignal };

struct BrokenBus {
  Board& board;
  m6502::Memory& memory;
  Broken rule;

  std::uint8_t boardRead(std::int32_t address, m6502::CpuState& cpu) {
    const auto index = static_cast<std::size_t>(address);
    switch (rule) {
      case Broken::readMirror:  // the upper half read as stored, not as its mirror
        if (address >= kMirror) return memory[index];
        break;
      case Broken::counterRead:  // 0x2680 reads 0 but leaves the count alone
        if (address == kClearCountRead) return 0x00;
        break;
      case Broken::fixedRandom:  // 0x0408 as random as its neighbours
        if (address == kRandomAFixed) return board.boardRead(kRandomA, cpu);
        break;
      case Broken::frameSignal:  // 0x2000 loses the stored low bits the programs wait on
        if (address == kPortIn0) {
          return static_cast<std::uint8_t>(board.boardRead(address, cpu) & ~kFrameSignalBits);
        }
        break;
      default:
        break;
    }
    return board.boardRead(address, cpu);
  }
  void write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState& cpu) {
    const auto index = static_cast<std::size_t>(address);
    if (rule == Broken::romWrite && board.writeProtected(address)) {
      memory[index] = byte;
      return;
    }
    if (rule == Broken::counterWrite && address == kClearCountWrite) {
      memory[index] = byte;  // stored, but the count goes on
      return;
    }
    board.write6502(address, byte, cpu);
  }
  bool writeProtected(std::int32_t address) const { return board.writeProtected(address); }
  void seedRandom(std::uint64_t seed) { board.seedRandom(seed); }
};
static_assert(m6502::Bus<BrokenBus>);

struct BrokenCase {
  const char* what;
  Broken rule;
  const char* failure;
};

class SelfTestOnBrokenBoard : public SelfTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(SelfTestOnBrokenBoard, NamesTheCheckThatCatchesIt) {
  BrokenBus bus{machine->board, machine->board.memory, GetParam().rule};
  m6502::Cpu6502<BrokenBus> cpu{bus};
  cpu.init6502(1);
  cpu.reset6502();
  EXPECT_EQ(runSelfTest(cpu, machine->board, labels["finished"]), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SelfTestOnBrokenBoard,
    ::testing::Values(BrokenCase{"RomWritable", Broken::romWrite, "ROM WRITE"},
                      BrokenCase{"NoReadMirror", Broken::readMirror, "READ MIRROR"},
                      BrokenCase{"CounterWriteKeepsCount", Broken::counterWrite, "COUNTER CLEAR"},
                      BrokenCase{"CounterReadKeepsCount", Broken::counterRead, "COUNTER CLEAR"},
                      BrokenCase{"RandomAtTheFixedByte", Broken::fixedRandom, "RANDOM BLOCKS"},
                      BrokenCase{"PortLowBitsLost", Broken::frameSignal, "INPUT PORTS"}),
    CaseNameOf());

}  // namespace
}  // namespace vorlix::test
