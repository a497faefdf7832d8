// Addressing: the wrap rules of each mode, the pointer reads, which bytes go through the bus and
// which straight to the array, and what happens when pc leaves the array.
#include <memory>
#include <random>
#include <tuple>
#include <utility>

#include "CaseName.h"
#include "CpuRig.h"

namespace m6502::test {
namespace {

constexpr std::int32_t kCode = 0x0300;

// --- Wrap rules -----------------------------------------------------------------------------

struct EaCase {
  const char* what;
  std::vector<std::uint8_t> code;
  std::uint8_t x, y;
  std::int32_t ea;
};

// Pointer bytes are placed by the test below: 0x00FF/0x0100 hold 0x1234 (0x0000 holds 0x56 as a
// decoy for a wrapped high byte), and 0x12FF/0x1300, 0xFFFF/0x0000 and 0x4010 hold pointers too.
// clang-format off
const EaCase kEaCases[] = {
    {"zp,X wraps in page zero",            {0xB5, 0xF0}, 0x20, 0, 0x0010},
    {"zp,Y wraps in page zero",            {0xB6, 0xF0}, 0, 0x20, 0x0010},
    {"(zp,X) high byte from 0x0100",       {0xA1, 0xFE}, 0x01, 0, 0x1234},
    {"(zp),Y high byte from 0x0100",       {0xB1, 0xFF}, 0, 0x01, 0x1235},
    {"(zp) high byte from 0x0100",         {0xB2, 0xFF}, 0, 0, 0x1234},
    {"abs,X not wrapped at 0xFFFF",        {0xBD, 0xF0, 0xFF}, 0x20, 0, 0x10010},
    {"abs,Y reaches 0x100FE",              {0xB9, 0xFF, 0xFF}, 0, 0xFF, 0x100FE},
    {"(zp),Y not wrapped at 0xFFFF",       {0xB1, 0x20}, 0, 0x20, 0x10010},
    {"immediate is the operand's address", {0xA9, 0x00}, 0, 0, kCode + 1},
    {"JMP (abs) no page wrap",             {0x6C, 0xFF, 0x12}, 0, 0, 0xABCD},
    {"JMP (abs) wraps only at 0xFFFF",     {0x6C, 0xFF, 0xFF}, 0, 0, 0x5678},
    {"JMP (abs,X)",                        {0x7C, 0x00, 0x40}, 0x10, 0, 0x3EF0},
    {"JMP (abs,X) pointer wraps",          {0x7C, 0xFF, 0xFF}, 0x01, 0, 0x3456},
};
// clang-format on

class EffectiveAddress : public testing::TestWithParam<EaCase> {};

TEST_P(EffectiveAddress, FollowsTheModesWrapRule) {
  const EaCase& t = GetParam();
  FlatRig m;
  m.load(kCode, t.code);
  m.poke(0x00FF, {0x34, 0x12});  // pointer across the end of page zero
  m.at(0x0000) = 0x56;           // what a wrapped high byte would read
  m.poke(0x0020, {0xF0, 0xFF});  // (zp),Y base 0xFFF0
  m.poke(0x12FF, {0xCD, 0xAB});  // JMP ($12FF): high byte at 0x1300
  m.at(0x1200) = 0x99;           // what a page-wrapped high byte would read
  m.at(0xFFFF) = 0x78;           // JMP ($FFFF): high byte from 0x0000 (0x56)
  m.setVector(0x4010, 0x3EF0);
  m.at(0x0001) = 0x34;  // JMP ($FFFF,X) with X = 1: pointer 0x0000
  m.cpu.x = t.x;
  m.cpu.y = t.y;
  m.step();
  EXPECT_EQ(t.code[0] == 0x6C || t.code[0] == 0x7C ? m.cpu.pc : m.cpu.ea, t.ea);
}

INSTANTIATE_TEST_SUITE_P(Modes, EffectiveAddress, testing::ValuesIn(kEaCases),
                         vorlix::test::CaseNameOf());

TEST(EffectiveAddress, IndexedStoreLandsAboveTheSixteenBitSpace) {
  FlatRig m;
  m.load(kCode, {0x9D, 0xFF, 0xFF});  // STA $FFFF,X with X = 0xFF
  m.cpu.a = 0xA5;
  m.cpu.x = 0xFF;
  m.step();
  EXPECT_EQ(m.at(0x100FE), 0xA5);
  EXPECT_EQ(m.at(0x00FE), 0x00);
}

TEST(EffectiveAddress, IndAbsXLeavesPcOnTheOperandUntilJmpTakesIt) {
  FlatRig m;
  m.load(kCode, {0x7C, 0x00, 0x60});
  m.setVector(0x6004, 0x1357);
  m.cpu.x = 0x04;
  m.cpu.pc = kCode + 1;      // as the fetch leaves it
  m.cpu.addrMode6502(0x7C);  // the resolver alone
  EXPECT_EQ(m.cpu.pointer, 0x6004);
  EXPECT_EQ(m.cpu.ea, 0x1357);
  EXPECT_EQ(m.cpu.pc, kCode + 1);
  m.cpu.ea = 77;
  m.cpu.addrMode6502(0xEA);  // implied: nothing
  EXPECT_EQ(m.cpu.ea, 77);
  EXPECT_EQ(m.cpu.pc, kCode + 1);
}

// --- The resolver chosen at run time --------------------------------------------------------

// Opcode Op's mode, resolved both ways by two processors in one state: everything a mode routine
// can change must come out the same, the bus reads and their order included.
template <int Op>
void expectResolversAgree(const Memory& image, std::uint8_t y) {
  RecordingRig dispatched;
  RecordingRig runTime;
  for (RecordingRig* m : {&dispatched, &runTime}) {
    m->bus->memory = image;
    m->cpu.pc = kCode + 1;  // as the fetch leaves it
    m->cpu.opcode = static_cast<std::uint8_t>(Op);
    m->cpu.x = 0x21;
    m->cpu.y = y;
    m->cpu.cycleCount = 100;
  }
  dispatched.cpu.addrMode6502<Op>();
  runTime.cpu.addrMode6502(static_cast<std::uint8_t>(Op));
  const auto state = [](const RecordingRig& m) {
    return std::tuple{m.cpu.ea, m.cpu.pc, m.cpu.pointer, m.cpu.value, m.cpu.cycleCount};
  };
  EXPECT_EQ(state(runTime), state(dispatched)) << "opcode " << Op << ", y " << int{y};
  EXPECT_EQ(runTime.bus->log, dispatched.bus->log) << "opcode " << Op << ", y " << int{y};
}

template <int... Op>
void expectResolversAgree(const Memory& image, std::uint8_t y, std::integer_sequence<int, Op...>) {
  (expectResolversAgree<Op>(image, y), ...);
}

// With Y = 0 no (zp),Y pointer crosses a page; with Y = 0xFF nearly every one does, so the page
// rule of each form is put to the test.
TEST(Resolver, RunTimeFormMatchesTheDispatchedOne) {
  std::mt19937 random(17);
  auto image = std::make_unique<Memory>();
  for (const std::uint8_t y : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    for (auto& byte : *image) byte = static_cast<std::uint8_t>(random());
    expectResolversAgree(*image, y, std::make_integer_sequence<int, 256>{});
  }
}

// --- Bus paths ------------------------------------------------------------------------------

struct PathCase {
  const char* what;
  std::vector<std::uint8_t> code;
  std::vector<std::int32_t> reads;   // boardRead calls, in order
  std::vector<std::int32_t> writes;  // write6502 calls, in order
};

// x = 1, y = 2, sp = 0xFF; pointers at 0x40 (-> 0x1234) and 0x41 (-> 0x0012 across into 0x42).
// clang-format off
const PathCase kPaths[] = {
    {"fetch and implied: nothing",       {0xEA},             {},                         {}},
    {"immediate operand via bus",        {0xA9, 0x05},       {0x0301},                   {}},
    {"zp operand byte straight",         {0xA5, 0x80},       {0x0080},                   {}},
    {"zp,X operand byte via bus",        {0xB5, 0x80},       {0x0301, 0x0081},           {}},
    {"zp,Y operand byte straight",       {0xB6, 0x80},       {0x0082},                   {}},
    {"abs operand bytes straight",       {0xAD, 0x34, 0x12}, {0x1234},                   {}},
    {"abs,X",                            {0xBD, 0x34, 0x12}, {0x1235},                   {}},
    {"(zp,X) pointer straight",          {0xA1, 0x3F},       {0x1234},                   {}},
    {"(zp),Y everything via bus",        {0xB1, 0x40},       {0x0301, 0x40, 0x41, 0x1236}, {}},
    {"(zp) high pointer byte via bus",   {0xB2, 0x40},       {0x0041, 0x1234},           {}},
    {"store writes once, reads nothing", {0x8D, 0x34, 0x12}, {},                         {0x1234}},
    {"STA (zp),Y",                       {0x91, 0x40},       {0x0301, 0x40, 0x41},       {0x1236}},
    {"read-modify-write",                {0x0E, 0x34, 0x12}, {0x1234},                   {0x1234}},
    {"TSB",                              {0x04, 0x80},       {0x0080},                   {0x0080}},
    {"INC in place, read back",          {0xEE, 0x34, 0x12}, {0x1234},                   {}},
    {"PHA straight",                     {0x48},             {},                         {}},
    {"PHP",                              {0x08},             {},                         {}},
    {"PHX through the bus",              {0xDA},             {},                         {0x01FF}},
    {"PHY",                              {0x5A},             {},                         {0x01FF}},
    {"pulls straight",                   {0x68},             {},                         {}},
    {"JSR pushes via bus",               {0x20, 0x00, 0x05}, {},                         {0x01FF, 0x01FE}},
    {"BRK pushes via bus, vector not",   {0x00},             {},                         {0x01FF, 0x01FE, 0x01FD}},
    {"branch displacement straight",     {0x80, 0x10},       {},                         {}},
    {"JMP (abs) pointer straight",       {0x6C, 0x40, 0x00}, {},                         {}},
};
// clang-format on

class BusPath : public testing::TestWithParam<PathCase> {};

TEST_P(BusPath, GoesThroughTheHandlersOnlyWhereItShould) {
  const PathCase& t = GetParam();
  RecordingRig m;
  m.load(kCode, t.code);
  m.poke(0x40, {0x34, 0x12, 0x00});
  m.cpu.x = 1, m.cpu.y = 2, m.cpu.sp = 0xFF;
  m.step();
  EXPECT_EQ(m.bus->reads(), t.reads);
  EXPECT_EQ(m.bus->writes(), t.writes);
}

INSTANTIATE_TEST_SUITE_P(Accesses, BusPath, testing::ValuesIn(kPaths), vorlix::test::CaseNameOf());

// Straight accesses see the array itself, where the bus would mirror: fetch, operand bytes,
// pointers and pulls above 0x7FFF read the upper part of the array.
TEST(BusPath, StraightReadsAreNotMirrored) {
  RecordingRig m;
  m.load(0x8000, {0xAD, 0x00, 0x90});  // LDA $9000, fetched from the array at 0x8000
  m.at(0x0000) = 0xEA;                 // what the mirror would fetch instead
  m.at(0x9000) = 0x11;                 // never seen: the load goes through the bus
  m.at(0x1000) = 0x22;
  m.step();
  EXPECT_EQ(m.cpu.pc, 0x8003);
  EXPECT_EQ(m.cpu.a, 0x22);
}

// --- pc outside the array ---------------------------------------------------------------------

// A fetch wraps an out-of-range pc to its low 16 bits; every pc inside the array, 0x10000 and up
// included, is fetched as it is.
TEST(PcOutOfRange, BranchBelowZeroWrapsAtTheNextFetch) {
  FlatRig m;
  m.load(0x0000, {0xD0, 0xFC});  // BNE -4 from 0x0002
  m.poke(0xFFFE, {0xA9, 0x77});  // LDA #$77
  m.cpu.p = 0x20;
  m.step();
  EXPECT_EQ(m.cpu.pc, -2);  // the branch itself does not wrap
  m.step();
  EXPECT_EQ(m.cpu.a, 0x77);
  EXPECT_EQ(m.cpu.pc, 0x10000);
}

TEST(PcOutOfRange, RunPastTheEndReadsOperandsAsZeroAndWraps) {
  FlatRig m;
  constexpr std::int32_t last = kMemorySize - 1;  // 131744
  m.at(last) = 0xAD;  // LDA abs, operands in the two bytes after the address space
  m.at(0x0000) = 0x3C;
  m.cpu.pc = last;
  m.step();
  EXPECT_EQ(m.cpu.ea, 0x0000);
  EXPECT_EQ(m.cpu.a, 0x3C);
  EXPECT_EQ(m.cpu.pc, kMemorySize + 2);
  m.at((kMemorySize + 2) & 0xFFFF) = 0xE8;  // INX
  m.step();
  EXPECT_EQ(m.cpu.x, 1);
  EXPECT_EQ(m.cpu.pc, ((kMemorySize + 2) & 0xFFFF) + 1);
}

TEST(PcOutOfRange, PcInsideTheArrayAboveFFFFIsNotWrapped) {
  FlatRig m;
  m.load(0x10005, {0xE8});  // INX
  m.at(0x0005) = 0xC8;      // INY, what a wrapped fetch would run
  m.step();
  EXPECT_EQ(m.cpu.x, 1);
  EXPECT_EQ(m.cpu.y, 0);
  EXPECT_EQ(m.cpu.pc, 0x10006);
  m.load(kMemorySize - 1, {0xE8});
  m.step();
  EXPECT_EQ(m.cpu.x, 2);
}

// Any byte sequence, any start: the core stays inside the array (the sanitizer build also checks
// every subscript) and ea stays inside the address space: the modes form at most 0x100FE, and an
// immediate operand's address is pc itself, at most the first guard byte. No write reaches past
// 0x100FE, so the guard bytes stay 0.
TEST(PcOutOfRange, ArbitraryCodeStaysInBounds) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    FlatRig m;
    for (std::int32_t i = 0; i < kMemorySize; ++i) m.at(i) = static_cast<std::uint8_t>(rng());
    m.cpu.pc = static_cast<std::int32_t>(rng() % kMemorySize);
    m.cpu.sp = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 200000; ++i) {
      m.cpu.step6502();
      ASSERT_GE(m.cpu.ea, -128);
      ASSERT_LE(m.cpu.ea, kMemorySize);
      ASSERT_GE(m.cpu.pc, -128);
      ASSERT_LE(m.cpu.pc, kMemorySize + 2 + 127);
    }
    EXPECT_EQ(m.at(kMemorySize), 0);
    EXPECT_EQ(m.at(kMemorySize + 1), 0);
  }
}

}  // namespace
}  // namespace m6502::test
