// The real window under abuse, offscreen: sizes from nothing to huge, minimised and restored,
// thousands of random key events, frame skip and Reset changed every frame, Escape and Reset in
// cycles, Exit while the About box is open (closing it then: tests/front/DesktopTest.cpp). After
// every frame the program is checked: keyState equals the keys held, the caption keeps its form,
// exactly one frame-skip entry is checked, only the frames due were rendered, and the picture shows
// plane 1 of frameBuffer.
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <bitset>
#include <climits>
#include <random>

#include "KeyEvents.h"
#include "WindowHarness.h"

using vorlix::test::Harness;

namespace {

const QRegularExpression kCaption(QStringLiteral("^Vor\u00B7lix( - [0-9]+\\.[0-9] FPS)?$"));

// Keys a player might hold, keys with codes of their own, and keys with none.
const std::vector<int> kKeys = {Qt::Key_Control,  Qt::Key_Left,
                                Qt::Key_Up,       Qt::Key_Right,
                                Qt::Key_Down,     Qt::Key_1,
                                Qt::Key_2,        Qt::Key_3,
                                Qt::Key_Exclam,   Qt::Key_A,
                                Qt::Key_Z,        Qt::Key_Shift,
                                Qt::Key_Alt,      Qt::Key_Space,
                                Qt::Key_Return,   Qt::Key_Enter,
                                Qt::Key_Tab,      Qt::Key_Backtab,
                                Qt::Key_F1,       Qt::Key_F12,
                                Qt::Key_F35,      Qt::Key_Meta,
                                Qt::Key_NumLock,  Qt::Key_unknown,
                                Qt::Key_VolumeUp, 0,
                                0x7FFFFFFF,       0x01FFFFFF,
                                Qt::Key_Delete,   Qt::Key_Backspace};

// The window's key state as the events say it must be: a press holds its code, a release that
// is not an auto-repeat lets it go, codes outside 0 to 255 change nothing. A cabinet control's
// code is held while any physical key of that code is (the default bindings).
struct HeldKeys {
  std::array<std::uint8_t, 256> held{};
  std::bitset<256> physical;
  void press(const vorlix::HostKey& key) { set(key, true); }
  void release(const vorlix::HostKey& key) { set(key, false); }
  void press(int code) { set(vorlix::HostKey{code}, true); }  // a key no physical key names
  void release(int code) { set(vorlix::HostKey{code}, false); }

 private:
  void set(const vorlix::HostKey& key, bool down) {
    if (key.code >= 0 && key.code <= 255 && !vorlix::isCabinetCode(key.code)) {
      held[static_cast<std::size_t>(key.code)] = down ? 1 : 0;
    }
    if (key.physical != 0 && key.physical < 256) physical[key.physical] = down;
    for (const vorlix::ControlInfo& control : vorlix::kControls) held[control.code] = 0;
    for (std::uint32_t p = 0; p < 256; ++p) {
      const int code = vorlix::keyCodeFromScanCode(p);
      if (physical[p] && vorlix::isCabinetCode(code)) held[static_cast<std::size_t>(code)] = 1;
    }
  }
};

class Checked : public Harness {
 public:
  using Harness::Harness;

  HeldKeys keys;
  std::int64_t refreshesBefore = 0;
  int checkedFrames = 0;
  QString failure;  // the first broken check, with its frame

  // The checks of one frame: call first thing in the script.
  void checkFrame(std::int64_t frames) {
    if (!failure.isEmpty()) return;
    const QString when = QStringLiteral(" after frame %1").arg(frames);
    auto fail = [&](const QString& what) { failure = what + when; };
    ++checkedFrames;
    for (std::size_t code = 0; code < 256; ++code) {
      if (machine().board.keyState[code] != keys.held[code]) {
        return fail(QStringLiteral("keyState[%1] is %2, the key is %3")
                        .arg(code)
                        .arg(machine().board.keyState[code])
                        .arg(keys.held[code] ? "held" : "up"));
      }
    }
    if (!kCaption.match(w().windowTitle()).hasMatch()) {
      return fail(QStringLiteral("caption \"%1\"").arg(w().windowTitle()));
    }
    const std::int32_t skip = machine().frameSkip;
    int checkedEntries = 0;
    for (int n = 1; n <= 3; ++n) {
      const bool on =
          action(QStringLiteral("mnuFrameSkip%1").arg(n).toLatin1().constData())->isChecked();
      checkedEntries += on;
      if (on && n != skip)
        return fail(QStringLiteral("entry %1 checked, frameSkip %2").arg(n).arg(skip));
    }
    if (checkedEntries != 1) return fail(QStringLiteral("%1 entries checked").arg(checkedEntries));
    // The frame just run was tested with frameCount - 1 against the frame skip of now: nothing
    // changes it during a frame.
    const bool due = (frames - 1) % skip == 0;
    const std::int64_t refreshes = picture().refreshCount();
    if (refreshes - refreshesBefore != (due ? 1 : 0)) {
      return fail(QString::fromLatin1(due ? "frame due not rendered" : "frame not due rendered"));
    }
    refreshesBefore = refreshes;
    if (!pictureShowsPlane1()) return fail(QStringLiteral("picture differs from frameBuffer"));
  }

