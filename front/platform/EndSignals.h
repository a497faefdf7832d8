// SIGTERM and SIGHUP (a logout, a shutdown, kill) end the program as closing its window does
// (EndSignals.cpp): a movie being recorded is saved and the settings written, on the window's own
// thread, at the next pump of its events.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vorlix {

class EndSignals : public QObject {
 public:
  // Calls end on the first of the signals that arrives; one object at a time.
  EndSignals(std::function<void()> end, QObject* parent = nullptr);
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  bool listening() const { return notifier != nullptr; }

 private:
  std::function<void()> onEnd;
  int pipeEnds[2] = {-1, -1};  // the handler writes a byte to [1]; [0] is watched
  QSocketNotifier* notifier = nullptr;
};

}  // namespace vorlix
