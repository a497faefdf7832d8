// The core on the board's bus: INC and DEC change the array in place, except where the board says
// an address is write-protected (its program ROM).
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "vorlix.h"

namespace vorlix::test {
namespace {

// The board with every handler call logged, so that a test sees which accesses went through the
// memory map and which went straight to the array.
struct LoggingBoard : Board {
  std::vector<std::int32_t> reads;
  std::vector<std::int32_t> writes;

  std::uint8_t boardRead(std::int32_t address, m6502::CpuState& cpu) {
    reads.push_back(address);
    return Board::boardRead(address, cpu);
  }
  void write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState& cpu) {
    writes.push_back(address);
    Board::write6502(address, byte, cpu);
  }
};
static_assert(m6502::Bus<LoggingBoard>);

constexpr std::int32_t kCode = 0x0300;

struct Rig {
  std::unique_ptr<LoggingBoard> board = std::make_unique<LoggingBoard>();
  m6502::Cpu6502<LoggingBoard> cpu{*board};

  Rig() { cpu.init6502(1); }
  std::uint8_t& at(std::int32_t address) {
    return board->memory[static_cast<std::size_t>(address)];
  }
  void load(std::initializer_list<std::uint8_t> bytes) {
    std::int32_t i = kCode;
    for (auto b : bytes) at(i++) = b;
    cpu.pc = kCode;
  }
  int step() {
    const std::int32_t before = cpu.cycleCount;
    cpu.step6502();
    return cpu.cycleCount - before;
  }
};

struct IncDecCase {
  const char* what;
  std::uint8_t opcode;  // abs form: 0xEE INC, 0xCE DEC
  std::int32_t address;
  std::uint8_t before;
  std::uint8_t stored;  // memory[address] afterwards
  std::uint8_t p;       // N and Z afterwards (bit 5 set)
};

// Byte 0x0000 holds 0x80, so flags read back through the mirror show N.
// clang-format off
const IncDecCase kIncDec[] = {
    {"INC in RAM changes in place",          0xEE, 0x3FFF, 0x7F, 0x80, 0xA0},
    {"INC of ROM leaves it, flags from 80",  0xEE, 0x4000, 0x7F, 0x7F, 0xA0},
    {"DEC of ROM leaves it, flags from 00",  0xCE, 0x7FFF, 0x01, 0x01, 0x22},
    {"INC of FF in ROM, flags from 00",      0xEE, 0x5123, 0xFF, 0xFF, 0x22},
    {"INC above ROM in place, mirror flags", 0xEE, 0x8000, 0x05, 0x06, 0xA0},
};
// clang-format on

class IncDec : public testing::TestWithParam<IncDecCase> {};

TEST_P(IncDec, ChangeMemoryInPlaceExceptTheProgramRom) {
  const IncDecCase& t = GetParam();
  Rig m;
  m.at(0x0000) = 0x80;
  m.at(t.address) = t.before;
  m.load(
      {t.opcode, static_cast<std::uint8_t>(t.address), static_cast<std::uint8_t>(t.address >> 8)});
  m.cpu.p = 0x20;
  EXPECT_EQ(m.step(), 6);
  EXPECT_EQ(m.at(t.address), t.stored);
  EXPECT_EQ(m.cpu.p, t.p);
  EXPECT_TRUE(m.board->writes.empty());  // no write handler, in ROM or elsewhere
  EXPECT_EQ(m.board->reads, std::vector<std::int32_t>{t.address});  // one read, for the flags
}

INSTANTIATE_TEST_SUITE_P(Rom, IncDec, testing::ValuesIn(kIncDec),
                         [](const testing::TestParamInfo<IncDecCase>& param) {
                           std::string name;
                           for (const char* s = param.param.what; *s; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           return name;
                         });

// ASL of a ROM address behaves the same way, through the refused write.
TEST(IncDecRom, MatchesAslThere) {
  Rig m;
  m.at(0x5000) = 0xC1;
  m.load({0x0E, 0x00, 0x50});  // ASL $5000
  m.cpu.p = 0x20;
  m.step();
  EXPECT_EQ(m.at(0x5000), 0xC1);
  EXPECT_EQ(m.cpu.p, 0xA1);  // from 0x82, carry out of bit 7
  EXPECT_EQ(m.board->writes, std::vector<std::int32_t>{0x5000});
}

}  // namespace
}  // namespace vorlix::test
