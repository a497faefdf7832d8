// Real key events from an X server (run under Xvfb): the window must name the physical key, so
// that a key's release finds its press whatever Shift and NumLock do to Qt's key value. Keys are
// typed by X key code through the server's test extension, as a keyboard would type them.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "KeyMap.h"
#include "WindowHarness.h"

using vorlix::test::Harness;
using Keys = std::array<std::uint8_t, 256>;
Q_DECLARE_METATYPE(Keys)

namespace {

// X key codes of a PC keyboard. xdotool takes a number of two digits or more as a key code
// (a single digit is the digit's key), and a name as a key symbol.
constexpr const char* kShiftLeft = "50";
constexpr const char* kNumLock = "77";
constexpr const char* kKeypad1 = "87";
constexpr const char* kLeft = "113";
// Between the steps of a chord, so that Qt reads each key with the modifiers of its own moment
// rather than those of a later event in the same batch.
constexpr const char* kPause = "0.1";
constexpr const char* kF10 = "76";
const QStringList kUsedKeys{"50",  "62", "10",     "11",  "12",  "37",
                            "105", "87", "Escape", "111", "113", "76"};

bool xdotool(const QStringList& words) {
  return QProcess::execute("xdotool", words) == 0;
}

Keys held(std::initializer_list<int> codes) {
  Keys keys{};
  for (int code : codes) keys[code] = 1;
  return keys;
}

// Keeps the server's repeats of a held key away from the window, so that a case sees only the
// key's own press and release (a repeat of the held digit would come as '1' again). A repeat is a
// press of a key that is already down: asked for detectable repeat, the server sends no release
// between them, and Qt does not mark them.
struct DropRepeats : QObject {
  std::array<bool, 256> down{};
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return true;
    bool& isDown = down[key->nativeScanCode() & 0xFF];
    if (event->type() == QEvent::KeyRelease) {
      isDown = false;
      return false;
    }
    const bool repeat = isDown;
    isDown = true;
    return repeat;
  }
};

// Counts the repeated presses of a held key (by its X key code) that reach the picture, and how
// often the key's entry read 0 when one arrived; a release between repeats counts as well.
struct RepeatWatch : QObject {
  RepeatWatch(const std::uint8_t& watched, quint32 scanCode) : entry(watched), key(scanCode) {}
  const std::uint8_t& entry;
  const quint32 key;
  bool down = false;
  int repeats = 0;
  int clearedBeforeRepeat = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->nativeScanCode() != key) return false;
    if (event->type() == QEvent::KeyRelease) {
      if (!press->isAutoRepeat()) down = false;
      return false;
    }
    if (down || press->isAutoRepeat()) {
      ++repeats;
      if (entry == 0) ++clearedBeforeRepeat;
    }
    down = true;
    return false;
  }
};

}  // namespace

