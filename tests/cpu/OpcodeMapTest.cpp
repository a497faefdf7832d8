// Every opcode that does not change the flow of control, run once: its mode must resolve the
// operand where the map says, consume the mode's bytes, cost the map's cycles, and have the effect
// of the map's routine. The flow-control opcodes are covered in ControlTest.cpp.
#include <algorithm>
#include <map>

#include "CpuRig.h"

namespace m6502::test {
namespace {

constexpr std::int32_t kCode = 0x0300;    // the opcode under test
constexpr std::int32_t kZpTarget = 0x80;  // where the zero-page modes land
constexpr std::int32_t kTarget = 0x1234;  // where the absolute and pointer modes land
constexpr std::int32_t kPushSlot = 0x01E0;
constexpr std::uint8_t kOperand = 0x4C;

// Lays out operand bytes (and pointers) so that the mode resolves to a known address, stores the
// operand byte there and returns that address; implied mode returns -1.
std::int32_t rig(FlatRig& m, Mode mode) {
  const auto set = [&](std::initializer_list<std::uint8_t> bytes) { m.poke(kCode + 1, bytes); };
  std::int32_t ea = kTarget;
  // clang-format off
  switch (mode) {
    case Mode::implied: return -1;
    case Mode::imm: ea = kCode + 1; set({kOperand}); break;
    case Mode::zp: ea = kZpTarget; set({0x80}); break;
    case Mode::zpx: ea = kZpTarget; set({0x90}); break;  // 0x90 + x 0xF0 wraps to 0x80
    case Mode::zpy: ea = kZpTarget; set({0x7D}); break;  // 0x7D + y 0x03
    case Mode::abs: set({0x34, 0x12}); break;
    case Mode::absx: set({0x44, 0x11}); break;  // 0x1144 + 0xF0
    case Mode::absy: set({0x31, 0x12}); break;  // 0x1231 + 0x03
    case Mode::indx: set({0x50}); m.poke(0x40, {0x34, 0x12}); break;  // pointer at 0x50 + 0xF0
    case Mode::indy: set({0x60}); m.poke(0x60, {0x31, 0x12}); break;  // 0x1231 + y, same page
    case Mode::indzp: set({0x70}); m.poke(0x70, {0x34, 0x12}); break;
    default: ADD_FAILURE() << "flow-control mode in the data table"; return -1;
  }
  // clang-format on
  m.at(ea) = kOperand;
  return ea;
}

// The effect of each routine on the fixed start state a 0x5A, x 0xF0, y 0x03, sp 0xE0, p pIn,
// operand 0x4C, pushed-to slot 0x11 and pulled byte 0x8E. Worked out by hand; operand and slot
// are the bytes at the resolved address and at 0x01E0 afterwards.
struct Effect {
  std::uint8_t pIn, a, x, y, sp, p, operand, slot;
  int extraCycles;
};
constexpr std::uint8_t kP = 0x23;  // bit 5, Z, C

const std::map<Ins, Effect>& effects() {
  using enum Ins;
  // clang-format off
  static const std::map<Ins, Effect> table = {
      //         pIn  a     x     y     sp    p     operand slot  extra
      {adc, {kP, 0xA7, 0xF0, 0x03, 0xE0, 0xE0, 0x4C, 0x11, 1}},  // 0x5A + 0x4C + 1: N V
      {sbc, {kP, 0x0E, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 1}},
      {and_, {kP, 0x48, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {ora, {kP, 0x5E, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {eor, {kP, 0x16, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {bit, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x61, 0x4C, 0x11, 0}},  // V from bit 6 of 0x4C
      {cmp, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},  // 0x5A > 0x4C
      {cpx, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0xA1, 0x4C, 0x11, 0}},  // 0xF0 > 0x4C, N
      {cpy, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0xA0, 0x4C, 0x11, 0}},  // 0x03 < 0x4C
      {asl, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0xA0, 0x98, 0x11, 0}},
      {lsr, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x20, 0x26, 0x11, 0}},
      {rol, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0xA0, 0x99, 0x11, 0}},
      {ror, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0xA0, 0xA6, 0x11, 0}},
      {tsb, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x21, 0x5E, 0x11, 0}},
      {trb, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x21, 0x04, 0x11, 0}},
      {inc, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x21, 0x4D, 0x11, 0}},
      {dec, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x21, 0x4B, 0x11, 0}},
      {lda, {kP, 0x4C, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {ldx, {kP, 0x5A, 0x4C, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {ldy, {kP, 0x5A, 0xF0, 0x4C, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {sta, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x5A, 0x11, 0}},
      {stx, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0xF0, 0x11, 0}},
      {sty, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x03, 0x11, 0}},
      {stz, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x00, 0x11, 0}},
      {nop, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x4C, 0x11, 0}},
      {asla, {kP, 0xB4, 0xF0, 0x03, 0xE0, 0xA0, 0x4C, 0x11, 0}},
      {lsra, {kP, 0x2D, 0xF0, 0x03, 0xE0, 0x20, 0x4C, 0x11, 0}},
      {rola, {kP, 0xB5, 0xF0, 0x03, 0xE0, 0xA0, 0x4C, 0x11, 0}},
      {rora, {kP, 0xAD, 0xF0, 0x03, 0xE0, 0xA0, 0x4C, 0x11, 0}},
      {ina, {kP, 0x5B, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {dea, {kP, 0x59, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {inx, {kP, 0x5A, 0xF1, 0x03, 0xE0, 0xA1, 0x4C, 0x11, 0}},
      {dex, {kP, 0x5A, 0xEF, 0x03, 0xE0, 0xA1, 0x4C, 0x11, 0}},
      {iny, {kP, 0x5A, 0xF0, 0x04, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {dey, {kP, 0x5A, 0xF0, 0x02, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {tax, {kP, 0x5A, 0x5A, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {tay, {kP, 0x5A, 0xF0, 0x5A, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {tsx, {kP, 0x5A, 0xE0, 0x03, 0xE0, 0xA1, 0x4C, 0x11, 0}},
      {txa, {kP, 0xF0, 0xF0, 0x03, 0xE0, 0xA1, 0x4C, 0x11, 0}},
      {tya, {kP, 0x03, 0xF0, 0x03, 0xE0, 0x21, 0x4C, 0x11, 0}},
      {txs, {kP, 0x5A, 0xF0, 0x03, 0xF0, 0x23, 0x4C, 0x11, 0}},
      {pha, {kP, 0x5A, 0xF0, 0x03, 0xDF, 0x23, 0x4C, 0x5A, 0}},
      {php, {kP, 0x5A, 0xF0, 0x03, 0xDF, 0x23, 0x4C, 0x23, 0}},
      {phx, {kP, 0x5A, 0xF0, 0x03, 0xDF, 0x23, 0x4C, 0xF0, 0}},
      {phy, {kP, 0x5A, 0xF0, 0x03, 0xDF, 0x23, 0x4C, 0x03, 0}},
      {pla, {kP, 0x8E, 0xF0, 0x03, 0xE1, 0xA1, 0x4C, 0x11, 0}},
      {plx, {kP, 0x5A, 0x8E, 0x03, 0xE1, 0xA1, 0x4C, 0x11, 0}},
      {ply, {kP, 0x5A, 0xF0, 0x8E, 0xE1, 0xA1, 0x4C, 0x11, 0}},
      {plp, {kP, 0x5A, 0xF0, 0x03, 0xE1, 0xAE, 0x4C, 0x11, 0}},  // 0x8E, bit 5 forced
      {clc, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x22, 0x4C, 0x11, 0}},
      {sec, {0x22, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x4C, 0x11, 0}},
      {cld, {0x2B, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x4C, 0x11, 0}},
      {sed, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x2B, 0x4C, 0x11, 0}},
      {cli, {0x27, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x4C, 0x11, 0}},
      {sei, {kP, 0x5A, 0xF0, 0x03, 0xE0, 0x27, 0x4C, 0x11, 0}},
      {clv, {0x63, 0x5A, 0xF0, 0x03, 0xE0, 0x23, 0x4C, 0x11, 0}},
  };
  // clang-format on
  return table;
}

bool changesFlow(Ins r) {
  using enum Ins;
  // clang-format off
  switch (r) {
    case bpl: case bmi: case bvc: case bvs: case bcc: case bcs: case bne: case beq: case bra:
    case jmp: case jsr: case rts: case rti: case brk: return true;
    default: return false;
  }
  // clang-format on
}

TEST(OpcodeMap, EveryDataOpcodeRunsItsRoutineInItsModeForItsCycles) {
  int checked = 0;
  for (int op = 0; op < 256; ++op) {
    const OpcodeEntry& entry = kOpcodeMap[static_cast<std::size_t>(op)];
    if (changesFlow(entry.routine)) continue;
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op);
    const auto found = effects().find(entry.routine);
    ASSERT_NE(found, effects().end());
    const Effect& want = found->second;

    FlatRig m;
    m.at(kCode) = static_cast<std::uint8_t>(op);
    const std::int32_t ea = rig(m, entry.mode);
    m.at(kPushSlot) = 0x11;
    m.at(kPushSlot + 1) = 0x8E;
    auto& c = m.cpu;
    c.pc = kCode;
    c.a = 0x5A, c.x = 0xF0, c.y = 0x03, c.sp = 0xE0, c.p = want.pIn;
    c.ea = -7;
    const Memory before = m.bus->memory;

    EXPECT_EQ(m.step(), entry.cycles + want.extraCycles);
    EXPECT_EQ(c.pc, kCode + 1 + operandBytes(entry.mode));
    if (ea >= 0)
      EXPECT_EQ(c.ea, ea);
    else
      EXPECT_EQ(c.ea, -7);  // the implied mode resolves nothing
    EXPECT_EQ(c.opcode, op);
    EXPECT_EQ(c.a, want.a);
    EXPECT_EQ(c.x, want.x);
    EXPECT_EQ(c.y, want.y);
    EXPECT_EQ(c.sp, want.sp);
    EXPECT_EQ(c.p, want.p);

    // Nothing but the operand and the push slot may change.
    Memory expected = before;
    if (ea >= 0) expected[static_cast<std::size_t>(ea)] = want.operand;
    expected[kPushSlot] = want.slot;
    const auto diff = std::mismatch(expected.begin(), expected.end(), m.bus->memory.begin());
    EXPECT_EQ(diff.first, expected.end())
        << "memory differs at 0x" << std::hex << (diff.first - expected.begin());
    ++checked;
  }
  EXPECT_EQ(checked, 256 - 16);  // all but the 16 flow-control opcodes
}

// An opcode counts as a no-operation here when, under two opposite sets of flags, it changes
// nothing but cycleCount and moves pc by one. The map's 79 values must be exactly those, so no
// real routine was dispatched as a no-op and no no-op skips an operand.
TEST(OpcodeMap, SeventyNineOpcodesDoNothingButTakeOneByteAndTwoCycles) {
  const auto idle = [](int op, std::uint8_t p, int& cycles) {
    FlatRig m;
    m.load(kCode, {static_cast<std::uint8_t>(op), 0x80, 0x12});
    m.poke(0x80, {0x4C});
    m.poke(0x1280, {0x4C});
    m.poke(0x1E0, {0x11, 0x8E});
    auto& c = m.cpu;
    c.a = 0x5A, c.x = 0xF0, c.y = 0x03, c.sp = 0xE0, c.p = p;
    const Memory before = m.bus->memory;
    const CpuState s = c;
    cycles = m.step();
    return c.pc == kCode + 1 && c.a == s.a && c.x == s.x && c.y == s.y && c.sp == s.sp &&
           c.p == s.p && c.ea == s.ea && m.bus->memory == before;
  };
  int count = 0;
  for (int op = 0; op < 256; ++op) {
    int cyclesSet = 0, cyclesClear = 0;
    if (!idle(op, 0xEF, cyclesSet) || !idle(op, 0x10, cyclesClear)) continue;
    EXPECT_EQ(kOpcodeMap[static_cast<std::size_t>(op)].routine, Ins::nop) << op;
    EXPECT_EQ(cyclesSet, 2) << op;
    EXPECT_EQ(cyclesClear, 2) << op;
    ++count;
  }
  EXPECT_EQ(count, 79);
}

TEST(OpcodeMap, CycleTableIsFilledByInitAndEntry256StaysZero) {
  FlatBus bus;
  Cpu6502<FlatBus> cpu{bus};
  EXPECT_EQ(cpu.cycleTable[0x00], 0);  // nothing before init6502
  cpu.init6502(42);
  for (std::size_t op = 0; op < 256; ++op) EXPECT_EQ(cpu.cycleTable[op], kOpcodeMap[op].cycles);
  EXPECT_EQ(cpu.cycleTable[256], 0);
  // A few cells of this board's own figures, as the grid gives them.
  EXPECT_EQ(cpu.cycleTable[0x00], 7);
  EXPECT_EQ(cpu.cycleTable[0x69], 3);
  EXPECT_EQ(cpu.cycleTable[0x85], 2);
  EXPECT_EQ(cpu.cycleTable[0x89], 2);
  EXPECT_EQ(cpu.cycleTable[0xB1], 5);
  EXPECT_EQ(cpu.cycleTable[0x91], 6);
  EXPECT_EQ(cpu.cycleTable[0x6C], 5);
  EXPECT_EQ(cpu.cycleTable[0xEA], 2);
}

TEST(OpcodeMap, InitSeedsTheBusGenerator) {
  RecordingRig m;  // constructed with init6502(1)
  EXPECT_EQ(m.bus->seed, 1u);
  m.cpu.init6502(0xDEADBEEF);
  EXPECT_EQ(m.bus->seed, 0xDEADBEEFu);
  m.cpu.init6502();  // from the clock
  EXPECT_NE(m.bus->seed, 0xDEADBEEFu);
}

}  // namespace
}  // namespace m6502::test
