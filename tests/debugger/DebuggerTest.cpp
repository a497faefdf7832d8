// The debugger driving the demo: breakpoints of each kind stop where and when they must, steps
// land where they must, going back and forth again gives the identical machine, reverse-continue
// finds the previous hit, and bad input changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "DemoRun.h"
#include "TempFolder.h"

namespace vorlix::test {
namespace {

TEST(Breakpoints, ExecuteStopsBeforeTheInstructionAndResumesPastIt) {
  DemoRun run;
  const auto set = run.debugger->addBreakpoints("sample_controls");
  ASSERT_FALSE(set.fault) << *set.fault;
  Stop stop = run.frames(2);
  ASSERT_EQ(stop.reason, StopReason::breakpoint);
  EXPECT_EQ(stop.breakpoint, set.ids.at(0));
  EXPECT_EQ(run.machine->cpu.pc, label("sample_controls"));
  const Position first = run.debugger->position();
  // The call stack shows the JSR of the main loop.
  ASSERT_FALSE(run.debugger->callStack().empty());
  EXPECT_EQ(run.debugger->callStack().back().target, label("sample_controls"));
  stop = run.frames(2);
  ASSERT_EQ(stop.reason, StopReason::breakpoint);
  EXPECT_GT(run.debugger->position(), first);
  EXPECT_EQ(run.debugger->breakpoint(set.ids[0])->hits, 2);
}

TEST(Breakpoints, ConditionsHitTargetsAndLogpoints) {
  DemoRun run;
  // Stops only once the interrupt has come 5 times: its counter is in zero page.
  BreakpointSpec setup;
  setup.first = setup.last = label("irq");
  setup.hitTarget = 5;
  const BreakpointSet counted = run.debugger->addBreakpoint(setup);
  ASSERT_FALSE(counted.fault);
  std::vector<std::string> logged;
  run.debugger->setLogSink([&](std::string_view line) { logged.emplace_back(line); });
  BreakpointSpec log;
  log.first = log.last = label("irq");
  log.logMessage = "irq at frame {frame}, sp {$x:sp}";
  ASSERT_FALSE(run.debugger->addBreakpoint(log).fault);
  const Stop stop = run.frames(600);
  ASSERT_EQ(stop.reason, StopReason::breakpoint);
  EXPECT_EQ(stop.breakpoint, counted.id);
  EXPECT_EQ(run.debugger->breakpoint(counted.id)->hits, 5);
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged.back().rfind("irq at frame ", 0), 0u) << logged.back();
  EXPECT_NE(logged.back().find(", sp $"), std::string::npos) << logged.back();

