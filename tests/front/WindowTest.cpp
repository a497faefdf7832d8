// The window as a person meets it: layout, menus, the About box, start-up faults, and the
// keyboard reaching keyState through the picture and through the window.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "KeyMap.h"
#include "WindowHarness.h"

using vorlix::test::Harness;
using vorlix::test::ModalWatcher;
using vorlix::test::PaintSpy;

namespace {

QList<QAction*> entries(QMenuBar* bar) {
  return bar->actions();
}

std::array<std::uint8_t, 256> noKeys() {
  return {};
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test closes or drops its own window; that must not post a quit to the next one.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // The layout's menus, with the Options menu between FrameSkip and Help.
  void menusAsLaidOut() {
    Harness h;
    QCOMPARE(h.w().windowTitle(), QStringLiteral("Form1"));
    // Our own icon, not the window manager's generic one, from the smallest size to the largest.
    const QList<QSize> iconSizes = h.w().windowIcon().availableSizes();
    QVERIFY2(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(256, 256)),
             qPrintable(QStringLiteral("%1 sizes").arg(iconSizes.size())));
    const QList<QAction*> top = entries(h.w().menuBar());
    QStringList titles;
    for (QAction* menu : top) titles << menu->text();
    QCOMPARE(titles, (QStringList{"&File", "&FrameSkip", "&Options", "&Help"}));

    const QList<QPair<const char*, QString>> expected = {
        {"mnuFileReset", "Reset 6502"}, {"mnuFileExit", "E&xit"}, {"mnuFrameSkip1", "1"},
        {"mnuFrameSkip2", "2"},         {"mnuFrameSkip3", "3"},   {"mnuHelpAbout", "About"}};
    QStringList inOrder;
    for (QAction* menu : top) {
      if (menu->text() == QStringLiteral("&Options")) continue;
      for (QAction* entry : menu->menu()->actions()) inOrder << entry->objectName();
    }
    QCOMPARE(inOrder, (QStringList{"mnuFileReset", "mnuFileExit", "mnuFrameSkip1", "mnuFrameSkip2",
                                   "mnuFrameSkip3", "mnuHelpAbout"}));
    for (const auto& [name, text] : expected) {
      QAction* entry = h.action(name);
      QVERIFY2(entry, name);
      QCOMPARE(entry->text(), text);
      QVERIFY(entry->shortcut().isEmpty());
      QVERIFY(!entry->isChecked());
      // Check marks, not radio dots: a frame-skip entry belongs to no exclusive group.
      QVERIFY(entry->actionGroup() == nullptr);
    }
    for (const char* skip : {"mnuFrameSkip1", "mnuFrameSkip2", "mnuFrameSkip3"}) {
      QVERIFY(h.action(skip)->isCheckable());
    }

    // The Options menu: its keys are shown, but none is a shortcut (that would keep the key from
    // keyState); only the zoom in force and the notes over the picture are checked.
    const QList<QPair<const char*, QString>> options = {
        {"mnuOptionsRealTime", "&Real time\tF10"},
        {"mnuOptionsPause", "&Pause\tP"},
        {"mnuOptionsZoom1", "Zoom &1\u00D7"},
        {"mnuOptionsZoom2", "Zoom &2\u00D7"},
        {"mnuOptionsZoom3", "Zoom &3\u00D7"},
        {"mnuOptionsZoom4", "Zoom &4\u00D7"},
        {"mnuOptionsFullScreen", "&Full screen\tF11"},
        {"mnuOptionsScreenshot", "&Screenshot\tF12"},
        {"mnuOptionsControls", "&Controls\u2026"},
        {"mnuOptionsKeys", "&Keys"},
        {"mnuOptionsPauseOnFocusLoss", "Pause when the window &loses the focus"},
        {"mnuOptionsDebugger", "De&bugger\u2026"},
        {"mnuOptionsSaveState", "Sa&ve state"},
        {"mnuOptionsLoadState", "Load stat&e"},
        {"mnuOptionsLoadStateFile", "Load state from file\u2026"},
        {"mnuOptionsUndoLoad", "&Undo load"},
        {"mnuOptionsRewind", "Re&wind (hold Backspace)"},
        {"mnuOptionsFrameAdvance", "Frame &advance\t\\"},
        {"mnuOptionsRecordMovie", "Record mov&ie\u2026"},
        {"mnuOptionsRecordMovieFromPowerOn", "Record movie from power-o&n\u2026"},
        {"mnuOptionsStopRecording", "Stop recordin&g"},
        {"mnuOptionsPlayMovie", "Pla&y movie\u2026"},
        {"mnuOptionsOpenFolder", "&Open ROM folder\u2026"},
        {"mnuOptionsRecent", "Recent fol&ders"},
        {"mnuOptionsMessages", "On-screen &messages"},
        {"mnuOptionsResetSettings", "Reset se&ttings"}};
    const QStringList checkable = {"mnuOptionsRealTime",   "mnuOptionsPause",
                                   "mnuOptionsZoom1",      "mnuOptionsZoom2",
                                   "mnuOptionsZoom3",      "mnuOptionsZoom4",
                                   "mnuOptionsFullScreen", "mnuOptionsPauseOnFocusLoss",
                                   "mnuOptionsRewind",     "mnuOptionsMessages"};
    const QStringList checked = {"mnuOptionsZoom1", "mnuOptionsMessages"};
    QStringList optionsInOrder;
    for (QAction* entry : top.at(2)->menu()->actions()) {
      if (!entry->isSeparator()) optionsInOrder << entry->objectName();
    }
    QStringList optionNames;
    for (const auto& [name, text] : options) optionNames << QLatin1String(name);
    QCOMPARE(optionsInOrder, optionNames);
    for (const auto& [name, text] : options) {
      QAction* entry = h.action(name);
      QCOMPARE(entry->text(), text);
      QVERIFY2(entry->shortcut().isEmpty(), name);
      QCOMPARE(entry->isCheckable(), checkable.contains(QLatin1String(name)));
      QCOMPARE(entry->isChecked(), checked.contains(QLatin1String(name)));
    }
  }