 private:
  bool pictureShowsPlane1() {
    const QImage& image = picture().image();
    if (image.width() != vorlix::kScreenWidth || image.height() != vorlix::kScreenHeight) {
      return false;
    }
    const auto& board = machine().board;
    for (int y = 0; y < vorlix::kScreenHeight; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < vorlix::kScreenWidth; ++x) {
        const std::uint32_t c = board.palette[board.frameBuffer[1][static_cast<std::size_t>(x)]
                                                               [static_cast<std::size_t>(y)]];
        if (row[x] != qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                           static_cast<int>((c >> 16) & 0xFF))) {
          return false;
        }
      }
    }
    return true;
  }
};

}  // namespace

class WindowAbuseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Sizes from nothing to far beyond any screen, and minimised, all while frames run; whenever
  // the window is not minimised the picture is fitted to the client area again.
  void sizesAndMinimiseDuringRun() {
    Checked h;
    const QSize normal = h.w().size();
    const std::vector<std::function<void()>> changes = {
        [&] { h.w().resize(0, 0); },
        [&] { h.w().resize(1, 1); },
        // Far beyond any screen. (Not QWIDGETSIZE_MAX: the offscreen platform would ask for a
        // backing store of that size, which the address sanitizer refuses to allocate.)
        [&] { h.w().resize(8000, 6000); },
        [&] { h.w().showMinimized(); },
        [&] { h.w().resize(5000, 5000); },  // while minimised
        [&] { h.w().showNormal(); },
        [&] { h.w().showMaximized(); },
        [&] { h.w().showMinimized(); },
        [&] { h.w().showNormal(); },
        [&] { h.w().resize(normal); },
    };
    int misfits = 0;
    h.script = [&](std::int64_t frames) {
      h.checkFrame(frames);
      // A full pump after each change: the window has had its resize events by now.
      const QWidget* client = h.w().centralWidget();
      if (frames % 3 == 2 && !h.w().isMinimized() && h.picture().size() != client->size()) {
        ++misfits;
      }
      if (frames == 3 * static_cast<std::int64_t>(changes.size())) {
        h.pressEscape();
        h.keys.press(vorlix::kKeyEscape);
        return;
      }
      if (frames % 3 == 0) {
        const auto change = changes[static_cast<std::size_t>(frames / 3)];
        QMetaObject::invokeMethod(&h.w(), change, Qt::QueuedConnection);
      }
    };
    h.w().Form_Load();
    QVERIFY2(h.failure.isEmpty(), qPrintable(h.failure));
    QCOMPARE(h.checkedFrames, 3 * static_cast<int>(changes.size()));
    QCOMPARE(misfits, 0);
    QCOMPARE(h.picture().image().size(), QSize(vorlix::kScreenWidth, vorlix::kScreenHeight));
  }

  // Thousands of key events to the picture and to the window: presses without releases,
  // releases without presses, auto-repeats, native codes and none, and key codes far outside 0
  // to 255 straight into the handlers.
  void randomKeyEvents() {
    Checked h;
    std::mt19937 random(20261218);
    int events = 0;
    h.script = [&](std::int64_t frames) {
      h.checkFrame(frames);
      if (frames == 300) {
        h.pressEscape();
        h.keys.press(vorlix::kKeyEscape);
        return;
      }
      for (int i = 0; i < 20; ++i, ++events) {
        const bool press = random() % 2 == 0;
        const bool autoRepeat = random() % 5 == 0;
        const int key = kKeys[random() % kKeys.size()];
        const auto modifiers = Qt::KeyboardModifiers::fromInt(
            static_cast<int>(random() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                         Qt::KeypadModifier)));
        const quint32 scanCode = random() % 3 == 0 ? random() % 300 : 0;
        const QEvent::Type type = press ? QEvent::KeyPress : QEvent::KeyRelease;
        const QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
        const vorlix::HostKey hostKey = vorlix::hostKeyOf(event);
        const int code = hostKey.code;
        // Escape would end the run (its cycles are tested below); P, Pause and frame advance
        // would hold it with no frame to run the script, and so would quick load's message box
        // (an empty slot); Backspace would run it backwards, which the frame checks do not
        // follow. The other keys of the Options menu (real time, full screen, screenshots,
        // quick save, fast forward) take their effect among the rest.
        if (code == vorlix::kKeyEscape || code == vorlix::kPKeyCode ||
            code == vorlix::kPauseKeyCode || code == vorlix::kFrameAdvanceKeyCode ||
            code == vorlix::kQuickLoadKeyCode || code == vorlix::kRewindKeyCode)
          continue;
        QObject* target = random() % 2 == 0 ? static_cast<QObject*>(&h.w()) : &h.picture();
        h.postKey(target, type, key, autoRepeat, modifiers, scanCode);
        if (press) {
          h.keys.press(hostKey);
        } else if (!autoRepeat) {
          h.keys.release(hostKey);
        }
      }
      // Raw codes into the handlers, as a platform with other codes might send them.
      for (int code : {-1, 256, 1000, 65535, -32768, INT_MIN, INT_MAX, 255, 0}) {
        if (random() % 4 != 0) continue;
        const bool press = random() % 2 == 0;
        QMetaObject::invokeMethod(
            &h.w(),
            [&h, code, press] {
              press ? h.w().picScreen_KeyDown(vorlix::HostKey{code}, 0)
                    : h.w().Form_KeyUp(vorlix::HostKey{code}, 1);
            },
            Qt::QueuedConnection);
        press ? h.keys.press(code) : h.keys.release(code);
      }
    };
    h.w().Form_Load();
    QVERIFY2(h.failure.isEmpty(), qPrintable(h.failure));
    QCOMPARE(h.checkedFrames, 300);
    QVERIFY(events >= 5000);
  }

  // Every frame a frame-skip entry and Reset, in random order and numbers: the render phase
  // follows frameCount across all of them and each Reset starts a run of its own.
  void frameSkipAndResetEveryFrame() {
    Checked h;
    std::mt19937 random(6);
    h.script = [&](std::int64_t frames) {
      h.checkFrame(frames);
      if (frames == 400) {
        h.pressEscape();
        h.keys.press(vorlix::kKeyEscape);
        return;
      }
      const int commands = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < commands; ++i) {
        static const char* const kEntries[] = {"mnuFrameSkip1", "mnuFrameSkip2", "mnuFrameSkip3",
                                               "mnuFileReset"};
        h.choose(kEntries[random() % 4]);
      }
    };
    h.w().Form_Load();
    QVERIFY2(h.failure.isEmpty(), qPrintable(h.failure));
    QCOMPARE(h.checkedFrames, 400);
  }

  // Escape and Reset in cycles, from the stopped state and inside the pump, with Escape still
  // held at some Resets: no frame runs while Escape is held, and every run stops on Escape.
  void escapeAndResetCycles() {
    Checked h;
    std::mt19937 random(27);
    int runLength = 0;
    bool frameWhileEscapeHeld = false;
    h.script = [&](std::int64_t frames) {
      h.checkFrame(frames);
      if (h.keys.held[vorlix::kKeyEscape])
        frameWhileEscapeHeld = true;  // set before the previous pump
      if (--runLength > 0) {
        if (random() % 3 == 0) h.choose("mnuFileReset");  // a new run inside the pump
        return;
      }
      h.pressEscape();
      h.keys.press(vorlix::kKeyEscape);
    };
    runLength = 3;
    h.w().Form_Load();
    for (int cycle = 0; cycle < 60; ++cycle) {
      const std::int64_t before = h.frames();
      const bool releaseFirst = cycle % 4 != 3;
      if (releaseFirst) {
        h.releaseEscape();
        h.keys.release(vorlix::kKeyEscape);
      }
      const int length = 1 + static_cast<int>(random() % 5);
      runLength = length;
      h.choose("mnuFileReset");  // from the stopped state: the run lives inside this pump
      QCoreApplication::processEvents();
      QVERIFY2(h.failure.isEmpty(), qPrintable(h.failure));
      QCOMPARE(h.frames() - before, releaseFirst ? length : 0);
    }
    QVERIFY(!frameWhileEscapeHeld);
    QVERIFY(!h.exitStatus.has_value());
  }

  // Exit while the About box is open: the program ends, with no frame after the box opened. (A
  // close request then goes through the window manager: tests/front/DesktopTest.cpp.)
  void exitWhileAboutIsOpen() {
    Checked h;
    std::int64_t framesWhenOpened = -1;
    bool boxSeen = false;
    h.script = [&](std::int64_t frames) {
      h.checkFrame(frames);
      if (frames != 5) return;
      h.choose("mnuHelpAbout");
      framesWhenOpened = frames;
      // Served by the box's own event loop: first a few passes in which nothing may run, then
      // the end of the program, then the box is dismissed as a person would.
      QTimer::singleShot(50, &h.w(), [&] {
        boxSeen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        h.action("mnuFileExit")->trigger();
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        }
      });
    };
    h.w().Form_Load();
    QVERIFY2(h.failure.isEmpty(), qPrintable(h.failure));
    QVERIFY(boxSeen);
    QCOMPARE(h.exitStatus, std::optional<int>(0));
    QCOMPARE(h.framesAtExit, framesWhenOpened);
    QCOMPARE(h.frames(), framesWhenOpened);
  }
};

QTEST_MAIN(WindowAbuseTest)
#include "WindowAbuseTest.moc"