  // A condition over memory: the main loop once the game's mode is play.
  DemoRun game;
  const auto set = game.debugger->addBreakpoints("idle_end if [mode] == 12");
  ASSERT_FALSE(set.fault) << *set.fault;
  ASSERT_EQ(game.frames(2000).reason, StopReason::breakpoint);
  EXPECT_EQ(game.machine->board.memory[static_cast<std::size_t>(demoLabels().at("mode"))], 12);
}

TEST(Breakpoints, DataBreakpointsSeeWritesOfEveryKindAndReadsThroughPorts) {
  struct Case {
    const char* where;
    std::uint8_t access;
    const char* condition;
  };
  // step_count is written by INC (in place), the sprite table by STA, the stack by JSR's pushes,
  // port 0x2000 read by LDA.
  const Case cases[] = {
      {"step_count", access::write, ""},
      {"$13C0-$13EF", access::write, ""},
      {"$01FE-$01FF", access::write, ""},
      {"$2000", access::read, "value & $0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    DemoRun run;
    const WhereResolved where = run.debugger->resolve(c.where);
    ASSERT_FALSE(where.fault) << *where.fault;
    BreakpointSpec setup;
    setup.first = where.where.addresses[0];
    setup.last = where.where.range ? where.where.last : setup.first;
    setup.access = c.access;
    setup.condition = c.condition;
    ASSERT_FALSE(run.debugger->addBreakpoint(setup).fault);
    const Stop stop = run.frames(300);
    ASSERT_EQ(stop.reason, StopReason::data);
    EXPECT_EQ(stop.write, c.access == access::write);
    EXPECT_GE(stop.address, setup.first);
    EXPECT_LE(stop.address, setup.last);
    if (stop.write) {
      EXPECT_EQ(run.machine->board.memory[static_cast<std::size_t>(stop.address)], stop.value);
    } else {
      EXPECT_NE(stop.value & 0x0F, 0);
    }
  }
}

TEST(Stepping, IntoOverOutFrameAndInterrupt) {
  DemoRun run;
  ASSERT_FALSE(run.debugger->addBreakpoints("main_loop").fault);
  ASSERT_EQ(run.frames(2).reason, StopReason::breakpoint);
  run.debugger->clearBreakpoints();
  // main_loop starts with JSR sample_controls.
  ASSERT_EQ(run.debugger->step(Goal::stepInto, run.surface).reason, StopReason::step);
  EXPECT_EQ(run.machine->cpu.pc, label("sample_controls"));
  EXPECT_EQ(run.debugger->callStack().size(), 1u);
  ASSERT_EQ(run.debugger->step(Goal::stepOut, run.surface).reason, StopReason::step);
  EXPECT_EQ(run.machine->cpu.pc, label("main_loop") + 3);
  EXPECT_TRUE(run.debugger->callStack().empty());
  // Back to the JSR, and over it.
  ASSERT_FALSE(run.debugger->addBreakpoints("main_loop").fault);
  ASSERT_EQ(run.frames(2).reason, StopReason::breakpoint);
  run.debugger->clearBreakpoints();
  ASSERT_EQ(run.debugger->step(Goal::stepOver, run.surface).reason, StopReason::step);
  EXPECT_EQ(run.machine->cpu.pc, label("main_loop") + 3);
  // By source line: the next line of the main loop.
  ASSERT_EQ(run.debugger->step(Goal::lineOver, run.surface).reason, StopReason::step);
  EXPECT_EQ(run.machine->cpu.pc, label("main_loop") + 5);

  const std::int64_t frame = run.machine->frameCount;
  ASSERT_EQ(run.debugger->step(Goal::nextFrame, run.surface).reason, StopReason::frame);
  EXPECT_EQ(run.debugger->position(), (Position{frame + 1, 0}));
  ASSERT_EQ(run.debugger->step(Goal::nextInterrupt, run.surface).reason, StopReason::interrupt);
  EXPECT_EQ(run.machine->cpu.pc, label("irq"));
  ASSERT_FALSE(run.debugger->callStack().empty());
  EXPECT_TRUE(run.debugger->callStack().back().interrupt);
}

// For random points of a game: back by instructions (across frame starts) or by a frame, then
// forward by as many steps, gives the identical machine; and seeking to the start position again
// does too.
TEST(GoingBack, BackThenForwardIsTheIdenticalMachine) {
  std::mt19937 random(20260103);
  for (int trial = 0; trial < 6; ++trial) {
    DemoRun run;
    const int frames = 40 + static_cast<int>(random() % 200);
    run.frames(frames);
    // Into the middle of a frame.
    const int steps = static_cast<int>(random() % 4000);
    for (int i = 0; i < steps; ++i) run.debugger->step(Goal::stepInto, run.surface);
    const Position here = run.debugger->position();
    const auto state = run.state();
    SCOPED_TRACE("frame " + std::to_string(here.frame) + " step " + std::to_string(here.step));

    const int back = 1 + static_cast<int>(random() % 6000);
    int taken = 0;
    for (; taken < back; ++taken) {
      if (run.debugger->stepBack(run.surface).reason != StopReason::step) break;
      if (taken > 40) {
        // Beyond a few single steps, seek the rest of the way in one go.
        Position to = run.debugger->position();
        const int rest = back - taken - 1;
        const std::int64_t flat = to.frame * Machine::kStepsPerFrame + to.step - rest;
        ASSERT_TRUE(run.debugger->seek(
            {flat / Machine::kStepsPerFrame, static_cast<int>(flat % Machine::kStepsPerFrame)},
            run.surface));
        taken = back;
        break;
      }
    }
    ASSERT_EQ(taken, back);
    EXPECT_NE(run.state(), state);
    for (int i = 0; i < back; ++i) {
      ASSERT_EQ(run.debugger->step(Goal::stepInto, run.surface).reason, StopReason::step);
    }
    EXPECT_EQ(run.debugger->position(), here);
    EXPECT_EQ(run.state(), state);

    // A frame back and a seek forward to where it was.
    ASSERT_EQ(run.debugger->stepBack(run.surface, Debugger::Back::frame).reason, StopReason::step);
    EXPECT_EQ(run.debugger->position(), (Position{here.frame, 0}));
    ASSERT_TRUE(run.debugger->seek(here, run.surface));
    EXPECT_EQ(run.state(), state);
    // And running on from there is the game as it went on the first time.
    run.frames(5);
  }
}

TEST(GoingBack, ReverseContinueFindsThePreviousHit) {
  DemoRun run;
  run.frames(60);
  ASSERT_FALSE(run.debugger->addBreakpoints("irq").fault);
  BreakpointSpec write;
  write.first = write.last = label("step_count");
  write.access = access::write;
  ASSERT_FALSE(run.debugger->addBreakpoint(write).fault);
  std::vector<std::pair<Position, std::vector<std::uint8_t>>> hits;
  std::vector<StopReason> reasons;
  for (int i = 0; i < 4; ++i) {
    const Stop stop = run.frames(100);
    ASSERT_TRUE(stop.stopped());
    hits.emplace_back(run.debugger->position(), run.state());
    reasons.push_back(stop.reason);
  }
  for (int i = 2; i >= 0; --i) {
    const Stop stop = run.debugger->reverseContinue(run.surface);
    EXPECT_EQ(stop.reason, reasons[static_cast<std::size_t>(i)]);
    EXPECT_EQ(run.debugger->position(), hits[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(run.state(), hits[static_cast<std::size_t>(i)].second);
  }
  // Forward again meets the same hits.
  for (int i = 1; i < 4; ++i) {
    ASSERT_TRUE(run.frames(100).stopped());
    EXPECT_EQ(run.debugger->position(), hits[static_cast<std::size_t>(i)].first);
  }
  // With no hit left in the history, it stops at the oldest state kept.
  run.debugger->clearBreakpoints();
  EXPECT_EQ(run.debugger->reverseContinue(run.surface).reason, StopReason::historyStart);
  EXPECT_EQ(run.debugger->position(), run.debugger->oldest());
}

TEST(BadInput, IsRefusedAndChangesNothing) {
  DemoRun run;
  run.frames(3);
  ASSERT_FALSE(run.debugger->addBreakpoints("irq").fault);
  const auto state = run.state();
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"mian_loop", "'mian_loop': column 1: unknown symbol 'mian_loop'"},
      {"main_loop if a ==", "condition 'a ==': column 5: a value expected"},
      {"$30000", "'$30000' is 196608, outside the address space (0 to 131744)"},
      {"demo.s:99999", "no code at demo.s:99999 (nor in the 32 lines after it)"},
      {"nosuch.s:10", "no code at nosuch.s:10 (nor in the 32 lines after it)"},
      {"demo.s:x", "'demo.s:x': a source line is FILE:LINE, the line from 1"},
      {"$20-$10", "'$20-$10': the range ends before it starts"},
      {"main_loop if", "'if' without a condition"},
  };
  for (const auto& c : cases) {
    const Debugger::BreakpointsSet set = run.debugger->addBreakpoints(c.text);
    ASSERT_TRUE(set.fault) << c.text;
    EXPECT_EQ(*set.fault, c.fault);
    EXPECT_TRUE(set.ids.empty());
  }
  EXPECT_EQ(run.debugger->breakpoints().size(), 1u);
  EXPECT_FALSE(run.debugger->peek(m6502::kMemorySize));
  EXPECT_FALSE(run.debugger->poke(-1, 0));
  EXPECT_FALSE(run.debugger->setRegister("a", 256));
  EXPECT_FALSE(run.debugger->setRegister("q", 1));
  EXPECT_TRUE(run.debugger->evaluate("[").fault);
  EXPECT_EQ(run.state(), state);
  EXPECT_EQ(run.frames(10).reason, StopReason::breakpoint);
}

TEST(Trace, OneLineAnInstructionAndLoopsFolded) {
  DemoRun run;
  TempFolder folder("debugger-trace");
  const std::filesystem::path file = folder.path / "trace.txt";
  ASSERT_FALSE(run.debugger->startTrace(file));
  run.frames(2);
  run.debugger->stopTrace();
  std::ifstream in(file);
  std::string line;
  int instructions = 0;
  int folds = 0;
  bool labelled = false;
  while (std::getline(in, line)) {
    if (line.find("a loop of") != std::string::npos) ++folds;
    if (line.find(" A=") != std::string::npos) ++instructions;
    labelled = labelled || line.find(" wait_frame ") != std::string::npos;
  }
  // 8000 instructions ran; the demo's waiting loops fold most of them away.
  EXPECT_GT(folds, 0);
  EXPECT_GT(instructions, 20);
  EXPECT_LT(instructions, 4000);
  EXPECT_TRUE(labelled);
}

TEST(WriteRecords, TheLastWriterOfAByteIsKnown) {
  DemoRun run;
  run.debugger->trackWrites(true);
  run.frames(30);
  const std::optional<WriteRecord> writer = run.debugger->lastWriter(label("step_count"));
  ASSERT_TRUE(writer);
  EXPECT_EQ(run.debugger->disassemble(writer->pc).text, "INC step_count");
  EXPECT_FALSE(run.debugger->lastWriter(0x7000));  // ROM: never written
}

TEST(Disassembly, ReadsTheOpcodeMap) {
  DemoRun run;
  auto& memory = run.machine->board.memory;
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{0xB1, 0x12}, "LDA ($12),Y"},
      {{0x0A}, "ASL A"},
      {{0x1A}, "INC A"},
      {{0x7C, 0x34, 0x12}, "JMP ($1234,X)"},
      {{0xD0, 0xFE}, "BNE $0300"},
      {{0x89, 0x01}, "BIT #$01"},
      {{0x96, 0x10}, "STX $10,Y"},
      {{0x03}, "NOP"},
  };
  for (const auto& c : cases) {
    std::copy(c.bytes.begin(), c.bytes.end(), memory.begin() + 0x300);
    const Disassembled d = disassemble(memory, 0x300);  // without the labels
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, static_cast<int>(c.bytes.size()));
  }
  // With them: the demo's zero page at $12 is its tmp.
  EXPECT_EQ(run.debugger->disassemble(0x300).text, "NOP");
  memory[0x300] = 0xB1;
  memory[0x301] = 0x12;
  EXPECT_EQ(run.debugger->disassemble(0x300).text, "LDA (tmp),Y");
  EXPECT_EQ(run.debugger->disassemble(label("main_loop")).text, "JSR sample_controls");
}

}  // namespace
}  // namespace vorlix::test