  // Exactly one frame-skip entry is checked, and it is the frame skip; choosing the checked
  // entry again changes nothing.
  void frameSkipChecks() {
    Harness h;
    h.w().mnuFrameSkip3_Click();
    for (int choice : {1, 2, 2, 3, 3, 1}) {
      h.action(qPrintable(QStringLiteral("mnuFrameSkip%1").arg(choice)))->trigger();
      for (int n = 1; n <= 3; ++n) {
        QCOMPARE(h.action(qPrintable(QStringLiteral("mnuFrameSkip%1").arg(n)))->isChecked(),
                 n == choice);
      }
      QCOMPARE(h.machine().frameSkip, choice);
    }
  }

  void mnemonicOpensMenu() {
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    QTest::keyClick(&h.w(), Qt::Key_H, Qt::AltModifier);
    QMenu* help = h.w().menuBar()->actions().at(3)->menu();
    QTRY_VERIFY(help->isVisible());
    help->close();
  }

  // Start-up without options shows the window as laid out: a 242 x 261 client area, centred, the
  // picture fitted to it and the screen 1:1 at its top left; frames unpaced, nothing paused.
  void defaultsAsLaidOut() {
    Harness h;
    QRect client, pictureRect, frame;
    QString captionAtFirstFrame;
    vorlix::PictureBox::Placement shown;
    h.script = [&](std::int64_t frames) {
      if (frames == 1) captionAtFirstFrame = h.w().windowTitle();
      client = h.w().centralWidget()->geometry();
      pictureRect = h.picture().geometry();
      frame = h.w().geometry();
      shown = h.picture().placement();
      if (frames == 5) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 5);
    QCOMPARE(client.size(), QSize(242, 261));
    QCOMPARE(pictureRect, QRect(0, 0, 242, 261));
    const QPoint centre = h.w().screen()->availableGeometry().center();
    QVERIFY(qAbs(frame.center().x() - centre.x()) <= 1);
    QVERIFY(qAbs(frame.center().y() - centre.y()) <= 1);
    QVERIFY(h.action("mnuFrameSkip3")->isChecked());
    QCOMPARE(captionAtFirstFrame, QStringLiteral("Vor\u00B7lix - 100.0 FPS"));
    QCOMPARE(shown.origin, QPoint(0, 0));
    QCOMPARE(shown.scale, 1);
    QVERIFY(h.waited.empty());  // back to back, as fast as the host runs them
    QVERIFY(!h.w().loop().paced());
    QVERIFY(!h.w().loop().paused());
    QVERIFY(!h.w().isFullScreen());
    QCOMPARE(h.machine().frameSkip, 3);
  }

  void minimisedKeepsPictureSize() {
    Harness h;
    h.w().show();
    h.w().resize(300, 320);
    const QSize fitted = h.picture().size();
    QCOMPARE(fitted, h.w().centralWidget()->size());
    h.w().showMinimized();
    QTRY_VERIFY(h.w().isMinimized());
    h.w().resize(200, 200);
    QCOMPARE(h.picture().size(), fitted);
    h.w().showNormal();
    QTRY_VERIFY(!h.w().isMinimized());
    QCOMPARE(h.picture().size(), h.w().centralWidget()->size());
    QCOMPARE(h.picture().pos(), QPoint(0, 0));
  }

