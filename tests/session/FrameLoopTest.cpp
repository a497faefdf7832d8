// The frame loop on its own, with no window: a machine running the tests' pattern program, a clock
// the test drives, and a window side that records what it is handed. What the loop does between
// frames (Reset, Escape, a modal box, Exit, pause) is done from the pump, as a window would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "FrameLoop.h"
#include "TestRom.h"
#include "Timeline.h"

namespace vorlix::test {
namespace {

std::string caption(const char* rate) {
  return std::string("Vor\xC2\xB7lix - ") + rate + " FPS";
}

struct HandOver {
  std::string text;
  double at;  // the clock when it was handed over
  std::int64_t frames;
};

class LoopFixture {
 public:
  LoopFixture() {
    const RomSet roms = patternRomSet();
    EXPECT_TRUE(machine->initMachine(roms.images()).ok());
    machine->reset6502();
  }

  // The timed part of frame n (counted from 1 over the whole life of the loop) and the time
  // between two frames; the clock is read twice a frame, at the start and the end of that part.
  std::function<double(std::int64_t)> timedPart = [](std::int64_t) { return 0.01; };
  double between = 0.0;
  std::function<void(std::int64_t frames)> inPump;  // the window's events of this pump

  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  ImageSurface surface;
  double now = 1000.0;
  std::vector<HandOver> shown;
  struct Shown {
    double at;
    std::int64_t frames;
  };
  std::vector<Shown> pictures;  // every call to show the picture
  std::optional<int> exitStatus;
  std::string onShowAtExit;
  std::vector<std::string> captionsInPump;  // the loop's latest caption at each pump
  int waits = 0;

  FrameLoop loop{*machine, surface,
                 FrameLoop::Window{[this](std::string_view text) {
                                     shown.push_back({std::string(text), now, frames()});
                                   },
                                   [this] {
                                     captionsInPump.emplace_back(loop.caption());
                                     if (inPump) inPump(frames());
                                   },
                                   {},
                                   {},
                                   [this] {
                                     pictures.push_back({now, frames()});
                                   }},
                 FrameLoop::Hooks{[this](int status) {
                                    exitStatus = status;
                                    onShowAtExit = onShow();
                                  },
                                  [this] { return read(); }, [this](double) { ++waits; }}};

  std::int64_t frames() const { return machine->frameCount; }
  void escape(bool down) { machine->board.keyState[vorlix::kKeyEscape] = down ? 1 : 0; }
  std::string onShow() const { return shown.empty() ? std::string() : shown.back().text; }

