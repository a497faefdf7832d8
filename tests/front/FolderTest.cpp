// ROM folders opened from the window, offscreen: a good set takes the running one's place with a
// new run; a faulty one is reported as start-up reports it and the running machine carries on as
// it was; drops, the folder dialog and the recent folders reach the same opening, names that are
// not UTF-8 included; and which folder a start without one uses.
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <cstring>
#include <fstream>

#include "MachineState.h"
#include "Movie.h"
#include "TempFolder.h"
#include "WindowHarness.h"

using vorlix::Settings;
using vorlix::StartOptions;
using vorlix::test::CapturedStderr;
using vorlix::test::Harness;
using vorlix::test::ModalWatcher;
using vorlix::test::patternRomSet;
using vorlix::test::RomSet;
using vorlix::test::TempFolder;

namespace {

constexpr std::int32_t kMark = 0x5000;  // a byte of the program ROM the pattern never runs

// The pattern set with one byte of its own, so that the set in force can be told.
RomSet markedSet(std::uint8_t mark) {
  RomSet set = patternRomSet();
  set.put(kMark, {mark});
  return set;
}

// A folder holding a marked set.
struct SetFolder {
  explicit SetFolder(std::uint8_t mark, std::string_view name = "set") : set(markedSet(mark)) {
    path = root.path / std::string(name);
    std::filesystem::create_directory(path);
    set.writeFiles(path);
  }
  TempFolder root{"sets"};
  RomSet set;
  std::filesystem::path path;
};

QString settingsFile(const TempFolder& folder) {
  return QString::fromStdString((folder.path / "vorlix.ini").string());
}

void openQueued(Harness& h, const std::filesystem::path& folder) {
  QMetaObject::invokeMethod(
      &h.w(), [&h, folder] { h.w().openRomFolder(folder); }, Qt::QueuedConnection);
}

void drop(Harness& h, const QUrl& url) {
  QMimeData data;
  data.setUrls({url});
  QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&h.w(), &enter);
  QVERIFY2(enter.isAccepted(), "a local path is taken");
  QDropEvent dropped(QPointF(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&h.w(), &dropped);
}

QUrl urlOfBytes(const std::filesystem::path& path) {
  return QUrl::fromEncoded("file://" +
                           QByteArray::fromStdString(path.native()).toPercentEncoding("/"));
}

bool allBlack(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != qRgb(0, 0, 0)) return false;
    }
  }
  return true;
}

}  // namespace

class FolderTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Opened in the middle of a run: the new set's ROM and processor from its reset vector, the
  // picture cleared, a new run, the frame count and the frame skip carried on, the folder first
  // among the recent ones and saved.
  void aGoodSetTakesThePlaceOfTheRunningOne() {
    const SetFolder other(0x42);
    const TempFolder store("settings");
    Harness h(markedSet(0x11), {}, Settings(settingsFile(store)));
    std::uint8_t before = 0, after = 0;
    std::int32_t pcAfterOpen = -1;
    bool clearedAtOpen = false;
    std::int64_t framesAtOpen = 0;
    QString rateAfter;
    h.runFrames(8, [&](std::int64_t frame) {
      if (frame == 2) h.choose("mnuFrameSkip1");
      if (frame == 3) {
        before = h.machine().board.memory[kMark];
        framesAtOpen = h.frames();
        h.clock.step = 0.03;  // the new run's frames: its rate is theirs alone
        QMetaObject::invokeMethod(
            &h.w(),
            [&] {
              QVERIFY(h.w().openRomFolder(other.path));
              pcAfterOpen = h.machine().cpu.pc;
              clearedAtOpen = allBlack(h.picture().image());
            },
            Qt::QueuedConnection);
      }
      if (frame == 5) {
        after = h.machine().board.memory[kMark];
        rateAfter = QString::fromUtf8(h.w().loop().caption().data(),
                                      static_cast<qsizetype>(h.w().loop().caption().size()));
      }
    });
    QCOMPARE(before, 0x11);
    QCOMPARE(after, 0x42);
    QCOMPARE(pcAfterOpen, 0x4000);  // the reset vector of the set
    QVERIFY(clearedAtOpen);
    QCOMPARE(h.frames(), 8);  // one count through both sets
    QCOMPARE(framesAtOpen, 3);
    QCOMPARE(h.machine().frameSkip, 1);
    QCOMPARE(rateAfter, QStringLiteral("Vor\u00B7lix - 33.3 FPS"));
    QCOMPARE(h.w().romFolder(), other.path);
    QCOMPARE(h.w().recentFolders(), std::vector<std::filesystem::path>{other.path});
    const QSettings saved(settingsFile(store), QSettings::IniFormat);
    QCOMPARE(saved.value("folders/last").toString(), QString::fromStdString(other.path.string()));
    QCOMPARE(saved.value("folders/recent").toStringList(),
             QStringList{QString::fromStdString(other.path.string())});
  }

  // A faulty folder: the box and standard error list the faults as start-up does, and the running
  // machine is as it was (its frames, memory, processor and picture), its run going on.
  void aFaultyFolderLeavesTheRunningMachineAsItWas_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");  // the lines after the heading
    QTest::newRow("no such folder") << "nowhere"
                                    << "no such folder";
    QTest::newRow("a file") << "file"
                            << "not a folder";
    QTest::newRow("a file missing") << "missing"
                                    << "zarnoket.103: not found";
    QTest::newRow("two short files")
        << "short"
        << "zarnoket.101: 10 bytes, 4096 expected\nzarnoket.107: 10 bytes, 2048 expected";
  }
  void aFaultyFolderLeavesTheRunningMachineAsItWas() {
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    SetFolder faulty(0x42);
    std::filesystem::path folder = faulty.path;
    const std::vector<std::uint8_t> ten(10, 0xEA);
    auto writeShort = [&](const char* name) {
      std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(ten.data()), 10);
    };
    if (fault == "nowhere") folder /= "nowhere";
    if (fault == "file") folder /= "zarnoket.101";
    if (fault == "missing") std::filesystem::remove(folder / "zarnoket.103");
    if (fault == "short") {
      writeShort("zarnoket.101");
      writeShort("zarnoket.107");
    }
    const TempFolder store("settings");
    Harness h(markedSet(0x11), {}, Settings(settingsFile(store)));
    const std::string heading = "The ROM files could not be loaded from " + folder.string() + ":\n";

    m6502::Memory memory{};
    std::int32_t pc = 0;
    QImage picture;
    std::int64_t frames = 0;
    bool unchangedInBox = false;
    QString boxText;
    ModalWatcher watcher([&](QMessageBox& box) {
      boxText = box.text();
      unchangedInBox = h.frames() == frames && h.machine().board.memory == memory &&
                       h.machine().cpu.pc == pc && h.picture().image() == picture;
      box.accept();
      return true;
    });
    CapturedStderr err;
    QString caption;
    h.runFrames(6, [&](std::int64_t frame) {
      if (frame == 3) {
        memory = h.machine().board.memory;
        pc = h.machine().cpu.pc;
        picture = h.picture().image().copy();
        frames = h.frames();
        h.clock.step = 0.03;
        openQueued(h, folder);
      }
      if (frame == 4) {
        caption = QString::fromUtf8(h.w().loop().caption().data(),
                                    static_cast<qsizetype>(h.w().loop().caption().size()));
      }
    });
    const std::string said = err.text();
    err.restore();
    QVERIFY(watcher.seen);
    QCOMPARE(boxText, QString::fromStdString(heading) + expected);
    QVERIFY2(said.find(heading + expected.toStdString() + "\n") != std::string::npos, said.c_str());
    QVERIFY(unchangedInBox);
    QCOMPARE(h.machine().board.memory[kMark], 0x11);
    QCOMPARE(h.frames(), 6);
    // The same run: four frames of 0.01 s and one of 0.03 s make 66.7 a second; a new run's
    // first frame alone would make 33.3.
    QCOMPARE(caption, QStringLiteral("Vor\u00B7lix - 66.7 FPS"));
    QVERIFY(h.w().recentFolders().empty());
    QVERIFY(!QFile::exists(settingsFile(store)));
  }

  // After Escape the window waits for Reset; a folder opened then starts its set at once.
  void aSetOpenedWhileStoppedRuns() {
    const SetFolder other(0x42);
    Harness h(markedSet(0x11));
    h.runFrames(2);
    h.releaseEscape();
    QCoreApplication::processEvents();
    const std::int64_t stoppedAt = h.frames();
    h.script = [&](std::int64_t frames) {
      if (frames == stoppedAt + 3) h.pressEscape();
    };
    QVERIFY(h.w().openRomFolder(other.path));  // returns when that run ends
    QCOMPARE(h.frames(), stoppedAt + 3);
    QCOMPARE(h.machine().board.memory[kMark], 0x42);
    QCOMPARE(h.w().loop().state(), vorlix::FrameLoop::State::Stopped);
  }

  // A dropped folder, or one of its ROM files, opens that folder; the name's bytes are kept
  // whether or not they are UTF-8. Any other file is not a folder.
  void dropsOpenTheFolder_data() {
    QTest::addColumn<QByteArray>("name");  // of the folder
    QTest::addColumn<QString>("dropped");  // "" the folder, else a file in it
    QTest::addColumn<bool>("opens");
    QTest::newRow("a folder") << QByteArray("set") << "" << true;
    QTest::newRow("a ROM file") << QByteArray("set") << "zarnoket.106" << true;
    QTest::newRow("not UTF-8") << QByteArray("set-\xff\xfe-\xe9") << "" << true;
    QTest::newRow("a ROM file, not UTF-8") << QByteArray("set-\xe9") << "zarnoket.101" << true;
    QTest::newRow("another file") << QByteArray("set") << "notes.txt" << false;
  }
  void dropsOpenTheFolder() {
    QFETCH(QByteArray, name);
    QFETCH(QString, dropped);
    QFETCH(bool, opens);
    const SetFolder other(0x42, name.toStdString());
    std::filesystem::path target = other.path;
    if (!dropped.isEmpty()) target /= dropped.toStdString();
    if (dropped == "notes.txt") std::ofstream(target) << "not a ROM\n";
    Harness h(markedSet(0x11));
    ModalWatcher watcher([](QMessageBox& box) {
      box.accept();
      return true;
    });
    CapturedStderr err;
    h.runFrames(5, [&](std::int64_t frame) {
      if (frame == 2) drop(h, urlOfBytes(target));
    });
    err.restore();
    QCOMPARE(h.machine().board.memory[kMark], opens ? 0x42 : 0x11);
    QCOMPARE(watcher.seen, !opens);
    if (opens) {
      QCOMPARE(h.w().romFolder().native(), other.path.native());
      QCOMPARE(h.action("mnuOptionsRecentFolder1")->text(),
               QStringLiteral("&1  ") + QString::fromUtf8(other.path.native()));
    }
  }

  // A movie dropped on the window plays and a state dropped loads, each on the ROM set open; they
  // are not taken for a ROM folder.
  void droppedMovieOrStateIsUsed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    QTest::newRow("a movie") << "dropped.vmovie"
                             << "Playing dropped.vmovie";
    QTest::newRow("a state") << "dropped.vstate"
                             << "State loaded from dropped.vstate";
  }
  void droppedMovieOrStateIsUsed() {
    QFETCH(QString, name);
    QFETCH(QString, note);
    const vorlix::test::TempFolder files("dropped");
    const std::filesystem::path file = files.path / name.toStdString();
    Harness h(markedSet(0x11));
    {  // made headless on the same ROM set
      vorlix::Machine machine;
      vorlix::ImageSurface surface;
      QVERIFY(machine.initMachine(h.folder.path()).ok());
      vorlix::MovieRecorder recorder = vorlix::MovieRecorder::fromPowerOn(machine, surface, 7);
      for (int i = 0; i < 30; ++i) recorder.runFrame(machine, surface);
      const auto fault = name.endsWith(QLatin1String(".vmovie"))
                             ? vorlix::writeMovieFile(recorder.finish(machine), file)
                             : vorlix::saveStateFile(machine, file);
      QVERIFY2(!fault, fault ? fault->c_str() : "");
    }
    QString seen;
    QString refused;
    ModalWatcher watcher([&](QMessageBox& box) {
      refused = box.text();
      box.accept();
      return true;
    });
    h.runFrames(8, [&](std::int64_t frame) {
      if (frame == 2) drop(h, QUrl::fromLocalFile(QString::fromStdString(file.string())));
      if (frame != 2 && seen.isEmpty()) seen = h.w().messages().shownText();  // frames jump
    });
    QCOMPARE(refused, QString());
    QCOMPARE(seen, note);
    QCOMPARE(h.w().romFolder(), h.folder.path());  // the set open stays open
  }

  // Options > Open ROM folder: the folder dialog, while the loop waits; the folder chosen by the
  // name the dialog shows, replacement characters and all, is the folder on disk.
  void theFolderDialogOpensTheChosenFolder_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("UTF-8") << QByteArray("set-\xc3\xa9");
    QTest::newRow("not UTF-8") << QByteArray("set-\xff-\xe9");
  }
  void theFolderDialogOpensTheChosenFolder() {
    QFETCH(QByteArray, name);
    const SetFolder other(0x42, name.toStdString());
    Harness h(markedSet(0x11));
    bool dialogSeen = false, loopWaited = false, chosen = false, refused = false;
    std::int64_t framesAtDialog = -1;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      if (!dialogSeen) {
        dialogSeen = true;
        framesAtDialog = h.frames();
        return;  // one more tick: no frame may run in between
      }
      if (chosen) {  // still open: the choice was refused
        refused = true;
        QMetaObject::invokeMethod(dialog, "reject");
        return;
      }
      chosen = true;
      loopWaited = h.frames() == framesAtDialog;
      // The folder typed as the dialog shows names, in the folder that holds it.
      dialog->setDirectory(QString::fromStdString(other.root.path.string()));
      auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(typed != nullptr);
      typed->setText(QString::fromStdString(other.path.filename().string()));
      QMetaObject::invokeMethod(dialog, "accept");  // as its button does
    });
    chooser.start(5);
    QString fault;
    ModalWatcher faults([&](QMessageBox& box) {
      fault = box.text();
      box.accept();
      return true;
    });
    h.runFrames(5, [&](std::int64_t frame) {
      if (frame == 2) h.choose("mnuOptionsOpenFolder");
    });
    QVERIFY(dialogSeen);
    QVERIFY(loopWaited);
    QVERIFY2(!faults.seen, qPrintable(fault));
    QVERIFY(!refused);
    QCOMPARE(h.machine().board.memory[kMark], 0x42);
    QCOMPARE(h.w().romFolder().native(), other.path.native());
  }

  // The recent folders, newest first, open from the submenu; "Clear recent" empties it and
  // saves that, the last folder kept for the dialog.
  void recentFoldersOpenAndClear() {
    const SetFolder first(0x21, "first"), second(0x22, "second & more");
    const TempFolder store("settings");
    Harness h(markedSet(0x11), {}, Settings(settingsFile(store)));
    std::uint8_t opened = 0;
    QStringList entries;
    h.runFrames(6, [&](std::int64_t frame) {
      if (frame == 1) openQueued(h, first.path);
      if (frame == 2) openQueued(h, second.path);
      if (frame == 3) {
        for (int i = 1; i <= 3; ++i) {
          QAction* entry = h.action(qPrintable(QStringLiteral("mnuOptionsRecentFolder%1").arg(i)));
          if (entry->isVisible()) entries << entry->text();
        }
        h.choose("mnuOptionsRecentFolder2");
      }
      if (frame == 4) opened = h.machine().board.memory[kMark];
    });
    QCOMPARE(entries,
             (QStringList{QStringLiteral("&1  ") +
                              QString::fromStdString(second.path.string()).replace("&", "&&"),
                          QStringLiteral("&2  ") + QString::fromStdString(first.path.string())}));
    QCOMPARE(opened, 0x21);
    QCOMPARE(h.w().recentFolders(), (std::vector<std::filesystem::path>{first.path, second.path}));
    h.action("mnuOptionsClearRecent")->trigger();
    QVERIFY(h.w().recentFolders().empty());
    QVERIFY(!h.action("mnuOptionsRecent")->isEnabled());
    const QSettings saved(settingsFile(store), QSettings::IniFormat);
    QVERIFY(!saved.contains("folders/recent"));
    QCOMPARE(saved.value("folders/last").toString(), QString::fromStdString(first.path.string()));
  }

  // Started without a folder, the working folder's set starts; the last folder opened from the
  // window starts instead only where the working folder holds no ROM file at all.
  void whichSetAStartWithoutAFolderUses_data() {
    QTest::addColumn<QString>("working");  // "set", "none" or "one file"
    QTest::addColumn<QString>("last");     // "set", "broken" or "none"
    QTest::addColumn<bool>("folderGiven");
    QTest::addColumn<int>("starts");  // the mark of the set that starts; 0: a start-up fault
    QTest::newRow("the working folder's set") << "set"
                                              << "set" << false << 0x11;
    QTest::newRow("no set here, the last one") << "none"
                                               << "set" << false << 0x42;
    QTest::newRow("no set here, none opened before") << "none"
                                                     << "none" << false << 0;
    QTest::newRow("part of a set here") << "one file"
                                        << "set" << false << 0;
    QTest::newRow("no set here, the last one broken") << "none"
                                                      << "broken" << false << 0;
    QTest::newRow("a folder given") << "none"
                                    << "set" << true << 0;
  }
  void whichSetAStartWithoutAFolderUses() {
    QFETCH(QString, working);
    QFETCH(QString, last);
    QFETCH(bool, folderGiven);
    QFETCH(int, starts);
    const SetFolder lastSet(0x42);
    if (last == "broken") std::filesystem::remove(lastSet.path / "zarnoket.104");
    const TempFolder store("settings");
    if (last != "none") {
      QSettings(settingsFile(store), QSettings::IniFormat)
          .setValue("folders/last", QString::fromStdString(lastSet.path.string()));
    }
    StartOptions options;
    if (folderGiven) {
      options.romFolder = "given-but-empty";
      options.folderGiven = true;
    }
    Harness h(markedSet(0x11), options, Settings(settingsFile(store)));
    if (folderGiven) std::filesystem::create_directory(h.folder.path() / "given-but-empty");
    for (const vorlix::RomFile& rom : vorlix::kRomFiles) {
      if (working == "set") break;
      if (working == "one file" && rom.name == std::string("zarnoket.106")) continue;
      std::filesystem::remove(h.folder.path() / rom.name);
    }
    QString fault;
    ModalWatcher watcher([&](QMessageBox& box) {
      fault = box.text();
      box.accept();
      return true;
    });
    CapturedStderr err;
    h.runFrames(2);
    const std::string said = err.text();
    err.restore();
    if (starts == 0) {
      QCOMPARE(h.exitStatus, std::optional<int>(EXIT_FAILURE));
      const std::filesystem::path looked =
          folderGiven ? h.folder.path() / "given-but-empty" : h.folder.path();
      QVERIFY2(fault.startsWith(QStringLiteral("The ROM files could not be loaded from %1:")
                                    .arg(QString::fromStdString(looked.string()))),
               qPrintable(fault));
      return;
    }
    QVERIFY(!h.exitStatus.has_value());
    QCOMPARE(h.machine().board.memory[kMark], starts);
    const bool fellBack = starts == 0x42;
    QCOMPARE(said.find("the last ROM folder opened starts instead: " + lastSet.path.string()) !=
                 std::string::npos,
             fellBack);
    QCOMPARE(h.w().romFolder(), fellBack ? lastSet.path : h.folder.path());
  }
};

QTEST_MAIN(FolderTest)
#include "FolderTest.moc"
