// The window's pad pump: the gamepads read between two frames, right before the frame that their
// buttons reach, and by a timer of their own when no pump runs (the loop stopped, a modal box
// open). Between frames it reads them before every frame when the pace says so, and otherwise at
// most once a millisecond of the loop's clock, where frames run far faster than a hand moves.
#pragma once

#include <QObject>
#include <memory>

#include "Gamepads.h"

class QTimer;

namespace vorlix {

class PadPump {
 public:
  // inputChanged and padsChanged as Gamepads takes them; the timer is a child of owner.
  PadPump(QObject* owner, Gamepads::InputChanged inputChanged, std::function<void()> padsChanged);

  // Between frames, at the loop's clock now.
  void pollBetweenFrames(double now, bool everyFrame);
  Gamepads& gamepads() { return *pads; }
  void releaseAll() { pads->releaseAll(); }

  // How often the timer reads the pads when no pump does: about once a frame.
  static constexpr int kTimerMilliseconds = 16;
  // Between frames that need not read them each, at most this often on the loop's clock.
  static constexpr double kBetweenFramesSeconds = 0.001;

 private:
  std::unique_ptr<Gamepads> pads;
  QTimer* timer = nullptr;
  bool polled = false;     // by a pump since the timer last looked
  double lastPoll = -1.0;  // the loop's clock at the pump's last look
};

}  // namespace vorlix