 private:
  bool inFrame = false;
  double read() {
    now += inFrame ? timedPart(frames()) : between;
    inFrame = !inFrame;
    return now;
  }
};

// "0.0", halves away from zero, the decimal separator a point.
TEST(FrameLoop, CaptionFormat) {
  const struct {
    double rate;
    const char* shown;
  } cases[] = {{58.34, "58.3"},  {58.36, "58.4"},       {9.96, "10.0"}, {0.04, "0.0"},
               {100.0, "100.0"}, {12345.67, "12345.7"}, {0.25, "0.3"},  {1e9, "1000000000.0"}};
  for (const auto& c : cases) {
    LoopFixture f;
    f.now = 0.0;  // so that one timed part is read back exactly
    f.timedPart = [&](std::int64_t) { return 1.0 / c.rate; };
    f.inPump = [&](std::int64_t) { f.escape(true); };
    f.loop.run();
    EXPECT_EQ(f.onShow(), caption(c.shown)) << c.rate;
  }
}

// The rate is frames over time, not the mean of each frame's rate; frames that the clock does
// not see count as frames, and until some time has passed the caption stays as it was.
TEST(FrameLoop, CaptionIsTheMeanOverTheRun) {
  LoopFixture f;
  f.timedPart = [](std::int64_t frame) { return frame <= 3 ? 0.0 : frame == 4 ? 0.01 : 0.03; };
  f.inPump = [&](std::int64_t frames) {
    if (frames == 5) f.escape(true);
  };
  f.loop.run();
  EXPECT_EQ(f.captionsInPump,
            (std::vector<std::string>{"", "", "", caption("400.0"), caption("125.0")}));
  EXPECT_EQ(f.onShow(), caption("125.0"));
}

// The rewind ring keeps each frame after the frame's end is read: a push that takes a whole second
// of the clock leaves the caption at the rate of the frames themselves.
TEST(FrameLoop, KeepingAFrameIsOutsideItsTimedPart) {
  LoopFixture f;
  Timeline timeline(*f.machine, f.surface, std::size_t{4} << 20);
  timeline.setRewindKept(true);
  ASSERT_NE(timeline.ring(), nullptr);
  std::vector<double> starts, startsAfter;
  std::vector<std::size_t> keptInFrame, keptAfter;
  auto keeping = [&](auto&& act) {
    const std::size_t before = timeline.ring()->states();
    act();
    return timeline.ring()->states() - before;
  };
  f.loop.setFrames({[&](double start) {
                      starts.push_back(start);
                      keptInFrame.push_back(keeping([&] { timeline.runFrame(); }));
                    },
                    [&] { timeline.reset(); },
                    [&](double start) {
                      startsAfter.push_back(start);
                      keptAfter.push_back(keeping([&] { timeline.afterFrame(start); }));
                      f.now += 1.0;
                    }});
  f.inPump = [&](std::int64_t frames) {
    if (frames == 5) f.escape(true);
  };
  f.loop.run();
  EXPECT_EQ(keptInFrame, std::vector<std::size_t>(5, 0));
  EXPECT_EQ(keptAfter, std::vector<std::size_t>(5, 1));
  EXPECT_EQ(startsAfter, starts);
  EXPECT_EQ(f.onShow(), caption("100.0"));
}

// Over frames of uneven length: the first frame of each run is handed over at once, no two
// hand-overs within a run are closer than 1/30 s, the caption on show is never older than that,
// and a stopped run shows its exact last caption.
TEST(FrameLoop, CaptionHandedOverAtMostThirtyTimesASecond) {
  for (double base : {0.0001, 0.002, 0.02, 0.05}) {
    LoopFixture f;
    f.timedPart = [base](std::int64_t frame) { return base * (1.0 + 0.1 * (frame % 7)); };
    f.between = base / 2;
    std::vector<double> frameEnds;
    std::vector<std::string> onShowInPump;
    f.inPump = [&](std::int64_t frames) {
      frameEnds.push_back(f.now);
      onShowInPump.push_back(f.onShow());
      if (frames == 1000) f.escape(true);
    };
    f.loop.run();
    ASSERT_EQ(f.frames(), 1000);
    ASSERT_FALSE(f.shown.empty());
    EXPECT_EQ(f.shown.front().frames, 1) << base;
    for (std::size_t i = 1; i + 1 < f.shown.size(); ++i) {
      EXPECT_GE(f.shown[i].at - f.shown[i - 1].at, FrameLoop::kCaptionInterval - 1e-9)
          << base << ", hand-over " << i;
    }
    // After every frame, either the latest caption is on show or the last hand-over is recent.
    std::size_t next = 0;
    double lastAt = 0.0;
    for (std::size_t i = 0; i < frameEnds.size(); ++i) {
      while (next < f.shown.size() && f.shown[next].frames <= static_cast<std::int64_t>(i) + 1 &&
             f.shown[next].at <= frameEnds[i]) {
        lastAt = f.shown[next++].at;
      }
      if (onShowInPump[i] != f.captionsInPump[i]) {
        EXPECT_LT(frameEnds[i] - lastAt, FrameLoop::kCaptionInterval)
            << base << ", frame " << i + 1;
      }
    }
    const double seconds = frameEnds.back() - frameEnds.front();
    EXPECT_LE(static_cast<double>(f.shown.size()), 30.0 * seconds + 2) << base;
    EXPECT_EQ(f.onShow(), f.captionsInPump.back()) << base;  // the run's exact last caption
    EXPECT_EQ(f.loop.state(), FrameLoop::State::Stopped);
  }
}

// A Reset inside the pump ends the run: its last caption is handed over, and the new run's first
// frame shows its own rate at once, however short the time since the last hand-over.
TEST(FrameLoop, NewRunShowsItsOwnRateFromItsFirstFrame) {
  LoopFixture f;
  f.timedPart = [](std::int64_t frame) { return frame <= 3 ? 0.001 : frame == 4 ? 0.002 : 0.004; };
  std::string onShowAfterNewFirstFrame;
  f.inPump = [&](std::int64_t frames) {
    if (frames == 4) f.loop.reset();
    if (frames == 5) {
      onShowAfterNewFirstFrame = f.onShow();
      f.escape(true);
    }
  };
  f.loop.run();
  EXPECT_EQ(onShowAfterNewFirstFrame, caption("250.0"));
  ASSERT_EQ(f.shown.size(), 3u);
  EXPECT_EQ(f.shown[0].text, caption("1000.0"));  // frame 1
  EXPECT_EQ(f.shown[1].text, caption("800.0"));   // frame 4, the old run's last: 4 in 5 ms
  EXPECT_EQ(f.shown[2].text, caption("250.0"));   // frame 5, the new run's first
  EXPECT_EQ(f.shown[2].frames, 5);
  EXPECT_LT(f.shown[2].at - f.shown[1].at, FrameLoop::kCaptionInterval);
}

// Before a modal box and at Exit the latest caption is handed over; with nothing new, nothing is.
// The picture is brought up to date before the box too.
TEST(FrameLoop, ModalBoxAndExitGetTheLatestCaption) {
  LoopFixture f;
  f.timedPart = [](std::int64_t frame) { return frame == 1 ? 0.001 : 0.003; };
  std::vector<std::string> beforeBox;
  f.inPump = [&](std::int64_t frames) {
    if (frames == 2) {
      f.pictures.clear();
      f.loop.showLatest();  // as the About command does
      beforeBox.push_back(f.onShow());
      f.loop.showLatest();
      EXPECT_EQ(f.pictures.size(), 2u);  // the picture each time: the loop keeps no record of it
    }
    if (frames == 3) f.loop.end(0);
  };
  f.loop.run();
  EXPECT_EQ(beforeBox, std::vector<std::string>{caption("500.0")});  // 2 frames in 4 ms
  ASSERT_EQ(f.shown.size(), 3u);                 // frames 1 and 2, then the last one at the end
  EXPECT_EQ(f.shown[2].text, caption("428.6"));  // 3 frames in 7 ms
  EXPECT_EQ(f.exitStatus, std::optional<int>(0));
  EXPECT_EQ(f.onShowAtExit, caption("428.6"));  // before the process ends, not after
  EXPECT_EQ(f.frames(), 3);
  EXPECT_EQ(f.loop.state(), FrameLoop::State::Ended);
}

// Unpaced, frames run back to back: the wait hook is never called, and a Reset with Escape held
// runs no frame and waits for nothing.
TEST(FrameLoop, UnpacedFramesNeverWait) {
  LoopFixture f;
  f.between = 1.0;  // time outside the timed parts does not count
  f.inPump = [&](std::int64_t frames) {
    if (frames == 6) f.escape(true);
  };
  f.loop.run();
  EXPECT_EQ(f.waits, 0);
  EXPECT_EQ(f.onShow(), caption("100.0"));
  f.loop.reset();  // Escape still held: no frame, no wait
  EXPECT_EQ(f.waits, 0);
  EXPECT_EQ(f.frames(), 6);
}

// Unpaced, the picture is shown at most once per display interval and is never older than one:
// a frame that is not shown comes less than an interval after the last that was. The first frame
// of a run is shown at once, the last when the run ends. An interval of 0, or frames longer than
// the interval, show every frame.
TEST(FrameLoop, UnpacedPictureAtMostOncePerDisplayInterval) {
  const struct {
    double frame;     // each frame's timed part; as long again passes between frames
    double interval;  // of the display
  } cases[] = {{0.0001, FrameLoop::kDefaultDisplayInterval},
               {0.002, 1.0 / 144.0},
               {0.0001, 0.0},
               {0.02, FrameLoop::kDefaultDisplayInterval}};
  for (const auto& c : cases) {
    LoopFixture f;
    f.loop.setDisplayInterval(c.interval);
    f.timedPart = [&](std::int64_t) { return c.frame; };
    f.between = c.frame;
    std::vector<double> frameEnds;
    f.inPump = [&](std::int64_t frames) {
      frameEnds.push_back(f.now);
      if (frames == 2000) f.escape(true);
    };
    f.loop.run();
    ASSERT_EQ(frameEnds.size(), 2000u);
    ASSERT_GE(f.pictures.size(), 2u);
    EXPECT_EQ(f.pictures.front().frames, 1) << c.frame;
    EXPECT_EQ(f.pictures.back().frames, 2000) << c.frame;  // the run's end
    EXPECT_EQ(f.pictures.back().at, frameEnds.back()) << c.frame;
    std::size_t next = 0;
    for (std::size_t i = 0; i < frameEnds.size(); ++i) {
      const std::int64_t frame = static_cast<std::int64_t>(i) + 1;
      bool shownNow = false;
      while (next < f.pictures.size() && f.pictures[next].frames <= frame) {
        shownNow = f.pictures[next].frames == frame;
        ++next;
      }
      if (!shownNow) {
        ASSERT_LT(frameEnds[i] - f.pictures[next - 1].at, c.interval) << c.frame << ", " << frame;
      }
    }
    // Between the first and the run's end: never two within one interval.
    for (std::size_t i = 1; i + 1 < f.pictures.size(); ++i) {
      ASSERT_GE(f.pictures[i].at - f.pictures[i - 1].at, c.interval - 1e-12) << c.frame;
    }
    const double seconds = frameEnds.back() - frameEnds.front();
    if (c.interval == 0.0 || c.frame * 2 >= c.interval) {
      EXPECT_EQ(f.pictures.size(), 2001u) << c.frame;  // every frame, and the run's end
    } else {
      EXPECT_LE(static_cast<double>(f.pictures.size()), seconds / c.interval + 2) << c.frame;
    }
  }
}

// A surface that lets the fake clock run while a frame is timed: every frame renders (frame skip
// 1), and its refresh notes when the frame started and takes the frame's time.
class ClockedSurface : public ImageSurface {
 public:
  ClockedSurface(double& clock, std::function<double(std::int64_t)> cost)
      : now(clock), frameCost(std::move(cost)) {}
  void refresh() override {
    ImageSurface::refresh();
    starts.push_back(now);
    now += frameCost(static_cast<std::int64_t>(starts.size()));
  }
  std::vector<double> starts;  // the start of frame n (from 1) at [n - 1]

