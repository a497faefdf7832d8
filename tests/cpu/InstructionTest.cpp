// The flag rules of each instruction family, this board's decimal correction included, and the
// bus path of INC and DEC.
#include <string>

#include "CaseName.h"
#include "CpuRig.h"

namespace m6502::test {
namespace {

// Code sits above the zero page and the stack page (0x0100-0x01FF), so loading an instruction
// cannot overlap the byte at kZp or anything pushed.
constexpr std::int32_t kCode = 0x0300;
// The zero-page rows spell this address out as their second code byte, 0x80, so changing it here
// means changing those rows too. In an immediate row such as LDY # an 0x80 is plain data.
constexpr std::int32_t kZp = 0x80;  // the zero-page operand of the memory forms below

// One row is the machine before and after a single instruction. Rows are filled by position, so
// the members must stay in the order of the table's columns.
struct FlagCase {
  const char* what;
  std::vector<std::uint8_t> code;  // at kCode
  // Rows that use no memory put 0 here and expect 0 back, which also catches a stray write to kZp.
  std::uint8_t a, x, y, p, m;      // before; m is the byte at kZp
  // pOut is the whole flag byte, so a row also pins the flags its instruction must leave alone.
  // For C0+C0 the sum is 0x180: a becomes 0x80, C and N are set, and V stays clear because two
  // negatives gave a negative, hence 0x20 + 0x80 + 0x01 = 0xA1.
  std::uint8_t aOut, xOut, yOut, pOut, mOut;
  // The total, not just the map's figure: ADC # is 3 in the map, so binary rows expect 3 + 1 = 4
  // and rows with D set expect 3.
  int cycles;
};

// p: 0x20 is bit 5 alone; C 0x01, Z 0x02, D 0x08, V 0x40, N 0x80.
// clang-format off
const FlagCase kFlagCases[] = {
    // what                                    code          a     x     y     p     m      a'    x'    y'    p'    m'  cyc
    {"ADC FF+01 wraps to 0 with C",            {0x69, 0x01}, 0xFF, 0, 0, 0x20, 0,     0x00, 0, 0, 0x23, 0, 4},
    {"ADC 7F+01 overflows",                    {0x69, 0x01}, 0x7F, 0, 0, 0x20, 0,     0x80, 0, 0, 0xE0, 0, 4},
    {"ADC C0+C0 carries, no overflow",         {0x69, 0xC0}, 0xC0, 0, 0, 0x20, 0,     0x80, 0, 0, 0xA1, 0, 4},
    {"ADC 90+90 carries and overflows",        {0x69, 0x90}, 0x90, 0, 0, 0x20, 0,     0x20, 0, 0, 0x61, 0, 4},
    {"ADC 50+50 overflows into N",             {0x69, 0x50}, 0x50, 0, 0, 0x20, 0,     0xA0, 0, 0, 0xE0, 0, 4},
    {"ADC adds the carry in",                  {0x69, 0x01}, 0x01, 0, 0, 0x21, 0,     0x03, 0, 0, 0x20, 0, 4},
    {"ADC decimal 58+46",                      {0x69, 0x46}, 0x58, 0, 0, 0x28, 0,     0x04, 0, 0, 0x69, 0, 3},
    {"ADC decimal 99+01",                      {0x69, 0x01}, 0x99, 0, 0, 0x28, 0,     0x00, 0, 0, 0x2B, 0, 3},
    {"ADC decimal 15+27",                      {0x69, 0x27}, 0x15, 0, 0, 0x28, 0,     0x42, 0, 0, 0x28, 0, 3},
    {"ADC decimal 09+09 gives non-BCD 12",     {0x69, 0x09}, 0x09, 0, 0, 0x28, 0,     0x12, 0, 0, 0x28, 0, 3},
    {"ADC decimal 90+90 drops the carry",      {0x69, 0x90}, 0x90, 0, 0, 0x28, 0,     0x20, 0, 0, 0x68, 0, 3},
    {"SBC 00-01 borrows",                      {0xE9, 0x01}, 0x00, 0, 0, 0x21, 0,     0xFF, 0, 0, 0xA0, 0, 4},
    {"SBC 05-05 is zero",                      {0xE9, 0x05}, 0x05, 0, 0, 0x21, 0,     0x00, 0, 0, 0x23, 0, 4},
    {"SBC 80-01 overflows",                    {0xE9, 0x01}, 0x80, 0, 0, 0x21, 0,     0x7F, 0, 0, 0x61, 0, 4},
    {"SBC subtracts the borrow in",            {0xE9, 0x01}, 0x05, 0, 0, 0x20, 0,     0x03, 0, 0, 0x21, 0, 4},
    {"SBC decimal 50-20",                      {0xE9, 0x20}, 0x50, 0, 0, 0x29, 0,     0x30, 0, 0, 0x29, 0, 3},
    {"SBC decimal 20-50 borrows",              {0xE9, 0x50}, 0x20, 0, 0, 0x29, 0,     0x70, 0, 0, 0x28, 0, 3},
    {"SBC decimal 00-01",                      {0xE9, 0x01}, 0x00, 0, 0, 0x29, 0,     0x99, 0, 0, 0xA8, 0, 3},
    {"SBC decimal 10-01",                      {0xE9, 0x01}, 0x10, 0, 0, 0x29, 0,     0x09, 0, 0, 0x29, 0, 3},
    {"SBC decimal 99-00 gives non-BCD 33",     {0xE9, 0x00}, 0x99, 0, 0, 0x29, 0,     0x33, 0, 0, 0x28, 0, 3},
    {"CMP below",                              {0xC9, 0x20}, 0x10, 0, 0, 0x20, 0,     0x10, 0, 0, 0xA0, 0, 3},
    {"CMP equal",                              {0xC9, 0x42}, 0x42, 0, 0, 0x20, 0,     0x42, 0, 0, 0x23, 0, 3},
    {"CMP 00 with FF is unsigned",             {0xC9, 0xFF}, 0x00, 0, 0, 0x20, 0,     0x00, 0, 0, 0x20, 0, 3},
    {"CPX above",                              {0xE0, 0x7F}, 0, 0x80, 0, 0x20, 0,     0, 0x80, 0, 0x21, 0, 3},
    {"CPY zp below",                           {0xC4, 0x80}, 0, 0, 0x05, 0x20, 0x06,  0, 0, 0x05, 0xA0, 0x06, 3},
    {"BIT # takes N and V from the operand",   {0x89, 0xC0}, 0x3F, 0, 0, 0x20, 0,     0x3F, 0, 0, 0xE2, 0, 2},
    {"BIT zp clears N, V and Z",               {0x24, 0x80}, 0x01, 0, 0, 0xE2, 0x01,  0x01, 0, 0, 0x20, 0x01, 3},
    {"TSB: Z from the new byte",               {0x04, 0x80}, 0x01, 0, 0, 0x22, 0x02,  0x01, 0, 0, 0x20, 0x03, 3},
    {"TSB keeps N, V and C",                   {0x04, 0x80}, 0x00, 0, 0, 0xE1, 0x00,  0x00, 0, 0, 0xE3, 0x00, 3},
    {"TRB clears to zero",                     {0x14, 0x80}, 0x01, 0, 0, 0x20, 0x01,  0x01, 0, 0, 0x22, 0x00, 3},
    {"TRB: Z from the new byte",               {0x14, 0x80}, 0x01, 0, 0, 0x22, 0x03,  0x01, 0, 0, 0x20, 0x02, 3},
    {"ROL zp carries in and out",              {0x26, 0x80}, 0, 0, 0, 0x21, 0x80,     0, 0, 0, 0x21, 0x01, 5},
    {"ROL zp into N",                          {0x26, 0x80}, 0, 0, 0, 0x20, 0x7F,     0, 0, 0, 0xA0, 0xFE, 5},
    {"ROR zp carries in and out",              {0x66, 0x80}, 0, 0, 0, 0x21, 0x01,     0, 0, 0, 0xA1, 0x80, 5},
    {"ASL zp",                                 {0x06, 0x80}, 0, 0, 0, 0x20, 0x81,     0, 0, 0, 0x21, 0x02, 5},
    {"LSR zp to zero",                         {0x46, 0x80}, 0, 0, 0, 0xA0, 0x01,     0, 0, 0, 0x23, 0x00, 5},
    {"LSR zp",                                 {0x46, 0x80}, 0, 0, 0, 0x20, 0x02,     0, 0, 0, 0x20, 0x01, 5},
    {"ASL A",                                  {0x0A},       0x80, 0, 0, 0x20, 0,     0x00, 0, 0, 0x23, 0, 2},
    {"LSR A",                                  {0x4A},       0x81, 0, 0, 0xA0, 0,     0x40, 0, 0, 0x21, 0, 2},
    {"ROL A",                                  {0x2A},       0x80, 0, 0, 0x20, 0,     0x00, 0, 0, 0x23, 0, 2},
    {"ROR A",                                  {0x6A},       0x02, 0, 0, 0x21, 0,     0x81, 0, 0, 0xA0, 0, 2},
    {"DEC zp 00 wraps",                        {0xC6, 0x80}, 0, 0, 0, 0x20, 0x00,     0, 0, 0, 0xA0, 0xFF, 5},
    {"DEC zp 05",                              {0xC6, 0x80}, 0, 0, 0, 0xA2, 0x05,     0, 0, 0, 0x20, 0x04, 5},
    {"DEC zp to zero",                         {0xC6, 0x80}, 0, 0, 0, 0x20, 0x01,     0, 0, 0, 0x22, 0x00, 5},
    {"INC zp FF wraps",                        {0xE6, 0x80}, 0, 0, 0, 0xA0, 0xFF,     0, 0, 0, 0x22, 0x00, 5},
    {"INX FF wraps",                           {0xE8},       0, 0xFF, 0, 0x20, 0,     0, 0x00, 0, 0x22, 0, 2},
    {"DEY 00 wraps",                           {0x88},       0, 0, 0x00, 0x20, 0,     0, 0, 0xFF, 0xA0, 0, 2},
    {"INA into N",                             {0x1A},       0x7F, 0, 0, 0x20, 0,     0x80, 0, 0, 0xA0, 0, 2},
    {"DEA to zero",                            {0x3A},       0x01, 0, 0, 0x20, 0,     0x00, 0, 0, 0x22, 0, 2},
    {"LDA # zero",                             {0xA9, 0x00}, 0x55, 0, 0, 0xA0, 0,     0x00, 0, 0, 0x22, 0, 3},
    {"LDA # negative",                         {0xA9, 0x80}, 0x55, 0, 0, 0x22, 0,     0x80, 0, 0, 0xA0, 0, 3},
    {"LDX zp zero",                            {0xA6, 0x80}, 0, 0x55, 0, 0xA0, 0x00,  0, 0x00, 0, 0x22, 0x00, 3},
    {"LDY # negative",                         {0xA0, 0x80}, 0, 0, 0x55, 0x22, 0,     0, 0, 0x80, 0xA0, 0, 3},
    {"TXS sets no flag",                       {0x9A},       0, 0x00, 0, 0xA0, 0,     0, 0x00, 0, 0xA0, 0, 2},
    {"TSX of 0x80 sets N",                     {0xBA},       0, 0x00, 0, 0x22, 0,     0, 0x80, 0, 0xA0, 0, 2},
};
// clang-format on

class FlagRules : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagRules, GiveTheResultFlagsAndCycles) {
  const FlagCase& t = GetParam();
  // A new rig for each row keeps flags and memory from leaking between cases. Its constructor has
  // already run init6502, which fills the cycle table that step depends on.
  FlatRig m;
  m.load(kCode, t.code);
  m.at(kZp) = t.m;
  auto& c = m.cpu;
  // Registers are set after the rig is built, so these values are the ones the instruction sees.
  // The stack pointer is the same for all rows; 0x80 is what lets the TSX row expect x = 0x80 with
  // N set.
  c.a = t.a, c.x = t.x, c.y = t.y, c.p = t.p, c.sp = 0x80;
  // This check also executes the instruction, so it has to stay ahead of the comparisons below.
  EXPECT_EQ(m.step(), t.cycles);
  EXPECT_EQ(c.a, t.aOut);
  EXPECT_EQ(c.x, t.xOut);
  EXPECT_EQ(c.y, t.yOut);
  EXPECT_EQ(c.p, t.pOut);
  EXPECT_EQ(m.at(kZp), t.mOut);
}

// The last argument builds each case's test name; GoogleTest requires those names to be unique
// within the suite, so a new row must not repeat one.
INSTANTIATE_TEST_SUITE_P(Families, FlagRules, testing::ValuesIn(kFlagCases),
                         vorlix::test::CaseNameOf());

// --- INC and DEC ---------------------------------------------------------------------------------
// Whether INC and DEC may change a byte is the bus's answer; the board's, for its program ROM, is
// tested with the board.

// The flat bus protects nothing, so INC and DEC change 0x4000-0x7FFF as any other byte.
TEST(IncDecFlatBus, ChangeTheProgramRomRangeLikeAnyByte) {
  struct Case {
    std::uint8_t opcode;  // INC abs, DEC abs, INC abs,X (X = 0)
    // 0x4000 and 0x7FFF are the two ends of the range and 0x6000 lies inside it, so an off-by-one
    // at either border would show.
    std::int32_t address;
    std::uint8_t after;
  };
  for (const Case& t :
       {Case{0xEE, 0x6000, 0x43}, Case{0xCE, 0x6000, 0x41}, Case{0xFE, 0x6000, 0x43},
        Case{0xEE, 0x4000, 0x43}, Case{0xCE, 0x7FFF, 0x41}}) {
    FlatRig m;
    // INC gives 0x43 and DEC gives 0x41, so a dropped write, which leaves 0x42, fails for both.
    m.at(t.address) = 0x42;
    // The operand goes in low byte first: 0x7FFF is stored as FF 7F.
    m.load(kCode, {t.opcode, static_cast<std::uint8_t>(t.address),
                   static_cast<std::uint8_t>(t.address >> 8)});
    m.step();
    EXPECT_EQ(m.at(t.address), t.after) << int{t.opcode} << " at " << t.address;
    // The core's value field must hold the new byte as well as memory.
    EXPECT_EQ(m.cpu.value, t.after);
  }
}

// In place means no write handler: INC of the counter-clearing address keeps the count.
TEST(IncDecRam, BypassTheWriteHandler) {
  RecordingRig m;
  // at() reaches the array directly, so this setup leaves no entry in the log and cannot clear the
  // counter.
  m.at(0x2600) = 0x10;
  m.load(kCode, {0xEE, 0x00, 0x26});  // INC $2600
  // A count well above zero makes a clear visible: INC must end at 100 + 6 = 106, while a pass
  // through the write handler would lose the 100.
  m.cpu.cycleCount = 100;
  m.step();
  EXPECT_EQ(m.at(0x2600), 0x11);
  EXPECT_EQ(m.cpu.cycleCount, 106);
  EXPECT_TRUE(m.bus->writes().empty());

  // The contrast case: the same address does clear the counter when the handler is used. Loading
  // again overwrites the INC and moves pc back to kCode.
  m.load(kCode, {0x8D, 0x00, 0x26});  // STA $2600 does go through it
  m.step();
  // Exactly 0 means STA adds no cycles after its write. The count drops from 106, so the return
  // value of step would be negative and is ignored.
  EXPECT_EQ(m.cpu.cycleCount, 0);
}

// A read that clears the counter discards the instruction's base cycles; the binary extra cycle
// of ADC and SBC comes after the read and still counts.
TEST(CounterClearingRead, KeepsTheExtraCyclesAddedAfterIt) {
  struct Case {
    std::uint8_t opcode, p;
    // What remains on the counter once the read has zeroed it, not the cost of the instruction.
    int after;
  };
  // ADC with p 0x20 and SBC with p 0x21 are binary and keep 1. With D set (0x28) ADC has no extra
  // cycle, and LDA never has one, so both end at 0.
  for (const Case& t :
       {Case{0x6D, 0x20, 1}, Case{0xED, 0x21, 1}, Case{0x6D, 0x28, 0}, Case{0xAD, 0x20, 0}}) {
    RecordingRig m;
    m.load(kCode, {t.opcode, 0x80, 0x26});  // ADC/SBC/LDA $2680
    m.cpu.p = t.p;
    // If the read failed to clear the counter, the result would stay above 5000 rather than be 0
    // or 1.
    m.cpu.cycleCount = 5000;
    m.step();
    // The counter is read directly because step's difference means nothing after a clear: for
    // binary ADC it would be 1 - 5000 = -4999.
    EXPECT_EQ(m.cpu.cycleCount, t.after) << int{t.opcode} << " p " << int{t.p};
  }
}

}  // namespace
}  // namespace m6502::test