class X11KeyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
  }
  // A failed case must not leave a key down in the server for the next one.
  void cleanup() { xdotool(QStringList{"keyup"} + kUsedKeys); }

  void keysFollowThePhysicalKey_data() {
    QTest::addColumn<QStringList>("press");  // xdotool words, in order
    QTest::addColumn<QStringList>("release");
    QTest::addColumn<Keys>("afterPress");  // after the release, every entry is 0
    QTest::newRow("Shift+1: press '!', release '1'")
        << QStringList{"keydown", kShiftLeft, "sleep", kPause,  "keydown",
                       "10",      "sleep",    kPause,  "keyup", kShiftLeft}
        << QStringList{"keyup", "10"} << held({49});
    QTest::newRow("Shift+3: press '#', release '3'")
        << QStringList{"keydown", kShiftLeft, "sleep", kPause,  "keydown",
                       "12",      "sleep",    kPause,  "keyup", kShiftLeft}
        << QStringList{"keyup", "12"} << held({51});
    QTest::newRow("2, then Shift: press '2', release '@'")
        << QStringList{"keydown", "11", "sleep", kPause, "keydown", kShiftLeft}
        << QStringList{"keyup", "11", "sleep", kPause, "keyup", kShiftLeft} << held({50, 16});
    QTest::newRow("keypad 1, NumLock off")
        << QStringList{"keydown", kKeypad1} << QStringList{"keyup", kKeypad1} << held({97});
    // Pressed as End with NumLock off, released as 1 with NumLock on; NumLock ends off again.
    QTest::newRow("keypad 1, NumLock on while held")
        << QStringList{"keydown", kKeypad1, "sleep", kPause, "key", kNumLock}
        << QStringList{"keyup", kKeypad1, "sleep", kPause, "key", kNumLock} << held({97});
    QTest::newRow("left Ctrl") << QStringList{"keydown", "37"} << QStringList{"keyup", "37"}
                               << held({17});
    QTest::newRow("right Ctrl") << QStringList{"keydown", "105"} << QStringList{"keyup", "105"}
                                << held({17});
    QTest::newRow("Escape") << QStringList{"keydown", "Escape"} << QStringList{"keyup", "Escape"}
                            << held({27});
    QTest::newRow("Up") << QStringList{"keydown", "111"} << QStringList{"keyup", "111"}
                        << held({38});
  }
  void keysFollowThePhysicalKey() {
    QFETCH(QStringList, press);
    QFETCH(QStringList, release);
    QFETCH(Keys, afterPress);
    Harness h;
    DropRepeats dropRepeats;
    h.picture().installEventFilter(&dropRepeats);
    h.w().installEventFilter(&dropRepeats);
    h.w().show();
    h.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    const Keys& keyState = h.machine().board.keyState;
    QVERIFY(xdotool(press));
    QTRY_COMPARE(keyState, afterPress);
    QVERIFY(xdotool(release));
    QTRY_COMPARE(keyState, Keys{});
  }

  // The server repeats a held key as release-press pairs; the entry stays 1 all the while.
  void autoRepeatKeepsKeyHeld() {
    Harness h;
    RepeatWatch watch(h.machine().board.keyState[37], 113);
    h.picture().installEventFilter(&watch);
    h.w().show();
    h.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    const Keys& keyState = h.machine().board.keyState;
    QVERIFY(xdotool({"keydown", kLeft}));
    QTRY_COMPARE(keyState[37], 1);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1500 && watch.repeats < 6) {
      QTest::qWait(5);
      QCOMPARE(keyState[37], 1);
    }
    if (watch.repeats == 0) QSKIP("this X server does not repeat held keys");
    QCOMPARE(watch.clearedBeforeRepeat, 0);
    QVERIFY(xdotool({"keyup", kLeft}));
    QTRY_COMPARE(keyState[37], 0);
  }
  // An Options key acts once however long it is held, while its entry stays 1 throughout.
  void heldOptionKeyActsOnce() {
    Harness h;
    RepeatWatch watch(h.machine().board.keyState[vorlix::kF10KeyCode], 76);
    h.picture().installEventFilter(&watch);
    auto* realTime = h.w().findChild<QAction*>(QStringLiteral("mnuOptionsRealTime"));
    QVERIFY(realTime != nullptr);
    int triggered = 0;
    QObject::connect(realTime, &QAction::triggered, [&] { ++triggered; });
    h.w().show();
    h.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    QVERIFY(xdotool({"keydown", kF10}));
    QTRY_COMPARE(triggered, 1);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1500 && watch.repeats < 6) QTest::qWait(5);
    if (watch.repeats == 0) QSKIP("this X server does not repeat held keys");
    QVERIFY(xdotool({"keyup", kF10}));
    QTRY_COMPARE(h.machine().board.keyState[vorlix::kF10KeyCode], 0);
    QCOMPARE(triggered, 1);
    QVERIFY(realTime->isChecked());
  }
};

QTEST_MAIN(X11KeyTest)
#include "X11KeyTest.moc"