 private:
  double& now;
  std::function<double(std::int64_t)> frameCost;
};

// The loop in real time with a fake clock: a wait of s seconds lets s pass and a little more (a
// sleep wakes late), the pump is the window's events.
class PacedFixture {
 public:
  explicit PacedFixture(std::function<double(std::int64_t)> cost =
                            [](std::int64_t) { return 0.002; })
      : surface(now, std::move(cost)) {
    const RomSet roms = patternRomSet();
    EXPECT_TRUE(machine->initMachine(roms.images()).ok());
    machine->reset6502();
    machine->frameSkip = 1;
  }

  double now = 1000.0;
  std::function<double(int)> oversleep = [](int n) { return 0.0001 * ((n * 37) % 10); };
  std::function<void(std::int64_t frames)> inPump;
  std::vector<double> waits;             // the seconds asked for
  std::vector<std::int64_t> waitAt;      // the frames run when each wait began
  std::vector<bool> pauses;              // what pausedChanged was told
  std::vector<std::int64_t> picturesAt;  // the frames run at each call to show the picture
  std::string onShow;

  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  ClockedSurface surface;
  FrameLoop loop{*machine, surface,
                 FrameLoop::Window{[this](std::string_view text) { onShow = std::string(text); },
                                   [this] {
                                     if (inPump) inPump(frames());
                                   },
                                   {},
                                   [this](bool paused) { pauses.push_back(paused); },
                                   [this] { picturesAt.push_back(frames()); }},
                 FrameLoop::Hooks{[this](int) { exited = true; }, [this] { return now; },
                                  [this](double seconds) {
                                    waits.push_back(seconds);
                                    waitAt.push_back(frames());
                                    now += seconds + oversleep(static_cast<int>(waits.size()));
                                  }}};
  bool exited = false;

