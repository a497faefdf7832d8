// Frames under the debugger, with breakpoints, a condition and a logpoint set, allocate
// nothing once the history's buffers are in use.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "DemoRun.h"

namespace vorlix::test {
namespace {

TEST(Allocation, NoneWhileFramesRunWithBreakpoints) {
  DemoRun run;
  ASSERT_FALSE(run.debugger->addBreakpoints("irq if [step_count] == 255").fault);
  BreakpointSpec log;
  log.first = log.last = label("sample_controls");
  log.logMessage = "{a}";
  ASSERT_FALSE(run.debugger->addBreakpoint(log).fault);
  run.debugger->setLogSink([](std::string_view) {});
  run.frames(70);  // the history's buffers are all in use by now
  const std::size_t before = allocationCount();
  run.frames(60);
  EXPECT_EQ(allocationCount(), before);
}

}  // namespace
}  // namespace vorlix::test
