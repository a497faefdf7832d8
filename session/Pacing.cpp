/*
 * Turns the player's choices into a rate and per-frame decisions, then counts frames off against
 * the caller's clock. Due times come from an anchor plus a frame count, and a successful claim
 * advances that count. framesDue only repeats claim, so both kinds of loop share one schedule.
 */
#include "Pacing.h"

#include <algorithm>
#include <cmath>

namespace vorlix {

Pace pacingRule(const PacingChoices& choices) {
  Pace pace;
  if (choices.realTime) {
    pace.framesPerSecond = choices.fastForward ? kFastForwardFactor * kRealTimeRate : kRealTimeRate;
  } else if (choices.rewinding) {
    pace.framesPerSecond = kRealTimeRate;
  }
  // Each frame is the player's time: shown, kept and read as it runs.
  const bool playerTime = choices.realTime || choices.rewinding;
  pace.showEveryFrame = playerTime;
  pace.keepEveryFrame = playerTime;
  pace.readInputsEveryFrame = playerTime;
  if (choices.cap > 0.0 && std::isfinite(choices.cap)) {
    // Unpaced is 0 and would win the min, so there the cap is taken as it is.
    pace.framesPerSecond = pace.paced() ? std::min(pace.framesPerSecond, choices.cap) : choices.cap;
  }
  return pace;
}

void FrameSchedule::setRate(double framesPerSecond) {
  const double wanted =
      framesPerSecond > 0.0 && std::isfinite(framesPerSecond) ? framesPerSecond : Pace::kUnpaced;
  if (wanted == framesPerSecondNow) return;
  framesPerSecondNow = wanted;
  interval = paced() ? 1.0 / wanted : 0.0;
  scheduled = false;
}

double FrameSchedule::claim(double now) {
  if (!paced()) return 0.0;
  if (!scheduled) {
    scheduled = true;
    anchor = now;
    framesSinceAnchor = 0;
  }
  const double due = anchor + static_cast<double>(framesSinceAnchor) * interval;
  if (now < due) return due - now;
  // At 60 a second, a frame over 50 ms late moves the anchor to 50 ms ago: frames 0 to 3 are then
  // due by now, frame 4 one interval later.
  if (now - due > kCatchUpFrames * interval) {
    anchor = now - kCatchUpFrames * interval;
    framesSinceAnchor = 0;
  }
  ++framesSinceAnchor;
  return 0.0;
}

int FrameSchedule::framesDue(double now, int most) {
  if (!paced()) return most > 0 ? 1 : 0;
  int due = 0;
  while (due < most && claim(now) == 0.0) ++due;
  return due;
}

}  // namespace vorlix