  std::int64_t frames() const { return machine->frameCount; }
  void escape(bool down) { machine->board.keyState[27] = down ? 1 : 0; }
  double start(std::int64_t frame) const {
    return surface.starts.at(static_cast<std::size_t>(frame - 1));
  }
  // How many frames from the first to the last started without a wait before them.
  int backToBack(std::int64_t first, std::int64_t last) const {
    int count = 0;
    for (std::int64_t frame = first; frame <= last; ++frame) {
      count += std::count(waitAt.begin(), waitAt.end(), frame - 1) == 0;
    }
    return count;
  }
};

constexpr double kInterval = 1.0 / FrameLoop::kRealTimeRate;

// 600 frames start on the schedule of the first, at 60 a second (real time) or any other rate:
// each a little late, by how late its wait woke, never by more, so the lateness does not add up.
// The waits lie outside the timed parts, so the caption is the machine's rate, not the schedule's.
TEST(FrameLoop, PacedKeepsToTheScheduleWithoutDrift) {
  for (double rate : {FrameLoop::kRealTimeRate, 240.0}) {
    const double interval = 1.0 / rate;
    PacedFixture f;
    f.loop.setFrameRate(rate);
    EXPECT_EQ(f.loop.frameRate(), rate);
    f.inPump = [&](std::int64_t frames) {
      if (frames == 600) f.escape(true);
    };
    f.loop.run();
    ASSERT_EQ(f.frames(), 600);
    for (std::int64_t n = 1; n <= 600; ++n) {
      const double late = f.start(n) - (f.start(1) + static_cast<double>(n - 1) * interval);
      ASSERT_GE(late, -1e-9) << rate << ", frame " << n;
      ASSERT_LT(late, 0.001) << rate << ", frame " << n;
    }
    EXPECT_NEAR(f.start(600) - f.start(1), 599 * interval, 0.001) << rate;
    EXPECT_EQ(f.onShow, caption("500.0"));  // 2 ms a frame
    std::vector<std::int64_t> everyFrame(600);
    std::iota(everyFrame.begin(), everyFrame.end(), 1);
    everyFrame.push_back(600);                    // and again at the run's end
    EXPECT_EQ(f.picturesAt, everyFrame) << rate;  // each frame's picture, at once
    ASSERT_EQ(f.waits.size(), 599u);              // one before every frame but the first
    for (double seconds : f.waits) {
      EXPECT_GT(seconds, 0.0);
      EXPECT_LE(seconds, interval);
    }
  }
}

// A pace of its own rate that does not show every frame (a cap on an unpaced run, from the
// pacing rule) keeps to its schedule yet repaints at most once per display interval: the rate and
// showing every frame are two decisions.
TEST(FrameLoop, ACappedPaceKeepsTheDisplayInterval) {
  PacedFixture f;
  PacingChoices asked;
  asked.cap = 240.0;
  const Pace pace = pacingRule(asked);
  ASSERT_TRUE(pace.paced());
  ASSERT_FALSE(pace.showEveryFrame);
  f.loop.setPace(pace);
  f.loop.setDisplayInterval(1.0 / 60.0);
  f.inPump = [&](std::int64_t frames) {
    if (frames == 240) f.escape(true);
  };
  f.loop.run();
  ASSERT_EQ(f.frames(), 240);
  // On the cap's schedule: a second for 240 frames, give or take a wait's lateness.
  EXPECT_NEAR(f.start(240) - f.start(1), 239.0 / 240.0, 0.002);
  // At most one picture a display interval (60 in the second, and the run's end): one in four or
  // five frames, where a pace that shows every frame shows all 240.
  EXPECT_GE(f.picturesAt.size(), 40u);
  EXPECT_LE(f.picturesAt.size(), 61u);
  EXPECT_EQ(f.picturesAt.back(), 240);  // and the run's end
}

// A rate that is not above zero, or not a number, runs frames back to back.
TEST(FrameLoop, UnpacedWithoutAPositiveRate) {
  for (double rate : {FrameLoop::kUnpaced, -60.0, std::nan(""), HUGE_VAL}) {
    PacedFixture f;
    f.loop.setFrameRate(FrameLoop::kRealTimeRate);
    f.loop.setFrameRate(rate);
    EXPECT_FALSE(f.loop.paced()) << rate;
    f.inPump = [&](std::int64_t frames) {
      if (frames == 20) f.escape(true);
    };
    f.loop.run();
    EXPECT_EQ(f.frames(), 20);
    EXPECT_TRUE(f.waits.empty()) << rate;
  }
}

// After a stall in the pump (a dragged window) the loop runs at most kCatchUpFrames frames back to
// back after the one that is due, then carries on from now; a stall shorter than that is made up
// in full and the schedule kept. A slow host (frames longer than the interval) runs them back to
// back, and when it gets fast again the same bound holds.
TEST(FrameLoop, RealTimeRecoversFromAStall) {
  const struct {
    double stall;
    int expectedBackToBack;  // frames 101 onwards started without a wait
    bool scheduleKept;       // frames after the catch-up on the first frame's schedule
  } cases[] = {{0.03, 2, true},
               {0.3, 1 + FrameLoop::kCatchUpFrames, false},
               {30.0, 1 + FrameLoop::kCatchUpFrames, false}};
  for (const auto& c : cases) {
    PacedFixture f;
    f.oversleep = [](int) { return 0.0; };
    f.loop.setFrameRate(FrameLoop::kRealTimeRate);
    bool stalled = false;
    f.inPump = [&](std::int64_t frames) {
      if (frames == 100 && !stalled) {
        stalled = true;
        f.now += c.stall;
      }
      if (frames == 200) f.escape(true);
    };
    f.loop.run();
    ASSERT_EQ(f.frames(), 200);
    EXPECT_EQ(f.backToBack(101, 120), c.expectedBackToBack) << c.stall;
    const std::int64_t onTime = 101 + c.expectedBackToBack;
    // Kept: the first frame's schedule. Restarted: frame 101 was the catch-up's first, and the
    // frame after the catch-up is due one interval after it.
    const double base = c.scheduleKept ? f.start(1) + static_cast<double>(onTime - 1) * kInterval
                                       : f.start(101) + kInterval;
    for (std::int64_t n = onTime; n <= 200; ++n) {
      EXPECT_NEAR(f.start(n), base + static_cast<double>(n - onTime) * kInterval, 1e-9)
          << c.stall << ", frame " << n;
    }
  }

  PacedFixture slow([](std::int64_t frame) { return frame <= 100 ? 0.03 : 0.002; });
  slow.loop.setFrameRate(FrameLoop::kRealTimeRate);
  slow.inPump = [&](std::int64_t frames) {
    if (frames == 200) slow.escape(true);
  };
  slow.loop.run();
  EXPECT_EQ(slow.backToBack(2, 100), 99);  // never a wait while frames take longer than 1/60 s
  EXPECT_EQ(slow.backToBack(101, 150), 1 + FrameLoop::kCatchUpFrames);
}

// Pause inside the pump: no frame runs and the machine does not move while the loop waits, the
// caption stays and the picture is shown as the last frame left it; resuming carries on the same
// run, whose mean leaves the paused time out. In real time the schedule starts afresh from the
// resume: no frames are caught up for the pause.
TEST(FrameLoop, PauseKeepsTheRun) {
  for (bool realTime : {false, true}) {
    PacedFixture f([](std::int64_t frame) { return frame <= 5 ? 0.001 : 0.004; });
    f.loop.setFrameRate(realTime ? FrameLoop::kRealTimeRate : FrameLoop::kUnpaced);
    std::uint16_t pcAtPause = 0;
    std::string captionAtPause;
    int pausedPumps = 0;
    bool machineMoved = false;
    double resumedAt = 0.0;
    f.inPump = [&](std::int64_t frames) {
      if (frames == 5 && !f.loop.paused() && pausedPumps == 0) {
        f.picturesAt.clear();
        f.loop.setPaused(true);
        EXPECT_EQ(f.picturesAt, std::vector<std::int64_t>{5}) << realTime;
        pcAtPause = f.machine->cpu.pc;
        captionAtPause = f.onShow;
        return;
      }
      if (f.loop.paused()) {
        machineMoved |= f.machine->cpu.pc != pcAtPause || frames != 5;
        EXPECT_EQ(f.onShow, captionAtPause);
        f.now += 100.0;  // a long pause
        if (++pausedPumps == 30) {
          f.loop.setPaused(false);
          resumedAt = f.now;
        }
      }
      if (frames == 10) f.escape(true);
    };
    f.loop.run();
    EXPECT_EQ(pausedPumps, 30) << realTime;
    EXPECT_FALSE(machineMoved) << realTime;
    EXPECT_EQ(captionAtPause, caption("1000.0")) << realTime;
    EXPECT_EQ(f.frames(), 10);
    EXPECT_EQ(f.onShow, caption("400.0")) << realTime;  // 10 frames in 25 ms: the same run
    EXPECT_EQ(f.pauses, (std::vector<bool>{true, false})) << realTime;
    std::vector<double> pausedWaits;
    for (std::size_t i = 0; i < f.waits.size(); ++i) {
      if (f.waitAt[i] == 5) pausedWaits.push_back(f.waits[i]);
    }
    EXPECT_EQ(pausedWaits, std::vector<double>(30, FrameLoop::kPausedWait)) << realTime;
    if (realTime) {
      EXPECT_EQ(f.start(6), resumedAt);
      for (std::int64_t n = 7; n <= 10; ++n) {
        EXPECT_NEAR(f.start(n), resumedAt + static_cast<double>(n - 6) * kInterval, 0.001) << n;
      }
    } else {
      EXPECT_EQ(f.waits.size(), 30u);  // unpaced: the pause's waits and no others
    }
  }
}

// What Escape, Reset and Exit do to a paused run, and that only a run can be paused.
TEST(FrameLoop, PauseWithEscapeResetAndExit) {
  enum class Act { Escape, Reset, Exit };
  const struct {
    Act act;
    std::int64_t frames;  // frames run in all
    FrameLoop::State state;
  } cases[] = {
      {Act::Escape, 4, FrameLoop::State::Stopped},  // at once: the loop waits at a frame's top
      {Act::Reset, 8, FrameLoop::State::Stopped},   // a new run, not paused, until Escape
      {Act::Exit, 4, FrameLoop::State::Ended},
  };
  for (const auto& c : cases) {
    PacedFixture f;
    int pausedPumps = 0;
    bool acted = false;
    f.inPump = [&](std::int64_t frames) {
      if (frames == 4 && !acted && !f.loop.paused()) {
        f.loop.setPaused(true);
        return;
      }
      if (f.loop.paused() && ++pausedPumps == 3) {
        acted = true;
        if (c.act == Act::Escape) f.escape(true);
        if (c.act == Act::Reset) f.loop.reset();
        if (c.act == Act::Exit) f.loop.end(0);
      }
      if (frames == 8) f.escape(true);
    };
    f.loop.run();
    EXPECT_EQ(f.frames(), c.frames) << static_cast<int>(c.act);
    EXPECT_EQ(f.loop.state(), c.state) << static_cast<int>(c.act);
    EXPECT_FALSE(f.loop.paused());
    EXPECT_EQ(f.pauses, (std::vector<bool>{true, false})) << static_cast<int>(c.act);
    EXPECT_EQ(f.exited, c.act == Act::Exit);
    EXPECT_EQ(f.surface.clearCount(), c.act == Act::Reset ? 1 : 0);
  }

  PacedFixture stopped;
  stopped.escape(true);
  stopped.loop.setPaused(true);  // Starting: nothing to pause
  EXPECT_FALSE(stopped.loop.paused());
  stopped.loop.run();
  stopped.loop.setPaused(true);  // Stopped: nothing to pause
  EXPECT_FALSE(stopped.loop.paused());
  EXPECT_TRUE(stopped.pauses.empty());
}

#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_SANITIZED 1
#endif
#endif

// A block that nothing points to once this returns.
[[gnu::noinline]] void leakABlock() {
  int* volatile block = new int[64];
  block[0] = 1;
  block = nullptr;
}

// The program ends through the loop's default exit, which skips the process's own end. In the
// sanitizer build it still checks for leaks first: one leaked block fails the exit, none leaves
// the status as it was.
TEST(FrameLoopDeathTest, TheSanitizerBuildChecksForLeaksAtTheEnd) {
#ifndef VORLIX_SANITIZED
  GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto endsWith = [](int status, bool leak) {
    auto machine = std::make_unique<Machine>();
    ImageSurface surface;
    FrameLoop loop(*machine, surface, FrameLoop::Window{});
    if (leak) leakABlock();
    loop.end(status);
  };
  EXPECT_EXIT(endsWith(3, false), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      endsWith(0, true), [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
      "LeakSanitizer: detected memory leaks");
}

}  // namespace
}  // namespace vorlix::test
