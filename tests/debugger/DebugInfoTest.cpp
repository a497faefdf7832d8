// The linker's debug info of the demo as the debugger reads it: source lines to addresses (each
// checked against the linker's own label file, and by a breakpoint that must stop there), labels
// and their cheap locals, and files that are refused with the reason.
#include <gtest/gtest.h>

#include "DemoRun.h"

namespace vorlix::test {
namespace {

struct LineCase {
  const char* name;
  const char* text;   // the line of demo.s, as written (leading blanks dropped)
  const char* after;  // found after this line (empty: from the top)
  const char* label;  // the code it made starts at this label ...
  int offset;         // ... plus this
  bool runs;          // the demo runs it within its first frames
};

const LineCase kLines[] = {
    {"LabelLineMovesToItsCode", "main_loop:", "", "main_loop", 0, true},
    {"FirstInstruction", "jsr sample_controls", "main_loop:", "main_loop", 0, true},
    {"SecondInstruction", "lda steps_due", "main_loop:", "main_loop", 3, true},
    {"AfterAnImmediate", "bne wait_frame", "wait_frame:", "wait_frame", 5, true},
    {"CommentMovesToTheNextCode",
     "; --- Main loop "
     "-------------------------------------------------------------------------------------",
     "", "main_loop", 0, true},
    {"IndirectJump", "jmp (mode_table,x)", "run_mode:", "run_mode", 0, true},
    {"InterruptHandler", "irq:", "", "irq", 0, true},
    {"RoutineEnd", "rts", "sample_controls:", "sample_controls", 42, true},
};

class SourceLines : public testing::TestWithParam<LineCase> {};

TEST_P(SourceLines, StopWhereTheLinkerPutTheCode) {
  const LineCase& c = GetParam();
  const auto labels = demoLabels();
  ASSERT_TRUE(labels.count(c.label)) << c.label;
  const std::int32_t expected = labels.at(c.label) + c.offset;
  const int line = demoLine(c.text, c.after);
  ASSERT_GT(line, 0) << c.text;

  DemoRun run;
  const std::string where = "demo.s:" + std::to_string(line);
  const WhereResolved resolved = run.debugger->resolve(where);
  ASSERT_FALSE(resolved.fault) << *resolved.fault;
  ASSERT_EQ(resolved.where.addresses, std::vector<std::int32_t>{expected});
  ASSERT_TRUE(resolved.where.line);
  EXPECT_GE(resolved.where.line->line, line);
  // And back: the address's own line is the one the breakpoint moved to.
  const std::optional<SourceLine> back = run.debugger->debugInfo()->lineAt(expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->line, resolved.where.line->line);

  if (!c.runs) return;
  const Debugger::BreakpointsSet set = run.debugger->addBreakpoints(where);
  ASSERT_FALSE(set.fault) << *set.fault;
  const Stop stop = run.frames(120);
  EXPECT_EQ(stop.reason, StopReason::breakpoint);
  EXPECT_EQ(run.machine->cpu.pc, expected);
}

INSTANTIATE_TEST_SUITE_P(Demo, SourceLines, testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DebugInfo, LabelsAndTheirLocalsAreThoseOfTheLinker) {
  DebugInfo::Read read = DebugInfo::readFile(kDemoDir / kDebugInfoFile);
  ASSERT_FALSE(read.fault) << *read.fault;
  const DebugInfo& info = read.info;
  const auto labels = demoLabels();
  int checked = 0;
  for (const auto& [name, value] : labels) {
    // The linker's own, and cheap locals, which the label file names without their label.
    if (name.rfind("__", 0) == 0 || name[0] == '@') continue;
    const Symbol* sym = info.symbol(name);
    ASSERT_NE(sym, nullptr) << name;
    EXPECT_EQ(sym->value, value) << name;
    ++checked;
  }
  EXPECT_GT(checked, 50);
  // A cheap local is its label's, and found by its own name only where that is unique.
  const Symbol* low = info.symbol("irq@low");
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(info.describe(low->value), "irq@low");
  EXPECT_EQ(info.describe(labels.at("main_loop") + 3), "main_loop+3");
  EXPECT_EQ(info.symbol("no_such_label"), nullptr);
}

struct RefusedCase {
  const char* name;
  const char* text;
  const char* fault;
};

const RefusedCase kRefused[] = {
    {"Empty", "", "line 0: not a debug-info file of ld65 (no version line)"},
    {"Foreign", "[Symbols]\nmain=0x4000\n",
     "line 1: not a debug-info file of ld65 (no version line)"},
    {"NewerVersion", "version\tmajor=3,minor=0\n", "line 1: version 3.0, only version 2 is read"},
    {"SpanOfNoSegment", "version\tmajor=2,minor=0\nspan\tid=0,seg=4,start=0,size=3\n",
     "line 2: span 0: no segment 4"},
    {"LineOfNoFile",
     "version\tmajor=2,minor=0\nseg\tid=0,name=\"CODE\",start=0x4000,size=3\n"
     "span\tid=0,seg=0,start=0,size=3\nline\tid=0,file=7,line=3,span=0\n",
     "line 4: line record: no file 7"},
    {"PastTheAddressSpace",
     "version\tmajor=2,minor=0\nseg\tid=0,name=\"CODE\",start=0xFFF0,size=32\n"
     "span\tid=0,seg=0,start=0,size=32\n",
     "line 3: span 0: past 0xFFFF"},
    {"UnclosedQuote", "version\tmajor=2,minor=0\nfile\tid=0,name=\"demo.s\n",
     "line 2: a quote that is not closed"},
    {"BadNumber", "version\tmajor=2,minor=0\nseg\tid=0,start=0x40zz\n",
     "line 2: seg 0: no start address inside 0x0000-0xFFFF"},
};

class RefusedDebugInfo : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDebugInfo, SaysWhy) {
  const DebugInfo::Read read = DebugInfo::parse(GetParam().text);
  ASSERT_TRUE(read.fault);
  EXPECT_EQ(*read.fault, GetParam().fault);
  EXPECT_TRUE(read.info.symbols().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedDebugInfo, testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DebugInfo, ARefusedFileLeavesTheDebuggerWithoutSymbolsButWorking) {
  DemoRun run;
  const std::filesystem::path bad = std::filesystem::path(VORLIX_DEMO_SOURCE);  // not a .dbg
  Debugger fresh(*run.machine);
  const std::optional<std::string> fault = fresh.loadDebugInfo(bad);
  ASSERT_TRUE(fault);
  EXPECT_NE(fault->find("not a debug-info file of ld65"), std::string::npos) << *fault;
  EXPECT_EQ(fresh.debugInfo(), nullptr);
  EXPECT_EQ(fresh.resolve("main_loop").fault, "'main_loop': column 1: unknown symbol 'main_loop'");
  // Addresses still work: a breakpoint on the handler's number stops there.
  const std::int32_t irq = demoLabels().at("irq");
  const Debugger::BreakpointsSet set = fresh.addBreakpoints(std::to_string(irq));
  ASSERT_FALSE(set.fault) << *set.fault;
  EXPECT_EQ(fresh.run(run.surface, 10).reason, StopReason::breakpoint);
  EXPECT_EQ(run.machine->cpu.pc, irq);
}

}  // namespace
}  // namespace vorlix::test
