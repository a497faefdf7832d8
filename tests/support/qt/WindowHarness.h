// Drives the real window offscreen: a ROM folder made the working directory, a clock the test
// sets, waits that only move that clock on, an exit that is recorded instead of ending the test
// process, screenshots kept in the folder, and a script run after every frame. What the script
// posts (keys, menu commands) is served by the window's own event pump.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestRom.h"
#include "frmVorlix.h"

namespace vorlix::test {

// Calls act(box) for every tick while a modal message box is open, until act returns true.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<bool(QMessageBox&)> onTick) : act(std::move(onTick)) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen = true;
        if (this->act(*box)) timer.stop();
      }
    });
    timer.start(5);
  }
  bool seen = false;

 private:
  std::function<bool(QMessageBox&)> act;
  QTimer timer;
};

// Calls act(dialog) once, on the first tick that finds a modal Dialog open. Unlike a wait inside
// a handler, it works whether the dialog opens before or after the watcher starts.
template <class Dialog>
class OnceOpen {
 public:
  explicit OnceOpen(std::function<void(Dialog&)> onOpen) : act(std::move(onOpen)) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
        timer.stop();
        seen = true;
        act(*dialog);
      }
    });
    timer.start(5);
  }
  bool seen = false;

 private:
  std::function<void(Dialog&)> act;
  QTimer timer;
};

// Whether the tests run on the offscreen screen of tests/front/offscreen-1920x1200.json, which
// holds the window at every zoom.
inline bool onTheLargeScreen() {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  return screen.width() >= 1920 && screen.height() >= 1200;
}

// A colour packed as red + 256 * green + 65536 * blue, as the image shows it.
inline QRgb rgbOf(std::uint32_t packed) {
  return qRgb(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
              static_cast<int>((packed >> 16) & 0xFF));
}

// Records the region of every paint event that a widget receives.
struct PaintSpy : QObject {
  explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
  QList<QRegion> regions;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// Makes a temporary folder the working directory while it lives.
class WorkingFolder {
 public:
  WorkingFolder() : folder("window"), previous(QDir::currentPath()) {
    QDir::setCurrent(QString::fromStdString(folder.path.string()));
  }
  ~WorkingFolder() { QDir::setCurrent(previous); }
  std::filesystem::path path() const { return folder.path; }

 private:
  TempFolder folder;
  QString previous;
};

// Standard error goes to a file while this lives; text() reads what was written so far.
class CapturedStderr {
 public:
  CapturedStderr() : file(TempFolder::root() / ("stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedStderr() {
    restore();
    std::filesystem::remove(file);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string text() {
    std::fflush(stderr);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void restore() {
    if (saved < 0) return;
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
  }

 private:
  std::filesystem::path file;
  int saved = -1;
};

struct FakeClock {
  double now = 1000.0;
  double step = 0.01;  // added after every reading: a frame's timed part takes one step
  double read() {
    const double reading = now;
    now += step;
    return reading;
  }
};

class Harness {
 public:
  // settings: the store the window reads and saves; by default none.
  explicit Harness(const RomSet& roms = patternRomSet(), StartOptions options = {},
                   Settings settings = {}) {
    roms.writeFiles(folder.path());
    frmVorlix::Hooks hooks;
    hooks.exitProcess = [this](int status) {
      exitStatus = status;
      framesAtExit = window->machine().frameCount;
    };
    hooks.clock = [this] { return clock.read(); };
    hooks.wait = [this](double seconds) {
      waited.push_back(seconds);
      clock.now += seconds;
      if (onWait) onWait(static_cast<int>(waited.size()));
      if (waited.size() > kWaitLimit && !hitFrameLimit) {  // a pause that never ends, say
        hitFrameLimit = true;
        window->machine().board.keyState[27] = 1;
      }
    };
    window = std::make_unique<frmVorlix>(std::move(hooks), std::move(options), std::move(settings));
    window->setPicturesFolder(picturesFolder());
    QObject::connect(window.get(), &frmVorlix::frameDone, [this] { afterFrame(); });
  }

  QString picturesFolder() const {
    return QString::fromStdString((folder.path() / "Pictures").string());
  }

  frmVorlix& w() { return *window; }
  Machine& machine() { return window->machine(); }
  PictureBox& picture() { return *window->picture(); }
  std::int64_t frames() { return window->machine().frameCount; }

  // Called after every frame with the frame count, before the pump. A run that goes on past
  // kFrameLimit frames is stopped, so that a fault shows as a failure rather than a hang.
  std::function<void(std::int64_t)> script;
  static constexpr std::int64_t kFrameLimit = 5000;
  // Called in every wait of the loop (real time, pause) with the number of waits so far; what it
  // posts is served by the pump that follows the wait.
  std::function<void(int)> onWait;
  static constexpr std::size_t kWaitLimit = 20000;

  QAction* action(const char* name) { return window->findChild<QAction*>(name); }
  // The menu command is chosen inside the next pump, as a click would be.
  void choose(const char* name) {
    QMetaObject::invokeMethod(action(name), &QAction::trigger, Qt::QueuedConnection);
  }
  void postKey(QObject* target, QEvent::Type type, int key, bool autoRepeat = false,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0) {
    QCoreApplication::postEvent(
        target, new QKeyEvent(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat));
  }
  void pressEscape() { postKey(&picture(), QEvent::KeyPress, Qt::Key_Escape); }
  void releaseEscape() { postKey(&picture(), QEvent::KeyRelease, Qt::Key_Escape); }
  // A key pressed and released on the picture, both served by the next pump.
  void tap(int key) {
    postKey(&picture(), QEvent::KeyPress, key);
    postKey(&picture(), QEvent::KeyRelease, key);
  }
  // Start-up, then a run that Escape ends after `frames` frames; then(frame) after each frame,
  // before the pump. The window is left stopped, as after Escape.
  void runFrames(std::int64_t frames, std::function<void(std::int64_t)> then = {}) {
    script = [this, frames, then](std::int64_t frame) {
      if (then) then(frame);
      if (frame == frames) pressEscape();
    };
    window->Form_Load();
  }

  WorkingFolder folder;
  FakeClock clock;
  std::optional<int> exitStatus;
  std::int64_t framesAtExit = -1;
  std::vector<double> waited;  // the seconds of every wait the loop asked for
  bool hitFrameLimit = false;

 private:
  void afterFrame() {
    if (++framesSeen > kFrameLimit && !hitFrameLimit) {
      hitFrameLimit = true;
      window->machine().board.keyState[kKeyEscape] = 1;
      return;
    }
    if (script) script(frames());
  }

  std::unique_ptr<frmVorlix> window;
  std::int64_t framesSeen = 0;
};

}  // namespace vorlix::test
