/*
 * Reads one set of pads both from the frame loop and from a timer, which skips its turn when the
 * loop has polled since the last one.
 */
#include "PadPump.h"

#include <QTimer>

namespace vorlix {

PadPump::PadPump(QObject* owner, Gamepads::InputChanged inputChanged,
                 std::function<void()> padsChanged)
    : pads(std::make_unique<Gamepads>(std::move(inputChanged), std::move(padsChanged))),
      timer(new QTimer(owner)) {
  QObject::connect(timer, &QTimer::timeout, owner, [this] {
    if (!polled) pads->poll();
    polled = false;
  });
  if (pads->available()) timer->start(kTimerMilliseconds);
}

void PadPump::pollBetweenFrames(double now, bool everyFrame) {
  // A clock that has gone back reads at once, instead of waiting to pass lastPoll again.
  if (!everyFrame && now - lastPoll < kBetweenFramesSeconds && now >= lastPoll) return;
  lastPoll = now;
  polled = true;
  pads->poll();
}

}  // namespace vorlix
