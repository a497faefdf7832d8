// Pads in the real window (offscreen), through SDL's virtual joysticks: a game controller and a raw
// joystick pressing buttons, pushing sticks and hats, plugged in and out while the demo of the
// tests runs. What a pad does reaches keyState in the pump after it, so the next frame sees it.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "ControlsDialog.h"
#include "Gamepads.h"
#include "VirtualPad.h"
#include "WindowHarness.h"

using vorlix::test::Harness;
using vorlix::test::VirtualPad;

namespace {

enum class Act { Button, Axis, Hat };
struct Action {
  Act act;
  int index;  // button or axis; unused for the hat
  int value;  // pressed 1, an axis value, hat bits
};

void apply(VirtualPad& pad, const Action& action, bool undo) {
  switch (action.act) {
    case Act::Button:
      pad.button(action.index, !undo);
      break;
    case Act::Axis:
      pad.axis(action.index, undo ? 0 : action.value);
      break;
    case Act::Hat:
      pad.hat(undo ? SDL_HAT_CENTERED : static_cast<std::uint8_t>(action.value));
      break;
  }
}

// The window on screen and in front, as a player has it: pads reach only the active window.
bool showActive(Harness& h) {
  h.w().show();
  h.w().activateWindow();
  return QTest::qWaitForWindowActive(&h.w());
}

}  // namespace

Q_DECLARE_METATYPE(Action)

class PadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(vorlix::test::startPadSubsystems(), SDL_GetError());
  }
  void cleanupTestCase() { vorlix::test::stopPadSubsystems(); }

  // A pad plugged in before the window opens, used with the default bindings: the input is not
  // in keyState while the frame after it is still to be pumped, is there in the next frame, and
  // is gone the frame after it is undone. A stick inside its dead zone holds nothing.
  void inputReachesKeyStateAtTheNextFrame_data() {
    QTest::addColumn<bool>("controller");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("code");  // the keyState entry it holds
    QTest::addColumn<int>("held");  // 1, or 0 for an input that holds nothing
    const int max = 32767, min = -32768;
    QTest::newRow("south button") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_A, 1} << 17
                                  << 1;
    QTest::newRow("east button") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_B, 1} << 17
                                 << 1;
    QTest::newRow("Start") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_START, 1} << 49
                           << 1;
    QTest::newRow("Back") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_BACK, 1} << 50 << 1;
    QTest::newRow("north button") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_Y, 1} << 17
                                  << 0;
    QTest::newRow("d-pad left") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1}
                                << 37 << 1;
    QTest::newRow("d-pad down") << true << Action{Act::Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1}
                                << 40 << 1;
    QTest::newRow("stick left") << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_LEFTX, min} << 37
                                << 1;
    QTest::newRow("stick right") << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_LEFTX, 20000}
                                 << 39 << 1;
    QTest::newRow("stick up") << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_LEFTY, min} << 38
                              << 1;
    QTest::newRow("stick down") << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_LEFTY, max} << 40
                                << 1;
    QTest::newRow("stick in the dead zone")
        << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_LEFTX, -15000} << 37 << 0;
    QTest::newRow("right stick") << true << Action{Act::Axis, SDL_CONTROLLER_AXIS_RIGHTX, min} << 37
                                 << 0;
    QTest::newRow("raw button 0") << false << Action{Act::Button, 0, 1} << 17 << 1;
    QTest::newRow("raw button 1") << false << Action{Act::Button, 1, 1} << 17 << 1;
    QTest::newRow("raw button 2") << false << Action{Act::Button, 2, 1} << 17 << 0;
    QTest::newRow("raw axis 0 left") << false << Action{Act::Axis, 0, min} << 37 << 1;
    QTest::newRow("raw axis 1 down") << false << Action{Act::Axis, 1, max} << 40 << 1;
    QTest::newRow("raw hat up") << false << Action{Act::Hat, 0, SDL_HAT_UP} << 38 << 1;
    QTest::newRow("raw hat right-down, right")
        << false << Action{Act::Hat, 0, SDL_HAT_RIGHTDOWN} << 39 << 1;
    QTest::newRow("raw hat right-down, down")
        << false << Action{Act::Hat, 0, SDL_HAT_RIGHTDOWN} << 40 << 1;
  }
  void inputReachesKeyStateAtTheNextFrame() {
    QFETCH(bool, controller);
    QFETCH(Action, action);
    QFETCH(int, code);
    QFETCH(int, held);
    VirtualPad pad(controller);
    QVERIFY(pad.plugged());
    Harness h;
    QVERIFY(showActive(h));
    QCOMPARE(h.w().gamepads().pads().size(), std::size_t{1});
    QCOMPARE(h.w().gamepads().pads()[0].controller, controller);
    const auto& keyState = h.machine().board.keyState;
    std::vector<int> seen;
    h.script = [&](std::int64_t frames) {
      if (frames == 3) {
        apply(pad, action, false);
        seen.push_back(keyState[code]);  // not before the pump
      } else if (frames == 4) {
        seen.push_back(keyState[code]);
        apply(pad, action, true);
      } else if (frames == 5) {
        seen.push_back(keyState[code]);
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(seen, (std::vector<int>{0, held, 0}));
  }

  // Plugged in and out while the run goes on: a pad is read from the pump after it comes, one
  // pulled out while its button is held lets go of it, and of two pads holding one control, the
  // control stays held until both let go.
  void hotPlug() {
    Harness h;
    QVERIFY(showActive(h));
    const auto& keyState = h.machine().board.keyState;
    std::unique_ptr<VirtualPad> first, second;
    QStringList failures;
    auto expect = [&](std::int64_t frames, int entry, std::size_t pads) {
      if (keyState[17] != entry || h.w().gamepads().pads().size() != pads) {
        failures << QStringLiteral("frame %1: fire %2, %3 pads")
                        .arg(frames)
                        .arg(keyState[17])
                        .arg(h.w().gamepads().pads().size());
      }
    };
    h.script = [&](std::int64_t frames) {
      switch (frames) {
        case 2:
          expect(frames, 0, 0);
          first = std::make_unique<VirtualPad>(true);
          break;
        case 3:
          expect(frames, 0, 1);
          first->button(SDL_CONTROLLER_BUTTON_A, true);
          break;
        case 4:
          expect(frames, 1, 1);
          first->unplug();  // with the button held
          break;
        case 5:
          expect(frames, 0, 0);
          first = std::make_unique<VirtualPad>(true);
          second = std::make_unique<VirtualPad>(false);
          break;
        case 6:
          expect(frames, 0, 2);
          first->button(SDL_CONTROLLER_BUTTON_B, true);
          second->button(0, true);
          break;
        case 7:
          expect(frames, 1, 2);
          first->button(SDL_CONTROLLER_BUTTON_B, false);
          break;
        case 8:
          expect(frames, 1, 2);
          second->unplug();
          break;
        case 9:
          expect(frames, 0, 1);
          h.pressEscape();
          break;
      }
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 9);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
  }

  // A focus loss lets go of what the pads hold; while another window is in front the pads drive
  // nothing; back in front, a button still held counts once pressed again. With no run in
  // progress the pads are read all the same.
  void focusLossReleasesButtons() {
    VirtualPad pad(true);
    Harness h;
    QVERIFY(showActive(h));
    const auto& keyState = h.machine().board.keyState;
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    QTRY_COMPARE(keyState[38], 1);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(keyState[38], 0);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    QTest::qWait(100);
    QCOMPARE(keyState[49], 0);

    h.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    QTest::qWait(100);
    QCOMPARE(keyState[38], 0);
    QCOMPARE(keyState[49], 0);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    QTest::qWait(100);  // read as released
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    QTRY_COMPARE(keyState[38], 1);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    QTRY_COMPARE(keyState[38], 0);
  }

  // In the Controls dialog a pad button is bound by pressing it, like a key; the pads are read
  // while the dialog holds the loop, and the window's bindings change once OK is pressed.
  void bindAPadButtonByPressingIt() {
    VirtualPad pad(true);
    Harness h;
    QVERIFY(showActive(h));
    QString message, padsShown;
    vorlix::test::OnceOpen<vorlix::ControlsDialog> watcher([&](vorlix::ControlsDialog& dialog) {
      padsShown = dialog.findChild<QLabel*>(QStringLiteral("controlsPads"))->text();
      dialog.startBinding(vorlix::Control::Start3);
      pad.button(SDL_CONTROLLER_BUTTON_Y, true);
      QTRY_VERIFY(!dialog.waiting());
      message = dialog.message();
      pad.button(SDL_CONTROLLER_BUTTON_Y, false);
      QTest::qWait(100);  // read as released
      dialog.accept();
    });
    h.w().mnuOptionsControls_Click();
    QVERIFY(watcher.seen);
    QCOMPARE(padsShown, QStringLiteral("Pads: Test controller."));
    QCOMPARE(message, QStringLiteral("Start 3: Pad north button added."));
    QCOMPARE(h.w().bindings().text(vorlix::Control::Start3),
             std::string("key:12 pad:button:north"));
    QVERIFY(showActive(h));  // the offscreen platform does not hand the focus back by itself
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    QTRY_COMPARE(h.machine().board.keyState[51], 1);
  }
};

QTEST_MAIN(PadTest)
#include "PadTest.moc"
