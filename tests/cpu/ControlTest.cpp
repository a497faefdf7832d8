// Flow of control and the processor's own state: the stack, reset, interrupt entry, BRK/RTI,
// JSR/RTS, branches and jumps, the periodic interrupt check and the extra cycles.
#include "CaseName.h"
#include "CpuRig.h"

namespace m6502::test {
namespace {

// Runs short programs placed in memory and compares registers, stack bytes, pc and cycles with
// worked values. Most tests set the processor's fields by hand, execute one or a few instructions
// and look at the state left behind. Those on a RecordingRig also read the bus log, which tells
// accesses made through the handlers from those made straight to the array. The periodic interrupt
// tests preset cycleCount just below 8000, so that a single instruction decides whether the check
// fires. The two bytes of this target differ, so a vector read in the wrong order would show.
constexpr std::uint16_t kIrqTarget = 0x4321;

// --- Stack ---------------------------------------------------------------------------------------

TEST(Stack, PushesAndPullsWrapWithinPageOne) {
  struct Case {
    std::uint8_t opcode, sp;
    std::int32_t address;
    std::uint8_t spOut;
  };
  // A push writes at 0x0100 + sp and then decrements sp as a byte, so from 0x00 it goes to 0xFF
  // and never leaves page one.
  for (const Case& t : {Case{0x48, 0x00, 0x0100, 0xFF},     // PHA at 00
                        Case{0x48, 0xFF, 0x01FF, 0xFE},     // PHA at FF
                        Case{0xDA, 0x00, 0x0100, 0xFF},     // PHX
                        Case{0x5A, 0x00, 0x0100, 0xFF}}) {  // PHY
    FlatRig m;
    m.load(0x0300, {t.opcode});
    // One value in all three registers lets the same check serve whichever one the opcode pushes.
    m.cpu.a = m.cpu.x = m.cpu.y = 0x5C;
    m.cpu.sp = t.sp;
    m.step();
    EXPECT_EQ(m.at(t.address), 0x5C) << int{t.opcode};
    EXPECT_EQ(m.cpu.sp, t.spOut);
  }
  // A pull increments sp first and then reads, so 0xFF wraps to 0x00 before the access.
  for (std::uint8_t opcode : {std::uint8_t{0x68}, std::uint8_t{0xFA}, std::uint8_t{0x7A}}) {
    FlatRig m;  // PLA, PLX, PLY at FF read 0x0100
    m.load(0x0300, {opcode});
    m.at(0x0100) = 0x9E;
    m.cpu.sp = 0xFF;
    m.step();
    EXPECT_EQ(opcode == 0x68 ? m.cpu.a : opcode == 0xFA ? m.cpu.x : m.cpu.y, 0x9E);
    EXPECT_EQ(m.cpu.sp, 0x00);
  }
}

// The three loads of zero between the pushes and the pulls wipe A, X and Y, so the final values
// can only have come from the stack. From sp = 0x01 the pushes land at 0x0101, 0x0100, 0x01FF and
// 0x01FE.
TEST(Stack, RegistersComeBackAcrossNestedPushes) {
  FlatRig m;
  // PHX PHA PHY PHP ; PLP PLY PLA PLX, around sp = 0x01 so the stack wraps
  m.load(0x0300,
         {0xDA, 0x48, 0x5A, 0x08, 0xA2, 0x00, 0xA9, 0x00, 0xA0, 0x00, 0x28, 0x7A, 0x68, 0xFA});
  auto& c = m.cpu;
  c.a = 0x11, c.x = 0x22, c.y = 0x33, c.p = 0xC1, c.sp = 0x01;
  // Four pushes, three loads and four pulls.
  for (int i = 0; i < 11; ++i) m.step();
  EXPECT_EQ(c.a, 0x11);
  EXPECT_EQ(c.x, 0x22);
  EXPECT_EQ(c.y, 0x33);
  EXPECT_EQ(c.p, 0x61);  // PLP gave 0xE1 (bit 5 forced); the pulls after it cleared N
  EXPECT_EQ(c.sp, 0x01);
  EXPECT_EQ(m.at(0x0101), 0x22);
  EXPECT_EQ(m.at(0x01FE), 0xC1);  // PHP pushed p as it was, bit 5 clear
}

TEST(Stack, PlpForcesBitFiveAndPhpPushesBitsAsTheyAre) {
  struct Case {
    std::uint8_t pulled, p;
  };
  for (const Case& t : {Case{0x00, 0x20}, Case{0xFF, 0xFF}, Case{0x08, 0x28}}) {
    FlatRig m;
    m.load(0x0300, {0x28, 0x08});  // PLP ; PHP
    m.at(0x01FF) = t.pulled;
    // PLP moves sp to 0xFF, so the PHP after it writes over the same byte at 0x01FF.
    m.cpu.sp = 0xFE;
    m.step();
    EXPECT_EQ(m.cpu.p, t.p);
    m.step();
    EXPECT_EQ(m.at(0x01FF), t.p);  // B not forced on by PHP
  }
  // After a reset p is 0x34, which has bit 4 set, and PHP pushes it unchanged; the 0x20 case above
  // shows that bit 4 comes from the register and not from the push.
  FlatRig m;
  m.setVector(0x7FFC, 0x0300);
  m.at(0x0300) = 0x08;
  m.cpu.reset6502();
  m.step();
  EXPECT_EQ(m.at(0x01FF), 0x34);
}

// --- Reset and interrupt entry ----------------------------------------------------------------

TEST(Reset, LoadsRegistersAndTheVectorAndKeepsEverythingElse) {
  RecordingRig m;
  m.setVector(0x7FFC, 0x5000);
  m.at(0x1234) = 0x77;
  auto& c = m.cpu;
  // Every field gets a value that reset would not give it, so both a missed load and an unwanted
  // change show up. Keeping cycleCount at 7999 means that a reset does not restart the interrupt
  // period.
  c.a = c.x = c.y = 0x12, c.p = 0xCB, c.sp = 0x40, c.pc = 0x9999;
  c.cycleCount = 7999, c.ea = 0x1234, c.value = 9, c.sum = 300, c.savedCarry = 1;
  c.pointer = 0xBEEF, c.opcode = 0x6C;
  const Memory before = m.bus->memory;
  c.reset6502();
  EXPECT_EQ(c.a, 0);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.p, 0x34);
  EXPECT_EQ(c.sp, 0xFF);
  EXPECT_EQ(c.pc, 0x5000);
  EXPECT_EQ(c.cycleCount, 7999);
  EXPECT_EQ(c.ea, 0x1234);
  EXPECT_EQ(c.value, 9);
  EXPECT_EQ(c.sum, 300);
  EXPECT_EQ(c.savedCarry, 1);
  EXPECT_EQ(c.pointer, 0xBEEF);
  EXPECT_EQ(c.opcode, 0x6C);
  EXPECT_TRUE(m.bus->memory == before);
  EXPECT_TRUE(m.bus->log.empty());  // the vector is read straight from the array
}

TEST(Interrupt, PushesPcAndStatusThroughTheBusAndTakesTheVector) {
  struct Case {
    std::int32_t pc;
    std::uint8_t p, sp;
    std::int32_t hi, lo, st;
    std::uint8_t pOut;
  };
  for (const Case& t :
       {Case{0x7012, 0x30, 0xFF, 0x01FF, 0x01FE, 0x01FD, 0x34},
        Case{0x7012, 0x38, 0x01, 0x0101, 0x0100, 0x01FF, 0x3C},      // wraps; D kept
        Case{0x10005, 0xC3, 0x80, 0x0180, 0x017F, 0x017E, 0xC7}}) {  // pc past 0xFFFF
    RecordingRig m;
    m.setVector(0x7FFE, kIrqTarget);
    auto& c = m.cpu;
    c.pc = t.pc, c.p = t.p, c.sp = t.sp, c.cycleCount = 123;
    c.irq6502();
    EXPECT_EQ(m.at(t.hi), static_cast<std::uint8_t>(t.pc >> 8));
    EXPECT_EQ(m.at(t.lo), static_cast<std::uint8_t>(t.pc));
    EXPECT_EQ(m.at(t.st), t.p);  // bit 4 as it was
    EXPECT_EQ(c.sp, static_cast<std::uint8_t>(t.sp - 3));
    EXPECT_EQ(c.p, t.pOut);
    EXPECT_EQ(c.pc, kIrqTarget);
    EXPECT_EQ(c.cycleCount, 123);
    EXPECT_EQ(m.bus->writes(), (std::vector<std::int32_t>{t.hi, t.lo, t.st}));
    EXPECT_TRUE(m.bus->reads().empty());
  }
}

TEST(Interrupt, BrkPushesPcPlusTwoAndRtiReturnsThere) {
  RecordingRig m;
  m.setVector(0x7FFE, kIrqTarget);
  m.load(0x5000, {0x00, 0xEA});  // BRK and its skipped byte
  m.at(kIrqTarget) = 0x40;       // RTI
  auto& c = m.cpu;
  c.sp = 0xFF, c.p = 0x28;
  EXPECT_EQ(m.step(), 7);
  EXPECT_EQ(m.at(0x01FF), 0x50);
  EXPECT_EQ(m.at(0x01FE), 0x02);
  EXPECT_EQ(m.at(0x01FD), 0x28);  // B not forced on in the pushed byte
  EXPECT_EQ(c.sp, 0xFC);
  EXPECT_EQ(c.p, 0x3C);  // B and I set, D kept
  EXPECT_EQ(c.pc, kIrqTarget);
  EXPECT_EQ(m.bus->writes(), (std::vector<std::int32_t>{0x01FF, 0x01FE, 0x01FD}));
  EXPECT_EQ(m.step(), 6);
  EXPECT_EQ(c.pc, 0x5002);
  EXPECT_EQ(c.p, 0x28);
  EXPECT_EQ(c.sp, 0xFF);
  EXPECT_TRUE(m.bus->reads().empty());  // pulls and vector straight from the array
}

TEST(Interrupt, RtiForcesBitFiveAndKeepsTheRest) {
  struct Case {
    std::uint8_t pulled, p;
  };
  for (const Case& t : {Case{0x00, 0x20}, Case{0xCF, 0xEF}}) {
    FlatRig m;
    m.load(0x0300, {0x40});
    // In the order RTI pulls them: status, low byte of pc, high byte.
    m.poke(0x01FD, {t.pulled, 0x34, 0x12});
    m.cpu.sp = 0xFC;
    m.step();
    EXPECT_EQ(m.cpu.p, t.p);
    EXPECT_EQ(m.cpu.pc, 0x1234);  // no + 1
  }
}

// --- Subroutines -----------------------------------------------------------------------------

TEST(Subroutine, JsrPushesReturnMinusOneAndRtsAddsOne) {
  RecordingRig m;
  m.load(0x6000, {0x20, 0x23, 0x71});  // JSR $7123
  m.at(0x7123) = 0x60;                 // RTS
  m.cpu.sp = 0xFF;
  EXPECT_EQ(m.step(), 6);
  EXPECT_EQ(m.at(0x01FF), 0x60);
  EXPECT_EQ(m.at(0x01FE), 0x02);
  EXPECT_EQ(m.cpu.sp, 0xFD);
  EXPECT_EQ(m.cpu.pc, 0x7123);
  EXPECT_EQ(m.bus->writes(), (std::vector<std::int32_t>{0x01FF, 0x01FE}));
  EXPECT_EQ(m.step(), 6);
  EXPECT_EQ(m.cpu.pc, 0x6003);
  EXPECT_EQ(m.cpu.sp, 0xFF);
  EXPECT_TRUE(m.bus->reads().empty());
}

TEST(Subroutine, RtsPullsAcrossTheStackWrap) {
  FlatRig m;
  m.load(0x0300, {0x60});
  m.at(0x01FF) = 0x05;  // low
  m.at(0x0100) = 0x80;  // high
  m.cpu.sp = 0xFE;
  m.step();
  // 0x8005 was pulled, plus one.
  EXPECT_EQ(m.cpu.pc, 0x8006);
  EXPECT_EQ(m.cpu.sp, 0x00);
}

// --- Branches and jumps ----------------------------------------------------------------------

TEST(Branch, EachTestsItsFlagAndATakenBranchCostsOneMore) {
  struct Case {
    std::uint8_t opcode, flag;
    bool takenWhenSet;
  };
  const Case cases[] = {{0x10, flag::N, false}, {0x30, flag::N, true},  {0x50, flag::V, false},
                        {0x70, flag::V, true},  {0x90, flag::C, false}, {0xB0, flag::C, true},
                        {0xD0, flag::Z, false}, {0xF0, flag::Z, true}};
  for (const Case& t : cases) {
    for (bool set : {false, true}) {
      FlatRig m;
      m.load(0x50F0, {t.opcode, 0x20});  // crosses into page 0x51 when taken
      // Either the tested flag is the only one set besides bit 5, or it is the only bit clear, so
      // a branch that looked at another flag would decide wrongly.
      m.cpu.p = static_cast<std::uint8_t>(set ? 0x20 | t.flag : 0xFF & ~t.flag);
      const std::uint8_t p = m.cpu.p;
      const bool taken = set == t.takenWhenSet;
      EXPECT_EQ(m.step(), taken ? 3 : 2) << int{t.opcode} << " set " << set;
      // 0x50F2 + 0x20 is 0x5112: the target is on another page, yet a taken branch still costs
      // only 3 cycles.
      EXPECT_EQ(m.cpu.pc, taken ? 0x5112 : 0x50F2);
      if (!taken) {
        // The displacement is read even when the branch is not taken.
        EXPECT_EQ(m.cpu.value, 0x20);
      }
      EXPECT_EQ(m.cpu.p, p);
    }
  }
}

// The displacement counts from the address after the instruction, 0x5002: 0x80 is -128 and gives
// 0x4F82. ea ends up holding the signed displacement, not the target.
TEST(Branch, DisplacementIsSignedAndBraAlwaysTakesThreeCycles) {
  struct Case {
    std::uint8_t opcode, d;
    std::int32_t ea, pc;
  };
  for (const Case& t : {Case{0xD0, 0xFE, -2, 0x5000},  // BNE onto itself
                        Case{0xD0, 0x80, -128, 0x4F82}, Case{0xD0, 0x7F, 127, 0x5081},
                        Case{0x80, 0x00, 0, 0x5002}, Case{0x80, 0xFC, -4, 0x4FFE}}) {
    FlatRig m;
    m.load(0x5000, {t.opcode, t.d});
    // Z is clear, so each BNE is taken.
    m.cpu.p = 0x20;
    EXPECT_EQ(m.step(), 3);
    EXPECT_EQ(m.cpu.ea, t.ea);
    EXPECT_EQ(m.cpu.pc, t.pc);
  }
}

TEST(Jump, ThreeModesAndTheirCycles) {
  struct Case {
    std::vector<std::uint8_t> code;
    std::uint8_t x;
    int cycles;
    std::int32_t pc;
  };
  const Case cases[] = {
      {{0x4C, 0x34, 0x12}, 0, 3, 0x1234},     // JMP $1234
      {{0x6C, 0x00, 0x20}, 0, 5, 0x2BCD},     // JMP ($2000)
      {{0x7C, 0x00, 0x40}, 0x10, 6, 0x3EF0},  // JMP ($4000,X): pointer 0x4010
  };
  for (const Case& t : cases) {
    FlatRig m;
    m.load(0x0300, t.code);
    // Both pointers are in memory for every case, so a jump that used the wrong mode would land on
    // a different target.
    m.setVector(0x2000, 0x2BCD);
    m.setVector(0x4010, 0x3EF0);
    m.cpu.x = t.x;
    EXPECT_EQ(m.step(), t.cycles);
    EXPECT_EQ(m.cpu.pc, t.pc);
  }
}

// --- The periodic interrupt -------------------------------------------------------------------

struct IrqCase {
  const char* what;
  std::int32_t countBefore;
  std::uint8_t opcode;  // 0xEA NOP 2, 0x58 CLI 2, 0x78 SEI 2, 0x0E ASL abs 6
  std::uint8_t p;
  bool taken;
  // 0 whenever 8000 is reached, whether or not the interrupt is taken; 7998 + 6 = 8004 leaves 0,
  // not 4.
  std::int32_t countAfter;
};

// clang-format off
const IrqCase kIrqCases[] = {
    {"below 8000 nothing happens",       7997, 0xEA, 0x20, false, 7999},
    {"reaching 8000 takes it",           7998, 0xEA, 0x20, true, 0},
    {"with I set it is dropped",         7998, 0xEA, 0x24, false, 0},
    {"the overshoot is discarded",       7998, 0x0E, 0x20, true, 0},
    {"CLI in that step lets it in",      7998, 0x58, 0x24, true, 0},
    {"SEI in that step keeps it out",    7998, 0x78, 0x20, false, 0},
};
// clang-format on

class PeriodicInterrupt : public testing::TestWithParam<IrqCase> {};

TEST_P(PeriodicInterrupt, IsCheckedAfterTheInstruction) {
  const IrqCase& t = GetParam();
  FlatRig m;
  m.setVector(0x7FFE, kIrqTarget);
  // The two extra bytes are the operand of ASL; the one-byte opcodes end before them.
  m.load(0x0300, {t.opcode, 0x00, 0x12});
  m.cpu.p = t.p;
  m.cpu.sp = 0xFF;
  m.cpu.cycleCount = t.countBefore;
  m.cpu.step6502();
  EXPECT_EQ(m.cpu.cycleCount, t.countAfter);
  const std::int32_t next = t.opcode == 0x0E ? 0x0303 : 0x0301;
  if (t.taken) {
    EXPECT_EQ(m.cpu.pc, kIrqTarget);
    EXPECT_EQ(m.at(0x01FF), 0x03);
    EXPECT_EQ(m.at(0x01FE), static_cast<std::uint8_t>(next));
    EXPECT_TRUE((m.cpu.p & flag::I) != 0);
  } else {
    EXPECT_EQ(m.cpu.pc, next);
    EXPECT_EQ(m.cpu.sp, 0xFF);
  }
}

INSTANTIATE_TEST_SUITE_P(At8000Cycles, PeriodicInterrupt, testing::ValuesIn(kIrqCases),
                         vorlix::test::CaseNameOf());

TEST(PeriodicInterruptDropped, IsNotHeldPendingAndTheNextComesAfterAnother8000) {
  FlatRig m;
  m.setVector(0x7FFE, kIrqTarget);
  for (std::int32_t i = 0x0300; i < 0x4000; ++i) m.at(i) = 0xEA;
  m.at(0x0301) = 0x58;  // CLI right after the dropped request
  m.cpu.pc = 0x0300;
  m.cpu.p = 0x24;
  m.cpu.cycleCount = 7998;
  m.step();  // NOP reaches 8000 with I set
  EXPECT_EQ(m.cpu.cycleCount, 0);
  m.step();  // CLI: count 2, nothing comes back
  EXPECT_EQ(m.cpu.pc, 0x0302);
  for (int i = 0; i < 3998; ++i) m.cpu.step6502();
  EXPECT_EQ(m.cpu.cycleCount, 7998);
  EXPECT_EQ(m.cpu.pc, 0x0302 + 3998);
  m.cpu.step6502();
  EXPECT_EQ(m.cpu.pc, kIrqTarget);
}

// The store's own cycles are added before its write clears the counter; added afterwards they
// would leave 4. A taken interrupt would also leave 0, so it is pc that shows none came.
TEST(PeriodicInterrupt, AStoreThatClearsTheCounterPreventsIt) {
  RecordingRig m;
  m.load(0x0300, {0x8D, 0x00, 0x26});  // STA $2600
  m.cpu.p = 0x20;
  m.cpu.cycleCount = 7999;
  m.cpu.step6502();
  EXPECT_EQ(m.cpu.cycleCount, 0);
  EXPECT_EQ(m.cpu.pc, 0x0303);
}

// --- The (zp),Y page rule and the indexed modes' lack of one ----------------------------------

TEST(PageRule, OnlyTheSevenIndirectYReadsPayForAPageCrossing) {
  struct Case {
    std::uint16_t base;
    std::uint8_t y;
    std::int32_t ea;
    bool crosses;
  };
  const Case bases[] = {
      {0x20F0, 0x20, 0x2110, true}, {0x2010, 0x20, 0x2030, false}, {0xFFF0, 0x20, 0x10010, true}};
  for (const Case& b : bases) {
    // Steps through the eight (zp),Y opcodes, of which 0x91, the store, takes 6 cycles with or
    // without a crossing.
    for (int op = 0x11; op <= 0xF1; op += 0x20) {
      FlatRig m;
      m.load(0x0300, {static_cast<std::uint8_t>(op), 0x40});
      m.setVector(0x40, b.base);
      m.cpu.y = b.y;
      m.cpu.p = 0x28;  // decimal, so ADC and SBC add nothing of their own
      const bool read = op != 0x91;
      EXPECT_EQ(m.step(), (read ? 5 : 6) + (read && b.crosses ? 1 : 0)) << op << " " << b.base;
      EXPECT_EQ(m.cpu.ea, b.ea);
    }
  }
  // The indexed absolute modes never add a cycle.
  FlatRig m;
  // LDA $10F0,X ; LDA $10F0,Y ; STA $10F0,X, each reaching 0x1110 on the next page.
  m.load(0x0300, {0xBD, 0xF0, 0x10, 0xB9, 0xF0, 0x10, 0x9D, 0xF0, 0x10});
  m.cpu.x = m.cpu.y = 0x20;
  EXPECT_EQ(m.step(), 4);
  EXPECT_EQ(m.step(), 4);
  EXPECT_EQ(m.step(), 5);
}

}  // namespace
}  // namespace m6502::test