namespace vorlix::test {
namespace {

// Frames run in batches where the debugger may (no breakpoint in the way) give the same machine
// and the same call stack as frames it follows step by step (a trace makes it see every step).
TEST(Batches, SameMachineAndCallStackAsStepByStep) {
  DemoRun batched;
  DemoRun stepped;
  TempFolder folder("debugger-batches");
  ASSERT_FALSE(stepped.debugger->startTrace(folder.path / "trace.txt"));
  // A breakpoint off the main loop's way, so that batches stop short of it.
  ASSERT_FALSE(batched.debugger->addBreakpoints("move_bombs if frame < 0").fault);
  ASSERT_FALSE(stepped.debugger->addBreakpoints("move_bombs if frame < 0").fault);
  int inCalls = 0;  // frames that ended inside a routine: the case a batch must get right
  const auto pace = static_cast<std::int32_t>(demoLabels().at("pace_reload"));
  for (int frame = 0; frame < 300; ++frame) {
    if (frame >= 40) {
      // A game step every third interrupt, so that frames end while the game idles in its
      // loop, which calls a routine over and over.
      for (DemoRun* run : {&batched, &stepped}) {
        run->debugger->poke(pace, 2);
        run->debugger->poke(pace + 1, 0);
      }
    }
    batched.frames(1);
    stepped.frames(1);
    const auto a = batched.debugger->callStack();
    const auto b = stepped.debugger->callStack();
    inCalls += a.empty() ? 0 : 1;
    ASSERT_EQ(a.size(), b.size()) << "frame " << frame;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].call, b[i].call) << "frame " << frame;
      EXPECT_EQ(a[i].target, b[i].target) << "frame " << frame;
      EXPECT_EQ(a[i].sp, b[i].sp) << "frame " << frame;
    }
    ASSERT_EQ(batched.state(), stepped.state()) << "frame " << frame;
  }
  EXPECT_GT(inCalls, 30);
}

}  // namespace
}  // namespace vorlix::test
