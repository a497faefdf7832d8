// The player's controls in the real window (offscreen): the Controls dialog binding keys by
// pressing them, removing and restoring, and refusing the window's keys; the keys given back
// when a menu opens or the window loses the focus, and the pause that a focus loss may make; Alt
// alone leaving the arrows with the game while a run is in progress.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ControlsDialog.h"
#include "KeyMap.h"
#include "WindowHarness.h"

using vorlix::Bindings;
using vorlix::Control;
using vorlix::test::Harness;

namespace {

using WhenControlsOpen = vorlix::test::OnceOpen<vorlix::ControlsDialog>;

QTreeWidgetItem* itemNamed(vorlix::ControlsDialog& dialog, const QString& name) {
  auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("controlsList"));
  const QList<QTreeWidgetItem*> found =
      list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

void click(vorlix::ControlsDialog& dialog, const char* button) {
  QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// A key as an X server would send it to the dialog: with its physical key.
void pressKey(QWidget& target, int key, quint32 scanCode) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0);
  QApplication::sendEvent(&target, &press);
  QApplication::sendEvent(&target, &release);
}

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Options > Keys lists each cabinet control with what is bound to it now, and the window's
  // keys; the box holds the loop as the About box does.
  void keysListTheBindingsInForce() {
    Harness h;
    Bindings bindings = Bindings::defaults();
    for (const vorlix::Input& input : std::vector(bindings.of(Control::Fire))) {
      bindings.unbind(Control::Fire, input);
    }
    QString text;
    vorlix::test::ModalWatcher watcher([&](QMessageBox& box) {
      text = box.text();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.script = [&](std::int64_t frames) {
      if (frames == 1) h.w().setBindings(bindings);  // as the Controls dialog's OK does
      if (frames == 2) h.choose("mnuOptionsKeys");
      if (frames == 4) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QVERIFY2(text.contains(QStringLiteral("  Fire: nothing\n")), qPrintable(text));
    const std::vector<vorlix::Input>& left = bindings.of(Control::Left);
    QVERIFY(!left.empty());
    QVERIFY2(text.contains(QStringLiteral("  Left: ") +
                           QString::fromStdString(vorlix::inputName(left.front()))),
             qPrintable(text));
    for (const char* key : {"Escape (held)", "F10", "F12", "Backspace (held)", "Tab (held)"}) {
      QVERIFY2(text.contains(QLatin1String(key)), key);
    }
  }

  // Opened from the menu in the middle of a run, the dialog holds the loop. Keys are bound by
  // pressing them (a physical key, so the keypad's 4 is not the arrow), Escape and the window's
  // keys are refused with a message and act on nothing, a binding is removed, and OK puts the
  // bindings in force.
  void bindByPressingRemoveAndKeep() {
    Harness h;
    const auto& keyState = h.machine().board.keyState;
    std::int64_t framesOpen = -1, framesAtClose = -1;
    QStringList messages;
    WhenControlsOpen watcher([&](vorlix::ControlsDialog& dialog) {
      framesOpen = h.frames();
      dialog.findChild<QTreeWidget*>()->setCurrentItem(itemNamed(dialog, QStringLiteral("Fire")));
      click(dialog, "controlsAdd");
      messages << dialog.message();
      pressKey(dialog, Qt::Key_Space, 65);
      messages << dialog.message();
      dialog.startBinding(Control::Fire);
      pressKey(dialog, Qt::Key_F10, 76);
      messages << dialog.message();
      dialog.startBinding(Control::Fire);
      pressKey(dialog, Qt::Key_Escape, 9);  // leaves the waiting, not the dialog
      messages << dialog.message();
      dialog.startBinding(Control::Fire);
      pressKey(dialog, Qt::Key_Control, 105);
      messages << dialog.message();
      dialog.startBinding(Control::Left);
      pressKey(dialog, Qt::Key_Left, 83);  // keypad 4 with NumLock off
      messages << dialog.message();
      dialog.findChild<QTreeWidget*>()->setCurrentItem(
          itemNamed(dialog, QStringLiteral("Left Ctrl")));
      click(dialog, "controlsRemove");
      messages << dialog.message();
      framesAtClose = h.frames();
      dialog.accept();
    });
    std::vector<int> fire;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) h.choose("mnuOptionsControls");
      if (frames == 3) h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_Control, false, {}, 37);
      if (frames == 4) {
        fire.push_back(keyState[17]);
        h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_Space, false, {}, 65);
      }
      if (frames == 5) {
        fire.push_back(keyState[17]);
        h.pressEscape();
      }
    };
    h.w().Form_Load();

    QVERIFY(watcher.seen);
    QCOMPARE(messages, (QStringList{
                           "Press a key or a pad button, or push a stick, for Fire (Escape stops).",
                           "Fire: Space added.",
                           "F10 cannot be bound: it turns real time on and off.",
                           "Escape cannot be bound: it stops emulation.",
                           "Fire: Right Ctrl is bound to it already.",
                           "Left: Keypad 4 added.",
                           "Fire: Left Ctrl removed.",
                       }));
    QCOMPARE(framesOpen, 2);
    QCOMPARE(framesAtClose, 2);
    QCOMPARE(h.w().loop().frameRate(), vorlix::FrameLoop::kUnpaced);  // F10 did nothing
    QCOMPARE(h.w().bindings().text(Control::Fire),
             std::string("key:105 pad:button:south pad:button:east joy:button:0 joy:button:1 "
                         "key:65"));
    QCOMPARE(h.w().bindings().text(Control::Left),
             std::string("key:113 pad:button:dpleft pad:axis:leftx- joy:axis:0- joy:hat:left "
                         "key:83"));
    QCOMPARE(fire, (std::vector<int>{0, 1}));  // left Ctrl no longer fires; Space does
  }

  // "Restore defaults" brings the defaults back into the dialog; OK keeps them, Cancel keeps
  // what the window had.
  void restoreDefaults_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void restoreDefaults() {
    QFETCH(bool, ok);
    Harness h;
    Bindings rebound;
    QVERIFY(rebound.setText(Control::Fire, "key:65").empty());
    h.w().setBindings(rebound);
    bool defaultsShown = false;
    WhenControlsOpen watcher([&](vorlix::ControlsDialog& dialog) {
      click(dialog, "controlsDefaults");
      defaultsShown = dialog.bindings() == Bindings::defaults() &&
                      itemNamed(dialog, QStringLiteral("Right Ctrl")) != nullptr;
      ok ? dialog.accept() : dialog.reject();
    });
    h.w().mnuOptionsControls_Click();
    QVERIFY(watcher.seen);
    QVERIFY(defaultsShown);
    QCOMPARE(h.w().bindings() == Bindings::defaults(), ok);
    QCOMPARE(h.w().bindings() == rebound, !ok);
  }

  // A menu takes the keyboard while it is open: what was held is let go when it opens.
  void openingAMenuReleasesKeys() {
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    const auto& keyState = h.machine().board.keyState;
    h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_Right);
    h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_A);
    QCoreApplication::processEvents();
    QCOMPARE(keyState[39], 1);
    QMenu* file = h.w().menuBar()->actions().at(0)->menu();
    file->popup(h.w().mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(file->isVisible());
    QCOMPARE(keyState, (std::array<std::uint8_t, 256>{}));
    file->close();
  }

  // "Pause when the window loses the focus": off, a focus loss pauses nothing; on, it pauses, and
  // the focus coming back resumes that pause but never one the player made.
  void pauseOnFocusLoss_data() {
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("playerPaused");  // before the focus went
    QTest::addColumn<bool>("pausedAway");
    QTest::addColumn<bool>("pausedBack");
    QTest::newRow("off") << false << false << false << false;
    QTest::newRow("on") << true << false << true << false;
    QTest::newRow("on, the player's pause") << true << true << true << true;
    QTest::newRow("off, the player's pause") << false << true << true << true;
  }
  void pauseOnFocusLoss() {
    QFETCH(bool, option);
    QFETCH(bool, playerPaused);
    QFETCH(bool, pausedAway);
    QFETCH(bool, pausedBack);
    Harness h;
    QCOMPARE(h.action("mnuOptionsPauseOnFocusLoss")->isChecked(), false);  // off by default
    QWidget other;
    std::optional<bool> away, back;
    h.script = [&](std::int64_t frames) {
      if (frames != 3) return;
      if (!QTest::qWaitForWindowActive(&h.w())) return;
      if (option) h.action("mnuOptionsPauseOnFocusLoss")->trigger();
      if (playerPaused) h.action("mnuOptionsPause")->trigger();
      other.show();
      other.activateWindow();
      if (!QTest::qWaitForWindowActive(&other)) return;
      away = h.w().loop().paused();
      h.w().activateWindow();
      if (!QTest::qWaitForWindowActive(&h.w())) return;
      back = h.w().loop().paused();
      h.pressEscape();  // ends a paused run as well
    };
    h.w().Form_Load();
    QCOMPARE(h.w().options().pauseOnFocusLoss, option);
    QCOMPARE(away, std::optional<bool>(pausedAway));
    QCOMPARE(back, std::optional<bool>(pausedBack));
    QCOMPARE(h.action("mnuOptionsPause")->isChecked(), false);  // the run ended
  }

  // While a run is in progress, a tap of Alt leaves the keyboard with the picture: Right then
  // moves the ship. Alt with a menu's letter still opens that menu.
  void altTapLeavesTheArrowsWithTheGame() {
    Harness h;
    const auto& keyState = h.machine().board.keyState;
    int rightAfterAlt = -1;
    bool helpOpened = false;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) {
        if (!QTest::qWaitForWindowActive(&h.w())) return;
        QTest::keyClick(h.w().windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(h.w().windowHandle(), Qt::Key_Right);
      } else if (frames == 3) {
        rightAfterAlt = keyState[39];
        QTest::keyRelease(h.w().windowHandle(), Qt::Key_Right);
        QTest::keyClick(h.w().windowHandle(), Qt::Key_H, Qt::AltModifier);
      } else if (frames == 4) {
        QMenu* help = h.w().menuBar()->actions().at(3)->menu();
        QTRY_VERIFY(help->isVisible());
        helpOpened = true;
        help->close();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(rightAfterAlt, 1);
    QVERIFY(helpOpened);
  }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
