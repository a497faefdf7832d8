// The pacing rule (Pacing.cpp): from what the player asks of time (real time, fast forward,
// rewind, a cap) it picks the frame rate and, each under its own name, whether the picture is
// shown after every frame, whether the rewind ring keeps every frame and whether the inputs are
// read before every frame; and the schedule that says when the next frame is due.
//
// The seam for every kind of loop. FrameLoop blocks between frames (it waits, then pumps the
// window's events) and asks the schedule before each frame:
//
//   const double wait = schedule.claim(clock());   // 0: run the frame now, it is counted
//   if (wait > 0) { sleep(wait); pump(); continue; }
//
// A loop that the platform calls back instead (a browser's animation frame) never waits: on each
// call it runs the frames that are due and returns,
//
//   for (int n = schedule.framesDue(clock(), kMostPerCall); n > 0; --n) runOneFrame();
//
// and both read the pace's three decisions the same way. Nothing here knows a window, a clock or
// a thread: the caller gives the time in seconds, and only differences of two readings matter.
#pragma once

#include <cstdint>

namespace vorlix {

// What the player asks of time, the inputs of the rule.
struct PacingChoices {
  bool realTime = false;     // frames on a fixed schedule of kRealTimeRate
  bool fastForward = false;  // held: real time kFastForwardFactor times as fast; unpaced, nothing
  bool rewinding = false;    // the frames step back: at the real-time rate even when unpaced
  double cap = 0.0;          // frames a second at most; 0 (or not above 0): no cap
  friend bool operator==(const PacingChoices&, const PacingChoices&) = default;
};

// The pace the rule picks: the rate and three decisions that follow the time the player sees
// (real time, or a rewind that must show its steps), not the rate alone, so that a cap that slows
// an unpaced run changes none of them.
struct Pace {
  static constexpr double kUnpaced = 0.0;
  double framesPerSecond = kUnpaced;  // kUnpaced: back to back, as fast as the host runs them
  bool showEveryFrame = false;  // the picture after every frame; else once per display refresh
  bool keepEveryFrame = false;  // the rewind ring keeps every frame; else one state per interval
  bool readInputsEveryFrame = false;  // the pads read before every frame; else at most once a ms
  bool paced() const { return framesPerSecond > 0.0; }
  friend bool operator==(const Pace&, const Pace&) = default;
};

inline constexpr double kRealTimeRate = 60.0;
inline constexpr int kFastForwardFactor = 4;

// The rule: real time at kRealTimeRate (fast forward: kFastForwardFactor times that); without real
// time, rewinding at kRealTimeRate, so that a step back shows; otherwise unpaced. A cap lowers the
// rate to itself, and paces an unpaced run at it.
Pace pacingRule(const PacingChoices& choices);

// A paced run starts its frames on a fixed schedule: frame n after the anchor is due at anchor +
// n / rate, so that waking a little late now and then never adds up to drift. A frame that starts
// later than kCatchUpFrames intervals after its time restarts the schedule so that at most that
// many frames follow back to back: after a stall the machine catches up a little and then carries
// on from now, instead of racing through every frame it missed.
class FrameSchedule {
 public:
  static constexpr int kCatchUpFrames = 3;

  // Frames a second; not above 0 (or not finite): unpaced, every frame due at once. The schedule
  // starts afresh with the next frame.
  void setRate(double framesPerSecond);
  double rate() const { return framesPerSecondNow; }
  bool paced() const { return framesPerSecondNow > 0.0; }
  // The next frame starts the schedule afresh, at once: after a pause, so that the paused time is
  // not caught up.
  void restart() { scheduled = false; }

  // At now: 0 when a frame is due, and then that frame is counted as started; otherwise the
  // seconds until it is due, and nothing changes.
  double claim(double now);
  // For a loop called back by the platform: the frames due at now, at most most, each of them
  // claimed. At most kCatchUpFrames + 1 after a stall; every call gives 1 when unpaced.
  int framesDue(double now, int most);

 private:
  double framesPerSecondNow = Pace::kUnpaced;
  double interval = 0.0;   // its inverse while paced
  bool scheduled = false;  // false: the next frame starts the schedule afresh, at once
  double anchor = 0.0;
  std::int64_t framesSinceAnchor = 0;
};

}  // namespace vorlix