  // The About box is modal and holds emulation: no frame runs while it is open, and its time is
  // outside every frame's timed part.
  void aboutPausesEmulation() {
    Harness h;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    QSet<std::int64_t> framesWhileOpen;
    int ticks = 0;
    ModalWatcher watcher([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = box.buttons();
      framesWhileOpen.insert(h.frames());
      h.clock.now += 1000.0;
      if (++ticks < 6) return false;
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.script = [&](std::int64_t frames) {
      if (frames == 3) h.choose("mnuHelpAbout");
      if (frames == 6) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QCOMPARE(framesWhileOpen, QSet<std::int64_t>{3});
    QCOMPARE(h.frames(), 6);
    QCOMPARE(h.w().windowTitle(), QStringLiteral("Vor\u00B7lix - 100.0 FPS"));
    QCOMPARE(title, QStringLiteral("Vorlix"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(text.startsWith(QStringLiteral("Vorlix v0.0.2\r\n__________________\r\n\r\n")));
    const QString credits =
        text.mid(QStringLiteral("Vorlix v0.0.2\r\n__________________\r\n\r\n").size());
    QVERIFY(!credits.trimmed().isEmpty());
    QVERIFY(!credits.contains(QRegularExpression(QStringLiteral("(?<!\r)\n"))));  // CRLF only
  }

  // Showing the changes repaints the bounds of what was plotted since they were last shown, over
  // any number of refreshes, and nothing when nothing was; a refresh alone repaints nothing. The
  // area beyond the picture is painted when the picture grows.
  void showChangesRepaintsWhatChanged() {
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
    vorlix::PictureBox& picture = h.picture();
    PaintSpy spy(&picture);
    QCoreApplication::processEvents();
    spy.regions.clear();

    picture.plot(30, 40, 0x0000FF);
    picture.plot(7, 200, 0x00FF00);
    picture.refresh();
    picture.plot(100, 41, 0xFF0000);
    picture.refresh();
    QTest::qWait(50);
    QCOMPARE(spy.regions.size(), 0);
    picture.showChanges();
    QTRY_COMPARE(spy.regions.size(), 1);
    QCOMPARE(spy.regions[0], QRegion(QRect(QPoint(7, 40), QPoint(100, 200))));

    spy.regions.clear();
    picture.refresh();  // nothing plotted since
    picture.showChanges();
    QTest::qWait(50);
    QCOMPARE(spy.regions.size(), 0);

    picture.plot(239, 255, 0xFFFFFF);  // the bounds start afresh after each showing
    picture.refresh();
    picture.showChanges();
    QTRY_COMPARE(spy.regions.size(), 1);
    QCOMPARE(spy.regions[0], QRegion(QRect(239, 255, 1, 1)));

    spy.regions.clear();
    h.w().resize(h.w().width() + 60, h.w().height() + 40);
    QTRY_VERIFY(!spy.regions.isEmpty());
    const QRect beyond(vorlix::kScreenWidth, 0, picture.width() - vorlix::kScreenWidth,
                       picture.height());
    QVERIFY(spy.regions.back().contains(beyond));
  }

  // The faults in a message box and, in the same words, on standard error; then the exit, status 1.
  void startupFaultsShownThenExit() {
    Harness h;
    std::filesystem::resize_file(h.folder.path() / "zarnoket.103", 1000);  // short
    std::filesystem::remove(h.folder.path() / "zarnoket.106");
    std::filesystem::create_directory(h.folder.path() / "zarnoket.101.d");
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::string onStderrWhenShown;
    vorlix::test::CapturedStderr stderrOutput;
    ModalWatcher watcher([&](QMessageBox& box) {
      text = box.text();
      icon = box.icon();
      onStderrWhenShown = stderrOutput.text();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.w().Form_Load();
    stderrOutput.restore();
    QVERIFY(watcher.seen);
    QCOMPARE(QString::fromStdString(onStderrWhenShown), text + QLatin1Char('\n'));
    QCOMPARE(h.exitStatus, std::optional<int>(1));
    QVERIFY(!h.machine().ready());
    QCOMPARE(h.frames(), 0);
    QCOMPARE(h.w().windowTitle(), QStringLiteral("Vor\u00B7lix"));
    QVERIFY(icon != QMessageBox::NoIcon);
    QVERIFY2(text.contains(QStringLiteral("zarnoket.103: 1000 bytes, 4096 expected")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("zarnoket.106: not found")), qPrintable(text));
    QVERIFY(text.contains(
        QString::fromStdString(std::filesystem::canonical(h.folder.path()).string())));
    for (const char* fine : {"zarnoket.104", "zarnoket.102", "zarnoket.101", "zarnoket.107"}) {
      QVERIFY2(!text.contains(QLatin1String(fine) + QLatin1Char(':')), fine);
    }
  }

  // Synthesised events carry no native code: Qt's key value decides. Through the picture (the
  // usual focus) and through the window itself, the same code goes down and comes up.
  void qtKeysReachKeyState_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    const int none = Qt::NoModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 17;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 27;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 37;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 38;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 39;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 40;
    QTest::newRow("1") << int(Qt::Key_1) << none << 49;
    QTest::newRow("2") << int(Qt::Key_2) << none << 50;
    QTest::newRow("3") << int(Qt::Key_3) << none << 51;
    QTest::newRow("keypad 1") << int(Qt::Key_1) << keypad << 97;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 105;
    QTest::newRow("A") << int(Qt::Key_A) << none << 65;
    QTest::newRow("Z") << int(Qt::Key_Z) << none << 90;
    QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 16;
    QTest::newRow("Alt") << int(Qt::Key_Alt) << int(Qt::AltModifier) << 18;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << 32;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 13;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 9;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 8;
  }
  void qtKeysReachKeyState() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    QCOMPARE(QApplication::focusWidget(), &h.picture());
    const auto mods = Qt::KeyboardModifiers(modifiers);
    auto& keyState = h.machine().board.keyState;
    auto expectedDown = noKeys();
    expectedDown[code] = 1;
    // The focus path, as a real key takes it: the window system hands it to the picture.
    QTest::keyPress(h.w().windowHandle(), Qt::Key(key), mods);
    QCOMPARE(keyState, expectedDown);
    QTest::keyRelease(h.w().windowHandle(), Qt::Key(key), mods);
    QCOMPARE(keyState, noKeys());
    // The window's own handlers, when it holds the focus itself.
    h.postKey(&h.w(), QEvent::KeyPress, key, false, mods);
    QCoreApplication::processEvents();
    QCOMPARE(keyState, expectedDown);
    h.postKey(&h.w(), QEvent::KeyRelease, key, false, mods);
    QCoreApplication::processEvents();
    QCOMPARE(keyState, noKeys());
  }

  // With a native scan code the physical key decides, so Shift, NumLock and the layout cannot
  // make a key's release miss its press.
  void scanCodesNameThePhysicalKey_data() {
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("pressKey");
    QTest::addColumn<int>("releaseKey");
    QTest::addColumn<int>("code");
    QTest::newRow("Shift+1 presses as !") << 10u << int(Qt::Key_Exclam) << int(Qt::Key_1) << 49;
    QTest::newRow("Shift+3 presses as #") << 12u << int(Qt::Key_NumberSign) << int(Qt::Key_3) << 51;
    QTest::newRow("keypad 1, NumLock off") << 87u << int(Qt::Key_End) << int(Qt::Key_1) << 97;
    QTest::newRow("keypad 0, NumLock off") << 90u << int(Qt::Key_Insert) << int(Qt::Key_0) << 96;
    QTest::newRow("Q on a French layout") << 24u << int(Qt::Key_A) << int(Qt::Key_A) << 81;
    QTest::newRow("left Ctrl") << 37u << int(Qt::Key_Control) << int(Qt::Key_Control) << 17;
    QTest::newRow("right Ctrl") << 105u << int(Qt::Key_Control) << int(Qt::Key_Control) << 17;
    QTest::newRow("right Shift") << 62u << int(Qt::Key_Shift) << int(Qt::Key_Shift) << 16;
    QTest::newRow("AltGr") << 108u << int(Qt::Key_AltGr) << int(Qt::Key_AltGr) << 18;
    QTest::newRow("Escape") << 9u << int(Qt::Key_Escape) << int(Qt::Key_Escape) << 27;
    QTest::newRow("Left") << 113u << int(Qt::Key_Left) << int(Qt::Key_Left) << 37;
    QTest::newRow("Up") << 111u << int(Qt::Key_Up) << int(Qt::Key_Up) << 38;
    QTest::newRow("Right") << 114u << int(Qt::Key_Right) << int(Qt::Key_Right) << 39;
    QTest::newRow("Down") << 116u << int(Qt::Key_Down) << int(Qt::Key_Down) << 40;
    QTest::newRow("F10") << 76u << int(Qt::Key_F10) << int(Qt::Key_F10) << 121;
    QTest::newRow("F11") << 95u << int(Qt::Key_F11) << int(Qt::Key_F11) << 122;
    QTest::newRow("F12") << 96u << int(Qt::Key_F12) << int(Qt::Key_F12) << 123;
    QTest::newRow("P") << 33u << int(Qt::Key_P) << int(Qt::Key_P) << 80;
    QTest::newRow("Pause") << 127u << int(Qt::Key_Pause) << int(Qt::Key_Pause) << 19;
    QTest::newRow("keypad Enter") << 104u << int(Qt::Key_Enter) << int(Qt::Key_Enter) << 13;
    QTest::newRow("Space") << 65u << int(Qt::Key_Space) << int(Qt::Key_Space) << 32;
  }
  void scanCodesNameThePhysicalKey() {
    QFETCH(quint32, scanCode);
    QFETCH(int, pressKey);
    QFETCH(int, releaseKey);
    QFETCH(int, code);
    Harness h;
    auto& keyState = h.machine().board.keyState;
    h.postKey(&h.picture(), QEvent::KeyPress, pressKey, false, Qt::ShiftModifier, scanCode);
    QCoreApplication::processEvents();
    auto expectedDown = noKeys();
    expectedDown[code] = 1;
    QCOMPARE(keyState, expectedDown);
    h.postKey(&h.picture(), QEvent::KeyRelease, releaseKey, false, Qt::NoModifier, scanCode);
    QCoreApplication::processEvents();
    QCOMPARE(keyState, noKeys());
  }

  // X11 sends a release before every repeated press; a held key stays at 1 throughout. Losing
  // the focus lets every key go (its release goes to another window), and a release without a
  // press leaves 0.
  void heldKeysSurviveRepeatNotFocusLoss() {
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    auto& keyState = h.machine().board.keyState;
    QWidget& picture = h.picture();
    h.postKey(&picture, QEvent::KeyPress, Qt::Key_Left);
    for (int i = 0; i < 3; ++i) {
      h.postKey(&picture, QEvent::KeyRelease, Qt::Key_Left, true);
      QCoreApplication::processEvents();
      QCOMPARE(keyState[37], 1);
      h.postKey(&picture, QEvent::KeyPress, Qt::Key_Left, true);
      QCoreApplication::processEvents();
      QCOMPARE(keyState[37], 1);
    }
    h.postKey(&h.w(), QEvent::KeyRelease, Qt::Key_Control, true);  // the window's path too
    h.postKey(&h.w(), QEvent::KeyPress, Qt::Key_Control);
    h.postKey(&h.w(), QEvent::KeyRelease, Qt::Key_Control, true);
    QCoreApplication::processEvents();
    QCOMPARE(keyState[17], 1);

    h.postKey(&picture, QEvent::KeyPress, Qt::Key_A);  // a key of no control
    QCoreApplication::processEvents();
    QCOMPARE(keyState[65], 1);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(keyState, noKeys());

    h.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.w()));
    h.postKey(&picture, QEvent::KeyRelease, Qt::Key_Left);
    h.postKey(&picture, QEvent::KeyRelease, Qt::Key_Down);  // never pressed
    QCoreApplication::processEvents();
    QCOMPARE(keyState, noKeys());
    h.postKey(&picture, QEvent::KeyPress, Qt::Key_Left);  // pressed again, held again
    QCoreApplication::processEvents();
    QCOMPARE(keyState[37], 1);
  }

  // A code outside 0 to 255 has no entry: it must not land on another one.
  void outOfRangeCodesChangeNothing() {
    Harness h;
    auto& keyState = h.machine().board.keyState;
    keyState.fill(0);
    keyState[0] = 1;
    keyState[255] = 1;
    const auto before = keyState;
    for (int code : {-1, -32768, 256, 257, 511, 32767, 65536 + 27}) {
      h.w().Form_KeyDown(vorlix::HostKey{code}, 0);
      h.w().picScreen_KeyDown(vorlix::HostKey{code}, 0);
      QCOMPARE(keyState, before);
    }
    for (int code : {-256, 256, 65536}) {
      h.w().Form_KeyUp(vorlix::HostKey{code}, 0);
      h.w().picScreen_KeyUp(vorlix::HostKey{code}, 0);
      QCOMPARE(keyState, before);
    }
    // Keys with no code at all change nothing either.
    h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_VolumeUp);
    h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_unknown, false, Qt::NoModifier, 250);
    QCoreApplication::processEvents();
    QCOMPARE(keyState, before);
  }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
