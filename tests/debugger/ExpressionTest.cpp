// The condition language: a table of expressions and their values over a machine whose registers
// and memory are set, and a table of texts refused with the column of the fault.
#include <gtest/gtest.h>

#include "DemoRun.h"

namespace vorlix::test {
namespace {

struct ValueCase {
  // Becomes part of the test's name, so GoogleTest needs it unique within its table and made of
  // letters, digits or underscores.
  const char* name;
  const char* text;
  // -1 is a marker, not a result: the test then looks `text` up in the linker's label file. A row
  // that really evaluates to -1 can't be written here, as the lookup would throw.
  std::int64_t value;
};

// Over: A=$12 X=$80 Y=0 SP=$F0 P=N|C (0x81), pc $4012, [$10]=$7F, [$8010] reads [$0010].
const ValueCase kValues[] = {
    {"Decimal", "42", 42},
    {"Hex", "$2A + 0x10", 58},
    {"Binary", "%1010", 10},
    {"Registers", "a + x + y + sp", 0x12 + 0x80 + 0xF0},
    {"Flags", "n * 4 + z * 2 + c", 5},
    {"UpperCaseNames", "A == $12 && PC == $4012", 1},
    {"MemoryByte", "[$10]", 0x7F},
    {"MemoryThroughTheMirror", "[$8010]", 0x7F},
    {"MemoryOutsideIsZero", "[$FFFFF]", 0},
    {"NestedMemory", "[[$11] + $0F]", 0x7F},  // [$11] is 1
    {"Precedence", "1 + 2 * 3 << 1", 14},
    {"Parentheses", "(1 + 2) * 3", 9},
    {"Comparisons", "(a < x) + (a <= $12) * 2 + (a > x) * 4 + (a >= a) * 8 + (a != x) * 16", 27},
    {"Bitwise", "(x | 1) ^ ($0F & a)", 0x81 ^ 0x02},
    {"Logical", "!0 + !5 + (0 || 3) + (2 && 0)", 2},
    {"Unary", "-a + ~0 + 1", -0x12},
    {"DivisionByZeroIsZero", "a / 0 + a % 0", 0},
    {"ShiftsOutOfRangeAreZero", "(1 << 99) + (a >> -1)", 0},
    {"Symbol", "main_loop", -1},  // the label's value, checked against the linker below
    {"FrameAndStep", "frame * 1000 + step", 7 * 1000 + 3},
};

// Registers and memory are set directly and no frame is run, so the rows see exactly these values.
// `context` points into the machine `run` owns, so it must not outlive the fixture.
struct Fixture {
  DemoRun run;
  EvalContext context;
  Fixture() {
    auto& cpu = run.machine->cpu;
    cpu.a = 0x12;
    cpu.x = 0x80;
    cpu.y = 0;
    cpu.sp = 0xF0;
    cpu.p = m6502::flag::N | m6502::flag::C;
    cpu.pc = 0x4012;
    run.machine->board.memory[0x10] = 0x7F;
    run.machine->board.memory[0x11] = 0x01;
    run.machine->frameCount = 7;
    // In order: machine, address, value, whether it is a write, step. The step comes from here but
    // the frame from the machine's counter, hence 7 * 1000 + 3 in FrameAndStep.
    context = {run.machine.get(), 0x4012, 0, false, 3};
  }
};

class Values : public testing::TestWithParam<ValueCase> {};

TEST_P(Values, AreThoseOfTheMachine) {
  Fixture f;
  const ValueCase& c = GetParam();
  const Expression::Parsed parsed = Expression::parse(c.text, f.run.debugger->debugInfo());
  ASSERT_FALSE(parsed.fault) << *parsed.fault;
  const std::int64_t expected = c.value == -1 ? demoLabels().at(c.text) : c.value;
  // A comparison yields 0 or 1, so with a = $12 and x = $80 the Comparisons row adds 1 + 2 + 0 + 8
  // + 16 = 27.
  EXPECT_EQ(parsed.expression.evaluate(f.context), expected);
}

INSTANTIATE_TEST_SUITE_P(Conditions, Values, testing::ValuesIn(kValues),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Expressions, TheAccessBeingMadeIsSeen) {
  Fixture f;
  // Parsed without debug info: `write`, `address` and `value` are names of the language itself,
  // not symbols.
  const Expression::Parsed parsed =
      Expression::parse("write && address == $13C0 && value == 3", nullptr);
  ASSERT_FALSE(parsed.fault);
  // The three contexts differ in one field at a time: the matching write, then the same access as
  // a read, then a write one byte further on.
  EXPECT_EQ(parsed.expression.evaluate({f.run.machine.get(), 0x13C0, 3, true, 0}), 1);
  EXPECT_EQ(parsed.expression.evaluate({f.run.machine.get(), 0x13C0, 3, false, 0}), 0);
  EXPECT_EQ(parsed.expression.evaluate({f.run.machine.get(), 0x13C1, 3, true, 0}), 0);
}

struct FaultCase {
  const char* name;
  const char* text;
  // Columns count from 1. Something missing at the end is reported one past the text, so the six
  // characters of "(a + 1" give column 7; a bad number is reported where it starts.
  const char* fault;
};

const FaultCase kFaults[] = {
    {"Empty", "   ", "column 4: an expression expected"},
    {"UnknownSymbol", "a == mian_loop", "column 6: unknown symbol 'mian_loop'"},
    {"UnclosedParenthesis", "(a + 1", "column 7: ')' expected"},
    {"UnclosedBracket", "[$10", "column 5: ']' expected"},
    {"MissingOperand", "a + ", "column 5: a value expected"},
    {"TwoValues", "a 1", "column 3: an operator expected"},
    {"BadHex", "$12G4", "column 1: a bad number '$12G4'"},
    {"BadBinary", "%102", "column 1: a bad number '%102'"},
    {"StrayCharacter", "a # 1", "column 3: an operator expected"},
    {"TooLarge", "99999999999999999999", "column 1: a bad number '99999999999999999999'"},
};

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, SayWhere) {
  Fixture f;
  const Expression::Parsed parsed = Expression::parse(GetParam().text, f.run.debugger->debugInfo());
  ASSERT_TRUE(parsed.fault);
  EXPECT_EQ(*parsed.fault, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Conditions, Faults, testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Expressions, NestingDeeperThanTheStackIsRefused) {
  std::string deep;
  // Each "1 + (" leaves an addition waiting for its right side, so the levels pile up. The
  // brackets are closed again below, which leaves depth as the only fault to find.
  for (std::size_t i = 0; i < Expression::kMaxDepth + 2; ++i) deep += "1 + (";
  deep += "1";
  for (std::size_t i = 0; i < Expression::kMaxDepth + 2; ++i) deep += ")";
  const Expression::Parsed parsed = Expression::parse(deep, nullptr);
  ASSERT_TRUE(parsed.fault);
  // Only the wording is checked, as the column would shift with kMaxDepth.
  EXPECT_NE(parsed.fault->find("too deeply nested"), std::string::npos) << *parsed.fault;
}

}  // namespace
}  // namespace vorlix::test
