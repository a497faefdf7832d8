// A whole program on the flat bus: a loop that walks a table through a (zp),Y pointer and calls a
// subroutine for each entry, which saves registers on the stack and adds the entry in decimal
// mode into a two-byte total. Checked by the machine state where the program halts.
#include <tuple>

#include "CpuRig.h"

namespace m6502::test {
namespace {

// Assembled at 0x0400.
// clang-format off
constexpr std::uint8_t kProgram[] = {
    0xA2, 0xFF,        // start:  LDX #$FF
    0x9A,              //         TXS
    0xA9, 0x35,        //         LDA #<table
    0x85, 0x10,        //         STA $10
    0xA9, 0x04,        //         LDA #>table
    0x85, 0x11,        //         STA $11
    0x64, 0x20,        //         STZ $20        ; total, low two digits
    0x64, 0x21,        //         STZ $21        ; total, high two digits
    0x64, 0x23,        //         STZ $23        ; calls made
    0xA0, 0x00,        //         LDY #$00
    0xB1, 0x10,        // next:   LDA ($10),Y
    0xF0, 0x06,        //         BEQ done       ; 0 ends the table
    0x20, 0x21, 0x04,  //         JSR addbcd
    0xC8,              //         INY
    0x80, 0xF6,        //         BRA next
    0x84, 0x22,        // done:   STY $22        ; entries seen
    0x80, 0xFE,        // halt:   BRA halt
    0x48,              // addbcd: PHA
    0x5A,              //         PHY
    0xF8,              //         SED
    0x18,              //         CLC
    0x65, 0x20,        //         ADC $20
    0x85, 0x20,        //         STA $20
    0xA5, 0x21,        //         LDA $21
    0x69, 0x00,        //         ADC #$00
    0x85, 0x21,        //         STA $21
    0xD8,              //         CLD
    0xE6, 0x23,        //         INC $23
    0x7A,              //         PLY
    0x68,              //         PLA
    0x60,              //         RTS
    0x12, 0x34, 0x56, 0x78, 0x45, 0x00,  // table
};
// clang-format on
constexpr std::int32_t kOrigin = 0x0400;
constexpr std::int32_t kHalt = 0x041F;

TEST(WholeProgram, SumsADecimalTableThroughASubroutine) {
  FlatRig m;
  for (std::size_t i = 0; i < sizeof kProgram; ++i)
    m.at(kOrigin + static_cast<std::int32_t>(i)) = kProgram[i];
  m.setVector(0x7FFC, kOrigin);
  m.cpu.reset6502();

  int steps = 0;
  while (m.cpu.pc != kHalt && steps < 1000) {
    m.cpu.step6502();
    ++steps;
  }
  ASSERT_EQ(m.cpu.pc, kHalt);

  // 12 + 34 + 56 + 78 + 45 = 225, carried from the low digits into the high ones.
  EXPECT_EQ(m.at(0x20), 0x25);
  EXPECT_EQ(m.at(0x21), 0x02);
  EXPECT_EQ(m.at(0x22), 5);
  EXPECT_EQ(m.at(0x23), 5);
  EXPECT_EQ(m.cpu.a, 0x00);
  EXPECT_EQ(m.cpu.x, 0xFF);
  EXPECT_EQ(m.cpu.y, 5);
  EXPECT_EQ(m.cpu.sp, 0xFF);
  EXPECT_EQ(m.cpu.p, 0x36);  // reset's B and I, Z from the terminating 0, D cleared again
  // What the last call left below the stack pointer: return address 0x0419, then A and Y.
  EXPECT_EQ(m.at(0x01FF), 0x04);
  EXPECT_EQ(m.at(0x01FE), 0x19);
  EXPECT_EQ(m.at(0x01FD), 0x45);
  EXPECT_EQ(m.at(0x01FC), 0x04);
  // 10 set-up instructions, 19 per entry, 3 for the terminator; decimal ADC adds no cycle.
  EXPECT_EQ(steps, 108);
  EXPECT_EQ(m.cpu.cycleCount, 347);
}

// run6502 works on a copy of the registers: it must end in exactly the state, memory and bus
// traffic of the same number of single steps, interrupts included.
TEST(WholeProgram, BatchedRunMatchesSingleSteps) {
  RecordingRig single;
  RecordingRig batched;
  std::uint32_t noise = 12345;
  for (std::int32_t i = 0; i < kMemorySize; ++i) {
    noise = noise * 1103515245u + 12345u;
    const auto byte = static_cast<std::uint8_t>(noise >> 16);
    single.at(i) = byte;
    batched.at(i) = byte;
  }
  for (auto* m : {&single, &batched}) {
    m->setVector(0x7FFC, 0x0400);
    m->setVector(0x7FFE, 0x0300);
    m->poke(0x0300, {0xE6, 0x10, 0x40});  // irq and BRK: INC $10 ; RTI
    m->cpu.reset6502();
    m->cpu.p = 0x20;  // I clear, so the periodic interrupt is taken
  }

  for (int batch : {1, 7, 4000, 12000, 333}) {
    for (int i = 0; i < batch; ++i) single.cpu.step6502();
    batched.cpu.run6502(batch);
  }

  const CpuState& s = single.cpu;
  const CpuState& b = batched.cpu;
  EXPECT_EQ(std::tie(s.a, s.x, s.y, s.sp, s.p, s.pc, s.ea, s.value, s.sum, s.savedCarry, s.pointer,
                     s.opcode, s.cycleCount),
            std::tie(b.a, b.x, b.y, b.sp, b.p, b.pc, b.ea, b.value, b.sum, b.savedCarry, b.pointer,
                     b.opcode, b.cycleCount));
  EXPECT_TRUE(single.bus->memory == batched.bus->memory);
  EXPECT_TRUE(single.bus->log == batched.bus->log);
  EXPECT_GT(single.bus->log.size(), 1000u);
}

}  // namespace
}  // namespace m6502::test
