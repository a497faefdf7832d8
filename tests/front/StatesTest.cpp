// Saved states, rewind, frame advance, fast forward and movies in the real window (offscreen), on
// the demo: driven by keys and menu commands served in the window's own pump, and checked by the
// machine's state as bytes.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "EndSignals.h"
#include "Hash.h"
#include "KeyMap.h"
#include "MachineState.h"
#include "Movie.h"
#include "StateBytes.h"
#include "WindowHarness.h"

using vorlix::test::everything;
using vorlix::test::Harness;
using vorlix::test::ModalWatcher;
using vorlix::test::rawState;

namespace {

vorlix::test::RomSet demo() {
  const std::optional<vorlix::test::RomSet> set = vorlix::test::RomSet::read(VORLIX_DEMO_DIR);
  if (!set) qFatal("the demo's ROM files are not in %s", VORLIX_DEMO_DIR);
  return *set;
}

void key(Harness& h, int qtKey, bool down) {
  h.postKey(&h.picture(), down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey);
}
// Runs in the pump after what was posted before it.
void later(std::function<void()> act) {
  QMetaObject::invokeMethod(qApp, std::move(act), Qt::QueuedConnection);
}

// Whether the window's picture is plane 1 of the machine's frame buffer, pixel for pixel.
bool pictureShowsPlane1(Harness& h) {
  const std::vector<std::uint32_t> plane = vorlix::thumbnail(h.machine().board);
  const QImage& shown = h.picture().image();
  for (int y = 0; y < vorlix::kScreenHeight; ++y) {
    for (int x = 0; x < vorlix::kScreenWidth; ++x) {
      const std::uint32_t packed = plane[static_cast<std::size_t>(y * vorlix::kScreenWidth + x)];
      if (shown.pixel(x, y) != vorlix::test::rgbOf(packed)) return false;
    }
  }
  return true;
}

std::string readText(const QString& file) {
  std::ifstream in(file.toStdString(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

class StatesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // F5 saves the current slot into the ROM set's folder, F8 loads it: the machine is as it was at
  // the save and the picture shows the loaded screen at once. Undo load goes back to the machine
  // as it was before the load, once. F8 on an empty slot says so and changes nothing. The slot
  // menus show what each slot holds.
  void slotsSaveLoadAndUndo() {
    Harness h(demo());
    std::vector<std::uint8_t> atSave, beforeLoad, afterLoad, afterUndo, afterSecondUndo;
    std::vector<std::uint8_t> beforeEmpty, afterEmpty;
    QString emptyNote;
    bool loadedPicture = false, pictureChanged = false, undoneOnce = false;
    int call = 0;
    h.script = [&](std::int64_t) {
      ++call;
      if (call == 10) {
        later([&] { beforeEmpty = everything(h.machine()); });
        h.tap(Qt::Key_F8);
        later([&] {
          afterEmpty = everything(h.machine());
          emptyNote = h.w().messages().shownText();
        });
      }
      if (call == 20) {
        key(h, Qt::Key_F5, true);
        later([&] { atSave = rawState(h.machine()); });
        key(h, Qt::Key_F5, false);
      }
      if (call == 25) key(h, Qt::Key_3, true);  // a training game: the screen changes
      if (call == 29) key(h, Qt::Key_3, false);
      if (call == 90) {
        later([&] { beforeLoad = rawState(h.machine()); });
        const std::vector<std::uint32_t> shownBefore = vorlix::thumbnail(h.machine().board);
        key(h, Qt::Key_F8, true);
        later([&, shownBefore] {
          afterLoad = rawState(h.machine());
          loadedPicture = pictureShowsPlane1(h);
          pictureChanged = vorlix::thumbnail(h.machine().board) != shownBefore;
        });
        key(h, Qt::Key_F8, false);
      }
      if (call == 100) {
        later([&] {
          h.w().mnuOptionsUndoLoad_Click();
          afterUndo = rawState(h.machine());
          undoneOnce = !h.w().timeline().canUndoLoad();
          h.w().mnuOptionsUndoLoad_Click();
          afterSecondUndo = rawState(h.machine());
        });
      }
      if (call == 110) h.pressEscape();
    };
    h.w().Form_Load();

    const QString slotFile = h.w().stateSlots().fileOf(h.machine().romSetHash(), 1);
    QVERIFY2(QFile::exists(slotFile), qPrintable(slotFile));
    QVERIFY(
        slotFile.startsWith(h.statesFolder() + QLatin1Char('/') +
                            QString::fromStdString(vorlix::hashText(h.machine().romSetHash()))));
    QCOMPARE(emptyNote, QStringLiteral("Slot 1 is empty"));
    QVERIFY(!beforeEmpty.empty() && afterEmpty == beforeEmpty);
    QVERIFY(!atSave.empty() && !afterLoad.empty());
    QVERIFY2(afterLoad == atSave, vorlix::test::difference(afterLoad, atSave).c_str());
    QVERIFY(beforeLoad != atSave);
    QVERIFY(pictureChanged);
    QVERIFY(loadedPicture);
    QVERIFY2(afterUndo == beforeLoad, vorlix::test::difference(afterUndo, beforeLoad).c_str());
    QVERIFY(undoneOnce);
    QVERIFY(afterSecondUndo == afterUndo);

    // The slot menus: slot 1 with its time, its screen and F8 (the current slot), slot 2 empty
    // and not to be loaded.
    auto* loads = h.w().findChild<QMenu*>(QStringLiteral("mnuOptionsLoadState"));
    QVERIFY(loads);
    QMetaObject::invokeMethod(loads, "aboutToShow");
    QAction* first = h.action("mnuOptionsLoadSlot1");
    QAction* second = h.action("mnuOptionsLoadSlot2");
    QVERIFY2(first->text().contains(QRegularExpression(
                 QStringLiteral("^Slot 1  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\tF8$"))),
             qPrintable(first->text()));
    QVERIFY(!first->icon().isNull());
    QVERIFY(first->isEnabled());
    QCOMPARE(second->text(), QStringLiteral("Slot 2  (empty)"));
    QVERIFY(second->icon().isNull());
    QVERIFY(!second->isEnabled());
  }

  // A file of another ROM set, a newer format, a damaged or a truncated one is refused: a message
  // box says why, and the machine and the picture are exactly as they were.
  void refusedFileChangesNothing_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another ROM set") << 0 << "saved with another ROM set";
    QTest::newRow("newer format") << 1 << "made by a newer Vorlix";
    QTest::newRow("damaged") << 2 << "damaged";
    QTest::newRow("truncated") << 3 << "damaged";
  }
  void refusedFileChangesNothing() {
    QFETCH(int, fault);
    QFETCH(QString, reason);
    Harness h(demo());
    std::vector<std::uint8_t> before, after;
    QImage pictureBefore, pictureAfter;
    QString said;
    ModalWatcher watcher([&](QMessageBox& box) {
      said = box.text();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.script = [&](std::int64_t frames) {
      if (frames == 10) {
        std::vector<std::uint8_t> file = vorlix::saveState(h.machine());
        if (fault == 0) file[12] ^= 0x5A;        // the ROM set's hash
        if (fault == 1) file[8] = file[10] = 9;  // format 9, read from 9 on
        if (fault == 2) file[file.size() - 20] ^= 0xFF;
        if (fault == 3) file.resize(file.size() / 2);
        const QString name = h.w().stateSlots().fileOf(h.machine().romSetHash(), 2);
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
      }
      if (frames == 20) {
        later([&] {
          before = everything(h.machine());
          pictureBefore = h.picture().image().copy();
          h.w().mnuOptionsLoadState_Click(2);
          after = everything(h.machine());
          pictureAfter = h.picture().image().copy();
        });
      }
      if (frames == 25) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QVERIFY2(said.startsWith(QStringLiteral("The state in slot 2 cannot be loaded: ") + reason),
             qPrintable(said));
    QVERIFY(!before.empty());
    QVERIFY2(after == before, vorlix::test::difference(after, before).c_str());
    QVERIFY(pictureAfter == pictureBefore);
    QVERIFY(!h.w().timeline().canUndoLoad());
    QCOMPARE(h.w().currentSlot(), 1);
  }

  // Rewind off, as the window starts: no ring, and Backspace held runs nothing backwards; its
  // press says where rewind is turned on. Turned on, the ring keeps the frames from then on;
  // turned off, the ring is freed, and a rewind under way ends with it.
  void rewindOnlyWhileOn() {
    Harness h(demo());
    std::vector<std::int64_t> seen;
    bool ringAtStart = true, rewoundWhileOff = true, ringAfterOff = true;
    std::size_t statesWhenOn = 0;
    QString note;
    int call = 0;
    h.script = [&](std::int64_t frames) {
      ++call;
      seen.push_back(frames);
      if (call == 1) {
        ringAtStart = h.w().timeline().ring() != nullptr;
        h.choose("mnuOptionsRealTime");
      }
      if (call == 10) key(h, Qt::Key_Backspace, true);
      if (call == 15) {
        note = h.w().messages().shownText();
        rewoundWhileOff = h.w().timeline().rewinding();
      }
      if (call == 20) key(h, Qt::Key_Backspace, false);
      if (call == 21) h.choose("mnuOptionsRewind");
      if (call == 40) {
        statesWhenOn = h.w().timeline().ring() ? h.w().timeline().ring()->states() : 0;
        key(h, Qt::Key_Backspace, true);
      }
      if (call == 45) h.choose("mnuOptionsRewind");
      if (call == 50) {
        ringAfterOff = h.w().timeline().ring() != nullptr;
        key(h, Qt::Key_Backspace, false);
      }
      if (call == 55) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(!ringAtStart);
    QVERIFY(!rewoundWhileOff);
    QCOMPARE(note, QStringLiteral("Rewind is off: Options \u203A Rewind"));
    QCOMPARE(statesWhenOn, std::size_t{20});  // frame 21 as rewind came on, then 22 to 40
    QVERIFY(!ringAfterOff);
    QVERIFY(!h.action("mnuOptionsRewind")->isChecked());
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1; n <= 40; ++n) expected.push_back(n);
    for (std::int64_t n = 39; n >= 35; --n) expected.push_back(n);
    for (std::int64_t n = 36; n <= 45; ++n) expected.push_back(n);
    QCOMPARE(seen, expected);
  }

  // Backspace held in real time runs the machine backwards frame by frame through the states it
  // ran, each as it was and on the picture, but with the controls as the player holds them;
  // released, the machine runs forward from there.
  void rewindStepsBack() {
    Harness h(demo());
    h.action("mnuOptionsRewind")->trigger();
    std::map<std::int64_t, std::vector<std::uint8_t>> forward;
    std::vector<std::int64_t> seen;
    bool sameStates = true, shown = true, rightHeld = true;
    int call = 0;
    h.script = [&](std::int64_t frames) {
      ++call;
      seen.push_back(frames);
      if (call == 1) h.choose("mnuOptionsRealTime");
      if (call == 5) key(h, Qt::Key_3, true);
      if (call == 9) key(h, Qt::Key_3, false);
      if (call <= 60) {
        forward[frames] = rawState(h.machine());
      } else if (call <= 69) {
        sameStates = sameStates && forward[frames] == rawState(h.machine());
        shown = shown && pictureShowsPlane1(h);
      } else if (call > 70 && call <= 75) {
        rightHeld = rightHeld && h.machine().board.keyState[vorlix::kKeyRight] == 1;
      }
      if (call == 60) key(h, Qt::Key_Backspace, true);
      if (call == 70) key(h, Qt::Key_Right, true);
      if (call == 75) key(h, Qt::Key_Backspace, false);
      if (call == 80) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(seen.size(), std::size_t{80});
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1; n <= 60; ++n) expected.push_back(n);
    for (std::int64_t n = 59; n >= 45; --n) expected.push_back(n);
    for (std::int64_t n = 46; n <= 50; ++n) expected.push_back(n);
    QCOMPARE(seen, expected);
    QVERIFY(sameStates);
    QVERIFY(shown);
    QVERIFY(rightHeld);
  }

  // Unpaced, the ring keeps the states of the clock's time, not of every frame, and rewinding runs
  // at the real-time rate through them.
  void unpacedRingKeepsTheClocksTime() {
    Harness h(demo());
    h.action("mnuOptionsRewind")->trigger();
    h.clock.step = 0.001;  // 2 ms a frame: a state every 8 or 9 frames
    std::size_t states = 0;
    double rateWhileRewinding = -1.0;
    std::vector<std::int64_t> rewound;
    int call = 0;
    h.script = [&](std::int64_t frames) {
      ++call;
      if (call == 400) {
        states = h.w().timeline().ring()->states();
        key(h, Qt::Key_Backspace, true);
      }
      if (call > 400) rewound.push_back(frames);
      if (call == 405) rateWhileRewinding = h.w().loop().frameRate();
      if (call == 410) key(h, Qt::Key_Backspace, false);
      if (call == 415) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY2(states >= 400 / 10 && states <= 400 / 7, QByteArray::number(qulonglong(states)));
    QCOMPARE(rateWhileRewinding, vorlix::FrameLoop::kRealTimeRate);
    QCOMPARE(h.w().loop().frameRate(), vorlix::FrameLoop::kUnpaced);
    for (std::size_t i = 1; i < 10; ++i) {
      QVERIFY2(rewound[i] < rewound[i - 1] - 5, QByteArray::number(qlonglong(rewound[i])));
    }
  }

  // The backslash key pauses a running machine; while paused, each press runs one frame, and
  // Backspace steps one state back, each shown at once (the picture changes every frame here).
  void frameAdvanceWhilePaused() {
    Harness h;
    h.action("mnuOptionsRewind")->trigger();
    vorlix::test::PaintSpy paints(&h.picture());
    std::vector<std::int64_t> framesAtWaits;
    std::vector<qsizetype> paintsAtWaits;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) h.choose("mnuFrameSkip1");
      if (frames == 10) h.tap(Qt::Key_Backslash);
    };
    h.onWait = [&](int) {
      if (!h.w().loop().paused()) return;
      framesAtWaits.push_back(h.frames());
      paintsAtWaits.push_back(paints.regions.size());
      const std::size_t n = framesAtWaits.size();
      if (n == 3 || n == 6) h.tap(Qt::Key_Backslash);
      if (n == 9) h.tap(Qt::Key_Backspace);
      if (n == 12) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(framesAtWaits.size(), std::size_t{12});
    const std::vector<std::int64_t> expected = {10, 10, 10, 11, 11, 11, 12, 12, 12, 11, 11, 11};
    QCOMPARE(framesAtWaits, expected);
    for (std::size_t n : {3, 6, 9}) {  // a press after wait n, its picture by wait n + 3
      QVERIFY2(paintsAtWaits[n + 2] > paintsAtWaits[n - 1], QByteArray::number(qulonglong(n)));
    }
  }

  // Tab held runs real time at four times its rate; unpaced it changes nothing.
  void fastForwardRate_data() {
    QTest::addColumn<bool>("realTime");
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("released");
    QTest::newRow("real time") << true << 240.0 << 60.0;
    QTest::newRow("unpaced") << false << 0.0 << 0.0;
  }
  void fastForwardRate() {
    QFETCH(bool, realTime);
    QFETCH(double, held);
    QFETCH(double, released);
    Harness h(demo());
    if (realTime) h.action("mnuOptionsRealTime")->trigger();
    double whileHeld = -1.0, afterwards = -1.0;
    std::uint8_t tabInKeyState = 0;
    int call = 0;
    h.script = [&](std::int64_t) {
      ++call;
      if (call == 5) key(h, Qt::Key_Tab, true);
      if (call == 8) {
        whileHeld = h.w().loop().frameRate();
        tabInKeyState = h.machine().board.keyState[vorlix::kFastForwardKeyCode];
        key(h, Qt::Key_Tab, false);
      }
      if (call == 11) {
        afterwards = h.w().loop().frameRate();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(whileHeld, held);
    QCOMPARE(afterwards, released);
    QCOMPARE(tabInKeyState, std::uint8_t{1});  // a window key is recorded as every key is
  }

  // Exit while a movie records: the movie is saved, up to the last frame run.
  void exitSavesTheRecording() {
    const vorlix::test::TempFolder movies("movies");
    const QString file = QString::fromStdString((movies.path / "exit.vmovie").string());
    Harness h(demo());
    h.script = [&](std::int64_t frames) {
      if (frames == 5) h.w().recordMovie(file, false);
      if (frames == 20) h.choose("mnuFileExit");
      if (frames == 30) h.pressEscape();  // only if Exit failed to end the program
    };
    h.w().Form_Load();
    QCOMPARE(h.exitStatus, std::optional<int>(0));
    const vorlix::MovieRead read = vorlix::parseMovie(readText(file));
    QVERIFY2(!read.fault, read.fault ? read.fault->c_str() : "no movie");
    QCOMPARE(read.movie.frames, std::int64_t{15});
  }

  // While a movie records, a key or entry that it turns off says so in a note instead of doing
  // nothing: F8 would load a state, Backspace would rewind.
  void keysOffDuringRecordingSaySo_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("note");
    QTest::newRow("F8") << "F8"
                        << "Loading a state is off while a movie records";
    QTest::newRow("Backspace") << "Backspace"
                               << "Rewind is off while a movie records";
  }
  void keysOffDuringRecordingSaySo() {
    QFETCH(QString, what);
    QFETCH(QString, note);
    const vorlix::test::TempFolder movies("movies");
    const QString file = QString::fromStdString((movies.path / "keys.vmovie").string());
    Harness h(demo());
    h.action("mnuOptionsRewind")->trigger();
    QString seen;
    h.script = [&](std::int64_t frames) {
      if (frames == 3) h.w().recordMovie(file, false);
      if (frames == 6) {
        if (what == "F8") h.tap(Qt::Key_F8);
        if (what == "Backspace") h.tap(Qt::Key_Backspace);
      }
      if (frames == 8) {
        seen = h.w().messages().shownText();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(seen, note);
    QCOMPARE(h.w().timeline().mode(), vorlix::Timeline::Mode::Recording);  // still recording
  }

  // SIGTERM or SIGHUP while a movie records (a logout, a shutdown, kill) ends the program as a
  // close does: the movie is saved, up to the last frame run.
  void endSignalSavesTheRecording_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void endSignalSavesTheRecording() {
    QFETCH(int, signal);
    const vorlix::test::TempFolder movies("movies");
    const QString file = QString::fromStdString((movies.path / "ended.vmovie").string());
    Harness h(demo());
    const vorlix::EndSignals ends([&h] { h.w().Form_Unload(); });
    QVERIFY(ends.listening());
    h.script = [&](std::int64_t frames) {
      if (frames == 5) h.w().recordMovie(file, false);
      if (frames == 20) ::raise(signal);  // served at the pump after this frame
      if (frames == 30) h.pressEscape();  // only if the signal failed to end the program
    };
    h.w().Form_Load();
    QCOMPARE(h.exitStatus, std::optional<int>(0));
    const vorlix::MovieRead read = vorlix::parseMovie(readText(file));
    QVERIFY2(!read.fault, read.fault ? read.fault->c_str() : "no movie");
    QCOMPARE(read.movie.frames, std::int64_t{15});
  }

  // Another ROM set opened from the window: a recording is saved first, and the rewind ring and
  // the undo forget the old set's states; rewinding goes back no further than the new set's
  // first frame.
  void anotherRomSetForgetsTheOld() {
    const vorlix::test::TempFolder other("other-set");
    vorlix::test::patternRomSet().writeFiles(other.path);
    const QString movie = QString::fromStdString((other.path / "before.vmovie").string());
    Harness h(demo());
    h.action("mnuOptionsRewind")->trigger();
    std::int64_t framesAtSwitch = -1, lowest = -1;
    bool opened = false, undoForgotten = false, recordingEnded = false;
    int call = 0;
    h.script = [&](std::int64_t frames) {
      ++call;
      if (call == 5) h.tap(Qt::Key_F5);
      if (call == 8) h.tap(Qt::Key_F8);
      if (call == 10) h.w().recordMovie(movie, false);
      if (call == 30) {
        opened = h.w().openRomFolder(other.path);
        framesAtSwitch = h.frames();
        undoForgotten = !h.w().timeline().canUndoLoad();
        recordingEnded = h.w().timeline().mode() == vorlix::Timeline::Mode::Free;
      }
      if (call == 40) key(h, Qt::Key_Backspace, true);
      if (call > 40) lowest = lowest < 0 ? frames : std::min(lowest, frames);
      if (call == 70) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(opened);
    QVERIFY(undoForgotten);
    QVERIFY(recordingEnded);
    QVERIFY(QFile::exists(movie));
    QVERIFY2(lowest >= framesAtSwitch, QByteArray::number(qlonglong(lowest)));
    QVERIFY(lowest < framesAtSwitch + 10);  // it did rewind, through the new set's frames
  }

  // A movie recorded in the window (a game with a Reset, a frame skip change and a refused
  // rewind in it) plays back verified in the window, whatever the player presses meanwhile, and
  // in the runner; one whose frames were changed says where it diverged. The verdict is a note
  // over the picture, or a message box when the notes are off. Rewind off, movies are the same.
  void recordThenPlay_data() {
    QTest::addColumn<bool>("fromPowerOn");
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<bool>("notes");
    QTest::addColumn<bool>("rewind");
    QTest::newRow("from power-on") << true << false << true << true;
    QTest::newRow("from here") << false << false << true << true;
    QTest::newRow("frames changed") << true << true << true << true;
    QTest::newRow("frames changed, notes off") << true << true << false << true;
    QTest::newRow("from here, rewind off") << false << false << true << false;
  }
  void recordThenPlay() {
    QFETCH(bool, fromPowerOn);
    QFETCH(bool, tampered);
    QFETCH(bool, notes);
    QFETCH(bool, rewind);
    const vorlix::test::RomSet roms = demo();
    const vorlix::test::TempFolder movies("movies");
    const QString file = QString::fromStdString((movies.path / "window.vmovie").string());
    std::int64_t framesRecorded = 0, framesAtEnd = -1;
    {
      Harness h(roms);
      if (rewind) h.action("mnuOptionsRewind")->trigger();
      int call = 0;
      h.script = [&](std::int64_t) {
        ++call;
        if (call == 5) h.w().recordMovie(file, fromPowerOn);
        if (call == 10) key(h, Qt::Key_3, true);
        if (call == 14) key(h, Qt::Key_3, false);
        if (call == 40) key(h, Qt::Key_Right, true);
        if (call == 50) key(h, Qt::Key_Control, true);
        if (call == 80) key(h, Qt::Key_Right, false);
        if (call == 90) key(h, Qt::Key_Left, true);
        if (call == 100) key(h, Qt::Key_Control, false);
        if (call == 110) h.choose("mnuFileReset");
        if (call == 130) h.choose("mnuFrameSkip1");
        if (call == 140) key(h, Qt::Key_Backspace, true);  // refused while recording
        if (call == 150) key(h, Qt::Key_Backspace, false);
        if (call == 200) key(h, Qt::Key_Left, false);
        if (call == 245) {
          framesRecorded = h.w().timeline().framesRecorded();
          framesAtEnd = h.frames();
          h.w().mnuOptionsStopRecording_Click();
        }
        if (call == 250) h.pressEscape();
      };
      h.w().Form_Load();
    }
    QCOMPARE(framesRecorded, std::int64_t{240});
    std::string text = readText(file);
    vorlix::MovieRead read = vorlix::parseMovie(text);
    QVERIFY2(!read.fault, read.fault ? read.fault->c_str() : "");
    QCOMPARE(read.movie.frames, framesRecorded);
    QCOMPARE(read.movie.fromPowerOn, fromPowerOn);
    const auto has = [&](vorlix::MovieStep::Kind kind) {
      return std::any_of(read.movie.steps.begin(), read.movie.steps.end(),
                         [kind](const vorlix::MovieStep& step) { return step.kind == kind; });
    };
    QVERIFY(has(vorlix::MovieStep::Kind::reset));
    QVERIFY(has(vorlix::MovieStep::Kind::frameSkip));
    if (tampered) {
      // Frames 61 to 120 with every control held: the check at 60 still holds, the one at 120
      // cannot.
      std::int64_t frame = 0;
      for (vorlix::MovieStep& step : read.movie.steps) {
        if (step.kind != vorlix::MovieStep::Kind::frame) continue;
        if (++frame > 60 && frame <= 120) step.controls = 0xFF;
      }
      text = vorlix::movieText(read.movie);
      std::ofstream(file.toStdString(), std::ios::binary) << text;
    }

    Harness h(roms);
    if (rewind) h.action("mnuOptionsRewind")->trigger();
    QString verdict;
    std::int64_t framesAtVerdict = -1;
    ModalWatcher watcher([&](QMessageBox& box) {
      verdict = box.text();
      framesAtVerdict = h.frames();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    int call = 0;
    h.script = [&](std::int64_t) {
      ++call;
      if (call == 2 && !notes) h.action("mnuOptionsMessages")->trigger();
      if (call == 3) h.w().playMovie(file);
      // The note came with the pump after the movie's last frame, one frame ago.
      if (notes && call > 3 && framesAtVerdict < 0 &&
          h.w().timeline().mode() == vorlix::Timeline::Mode::Free) {
        verdict = h.w().messages().shownText();
        framesAtVerdict = h.frames() - 1;
      }
      // The player's own keys: the controls, a save (allowed), a load, a rewind, a Reset and a
      // frame skip (all ignored while the movie plays).
      if (call == 20) key(h, Qt::Key_Up, true);
      if (call == 30) h.tap(Qt::Key_F5);
      if (call == 35) h.tap(Qt::Key_F8);
      if (call == 40) key(h, Qt::Key_Backspace, true);
      if (call == 45) key(h, Qt::Key_Backspace, false);
      if (call == 50) h.choose("mnuFileReset");
      if (call == 55) h.choose("mnuFrameSkip2");
      if (call == 60) key(h, Qt::Key_Up, false);
      if (call == 300) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(watcher.seen, !notes);
    QCOMPARE(verdict, tampered ? QStringLiteral("window.vmovie: diverged at frame 120")
                               : QStringLiteral("window.vmovie: verified"));
    QCOMPARE(framesAtVerdict, framesAtEnd);
    QCOMPARE(h.w().timeline().mode(), vorlix::Timeline::Mode::Free);

    QProcess runner;
    runner.start(QStringLiteral(VORLIX_RUNNER),
                 {QStringLiteral("--play"), file, QStringLiteral(VORLIX_DEMO_DIR)});
    QVERIFY(runner.waitForFinished(60000));
    const QString printed = QString::fromUtf8(runner.readAllStandardOutput());
    QVERIFY2(printed.contains(tampered ? QStringLiteral("\ndiverged at frame 120\n")
                                       : QStringLiteral("\nverified\n")),
             qPrintable(printed));
    QCOMPARE(runner.exitCode(), tampered ? 1 : 0);
  }
};

QTEST_MAIN(StatesTest)
#include "StatesTest.moc"
