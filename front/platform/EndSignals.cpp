#include "EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <utility>

namespace vorlix {

namespace {

// A signal handler has no object to reach: the pipe's write end is the one thing it needs, and
// writing a byte there is all it may safely do.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void askToEnd(int) {
  const int saved = errno;
  const char byte = 1;
  if (writeEnd >= 0) [[maybe_unused]]
    const ::ssize_t n = ::write(writeEnd, &byte, 1);
  errno = saved;
}

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

}  // namespace

EndSignals::EndSignals(std::function<void()> end, QObject* parent)
    : QObject(parent), onEnd(std::move(end)) {
  if (writeEnd >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  writeEnd = pipeEnds[1];
  notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    notifier->setEnabled(false);  // once: the end is under way
    if (onEnd) onEnd();
  });
  struct sigaction action {};
  action.sa_handler = askToEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals() {
  if (notifier == nullptr) return;
  for (const int signal : kEndSignals) std::signal(signal, SIG_DFL);
  writeEnd = -1;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace vorlix
