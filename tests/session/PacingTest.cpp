// The pacing rule and the frame schedule, without a loop: what each choice does to the rate and
// to the three decisions, and when frames fall due, as a loop that blocks and one that the
// platform calls back both use them.
#include <gtest/gtest.h>

#include "CaseName.h"
#include "Pacing.h"

namespace vorlix {
namespace {

struct RuleCase {
  const char* what;
  PacingChoices asked;
  double rate;
  bool playerTime;  // all three decisions
};

class PacingRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PacingRule, PicksTheRateAndEachDecision) {
  const RuleCase& c = GetParam();
  const Pace pace = pacingRule(c.asked);
  EXPECT_DOUBLE_EQ(pace.framesPerSecond, c.rate);
  EXPECT_EQ(pace.showEveryFrame, c.playerTime);
  EXPECT_EQ(pace.keepEveryFrame, c.playerTime);
  EXPECT_EQ(pace.readInputsEveryFrame, c.playerTime);
}

// {realTime, fastForward, rewinding, cap}
const RuleCase kRules[] = {
    {"unpaced", {false, false, false, 0.0}, 0.0, false},
    {"fastForwardUnpacedChangesNothing", {false, true, false, 0.0}, 0.0, false},
    {"realTime", {true, false, false, 0.0}, 60.0, true},
    {"fastForward", {true, true, false, 0.0}, 240.0, true},
    {"rewindUnpacedAtRealTime", {false, false, true, 0.0}, 60.0, true},
    {"rewindInFastForward", {true, true, true, 0.0}, 240.0, true},
    // A cap paces an unpaced run without making its frames the player's time.
    {"capAlone", {false, false, false, 120.0}, 120.0, false},
    {"capBelowFastForward", {true, true, false, 100.0}, 100.0, true},
    {"capAboveRealTime", {true, false, false, 100.0}, 60.0, true},
    {"capNotAboveZeroIsNone", {false, false, false, -5.0}, 0.0, false},
};
INSTANTIATE_TEST_SUITE_P(Choices, PacingRule, ::testing::ValuesIn(kRules), test::CaseNameOf{});

TEST(FrameSchedule, UnpacedEveryFrameIsDueAtOnce) {
  FrameSchedule schedule;
  EXPECT_FALSE(schedule.paced());
  EXPECT_EQ(schedule.claim(5.0), 0.0);
  EXPECT_EQ(schedule.framesDue(5.0, 8), 1);
  EXPECT_EQ(schedule.framesDue(5.0, 0), 0);
  schedule.setRate(-1.0);
  EXPECT_FALSE(schedule.paced());
}

// Frames are due on the anchor's grid: a late wake-up does not move the next frame's time.
TEST(FrameSchedule, AFixedGridWithoutDrift) {
  FrameSchedule schedule;
  schedule.setRate(10.0);               // 0.1 s apart
  EXPECT_EQ(schedule.claim(1.0), 0.0);  // starts the grid at 1.0
  EXPECT_NEAR(schedule.claim(1.04), 0.06, 1e-9);
  EXPECT_EQ(schedule.claim(1.13), 0.0);           // 0.03 late
  EXPECT_NEAR(schedule.claim(1.15), 0.05, 1e-9);  // still due at 1.2, not 1.23
  EXPECT_EQ(schedule.claim(1.2), 0.0);
}

// After a stall, at most kCatchUpFrames frames more than the one due run back to back; then the
// grid carries on from the stall's end.
TEST(FrameSchedule, AStallCatchesUpALittle) {
  FrameSchedule schedule;
  schedule.setRate(10.0);
  EXPECT_EQ(schedule.framesDue(0.0, 100), 1);
  EXPECT_EQ(schedule.framesDue(10.0, 100), FrameSchedule::kCatchUpFrames + 1);
  EXPECT_EQ(schedule.framesDue(10.0, 100), 0);
  EXPECT_NEAR(schedule.claim(10.05), 0.05, 1e-9);
  EXPECT_EQ(schedule.framesDue(10.1, 100), 1);
  EXPECT_EQ(schedule.framesDue(12.0, 2), 2);  // never more than asked
}

// A restart (after a pause) and a new rate start the grid afresh at the next claim.
TEST(FrameSchedule, ARestartOrANewRateStartsAfresh) {
  FrameSchedule schedule;
  schedule.setRate(10.0);
  EXPECT_EQ(schedule.claim(0.0), 0.0);
  schedule.restart();
  EXPECT_EQ(schedule.claim(50.0), 0.0);
  EXPECT_EQ(schedule.framesDue(50.0, 100), 0);  // no catching up on the paused time
  schedule.setRate(20.0);
  EXPECT_EQ(schedule.claim(50.01), 0.0);
  EXPECT_NEAR(schedule.claim(50.02), 0.04, 1e-9);
  schedule.setRate(20.0);  // the same rate keeps the grid
  EXPECT_NEAR(schedule.claim(50.02), 0.04, 1e-9);
}

}  // namespace
}  // namespace vorlix
