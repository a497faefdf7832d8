// The frame loop on its own, with no window: a machine running the tests' pattern program, a clock
// the test drives, and a window side that records what it is handed. What the loop does between
// frames (Reset, Escape, a modal box, Exit) is done from the pump, as a window would.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameLoop.h"
#include "TestRom.h"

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
                                   {}},
                 FrameLoop::Hooks{[this](int status) {
                                    exitStatus = status;
                                    onShowAtExit = onShow();
                                  },
                                  [this] { return read(); }, [this] { ++waits; }}};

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
TEST(FrameLoop, ModalBoxAndExitGetTheLatestCaption) {
  LoopFixture f;
  f.timedPart = [](std::int64_t frame) { return frame == 1 ? 0.001 : 0.003; };
  std::vector<std::string> beforeBox;
  f.inPump = [&](std::int64_t frames) {
    if (frames == 2) {
      f.loop.showLatestCaption();  // as the About command does
      beforeBox.push_back(f.onShow());
      f.loop.showLatestCaption();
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

// The wait hook runs once before each frame, outside its timed part, and not while Escape is held.
TEST(FrameLoop, WaitLiesOutsideTheTimedPart) {
  LoopFixture f;
  f.between = 1.0;  // what a wait of a second looks like to the clock
  f.inPump = [&](std::int64_t frames) {
    if (frames == 6) f.escape(true);
  };
  f.loop.run();
  EXPECT_EQ(f.waits, 6);
  EXPECT_EQ(f.onShow(), caption("100.0"));
  f.loop.reset();  // Escape still held: no frame, no wait
  EXPECT_EQ(f.waits, 6);
  EXPECT_EQ(f.frames(), 6);
}

}  // namespace
}  // namespace vorlix::test
