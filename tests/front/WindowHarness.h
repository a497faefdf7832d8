// Drives the real window offscreen: a ROM folder made the working directory, a clock the test
// sets, an exit that is recorded instead of ending the test process, and a script run after every
// frame. What the script posts (keys, menu commands) is served by the window's own event pump.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <optional>

#include "TempFolder.h"
#include "TestRom.h"
#include "frmVorlix.h"

namespace vorlix::test {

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
  explicit Harness(const RomSet& roms = patternRomSet()) {
    roms.writeFiles(folder.path());
    frmVorlix::Hooks hooks;
    hooks.exitProcess = [this](int status) {
      exitStatus = status;
      framesAtExit = window->machine().frameCount;
    };
    hooks.clock = [this] { return clock.read(); };
    window = std::make_unique<frmVorlix>(std::move(hooks));
    QObject::connect(window.get(), &frmVorlix::frameDone, [this] { afterFrame(); });
  }

  frmVorlix& w() { return *window; }
  Machine& machine() { return window->machine(); }
  PictureBox& picture() { return *window->picture(); }
  std::int64_t frames() { return window->machine().frameCount; }

  // Called after every frame with the frame count, before the pump. A run that goes on past
  // kFrameLimit frames is stopped, so that a fault shows as a failure rather than a hang.
  std::function<void(std::int64_t)> script;
  static constexpr std::int64_t kFrameLimit = 5000;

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

  WorkingFolder folder;
  FakeClock clock;
  std::optional<int> exitStatus;
  std::int64_t framesAtExit = -1;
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
