// Settings kept between runs, in a file under the build's tmp/: what the player changes is saved
// at once and is back at the next start; nothing changed, or only what the command line named,
// saves nothing; a bad file costs only its bad entries and loses nothing; Reset settings removes
// it. Offscreen, on a 1920 x 1200 screen that holds every zoom.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <functional>

#include "ControlsDialog.h"
#include "WindowHarness.h"

using vorlix::Control;
using vorlix::Settings;
using vorlix::StartOptions;
using vorlix::test::CapturedStderr;
using vorlix::test::Harness;
using vorlix::test::ModalWatcher;
using vorlix::test::TempFolder;

namespace {

// A settings file in a folder of its own, which the window may create.
struct Store {
  TempFolder folder{"settings"};
  QString file() const { return QString::fromStdString((folder.path / "vorlix.ini").string()); }
  Settings settings() const { return Settings(file()); }
  bool exists() const { return QFile::exists(file()); }
  // As the file spells it.
  QString value(const QString& key) const {
    return QSettings(file(), QSettings::IniFormat).value(key).toString();
  }
  QStringList keys() const { return QSettings(file(), QSettings::IniFormat).allKeys(); }
  QByteArray bytes() const {
    QFile in(file());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  void write(const QByteArray& content) const {
    QFile out(file());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
  }
};

constexpr int kLayoutWidth = 242, kLayoutHeight = 261;

// A change the player makes, the entry it writes, and how the next start shows it.
struct Change {
  const char* name;
  std::function<void(Harness&)> make;  // posted at a frame: served by the pump after it
  const char* key;
  QString value;
  std::function<bool(Harness&)> restored;  // at the next start's first frame
};

const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"real time, F10", [](Harness& h) { h.tap(Qt::Key_F10); }, "options/real-time",
       QStringLiteral("true"),
       [](Harness& h) {
         return h.w().loop().paced() && h.action("mnuOptionsRealTime")->isChecked();
       }},
      {"zoom 3", [](Harness& h) { h.choose("mnuOptionsZoom3"); }, "options/zoom",
       QStringLiteral("3"),
       [](Harness& h) {
         return h.picture().zoom() == 3 && h.action("mnuOptionsZoom3")->isChecked() &&
                h.w().centralWidget()->size() == QSize(3 * kLayoutWidth, 3 * kLayoutHeight);
       }},
      {"full screen, F11", [](Harness& h) { h.tap(Qt::Key_F11); }, "options/full-screen",
       QStringLiteral("true"),
       [](Harness& h) {
         return h.w().isFullScreen() && h.action("mnuOptionsFullScreen")->isChecked();
       }},
      {"frame skip 1", [](Harness& h) { h.choose("mnuFrameSkip1"); }, "options/frame-skip",
       QStringLiteral("1"),
       [](Harness& h) {
         return h.machine().frameSkip == 1 && h.action("mnuFrameSkip1")->isChecked() &&
                !h.action("mnuFrameSkip3")->isChecked();
       }},
      {"rewind on", [](Harness& h) { h.choose("mnuOptionsRewind"); }, "options/rewind",
       QStringLiteral("true"),
       [](Harness& h) {
         return h.action("mnuOptionsRewind")->isChecked() && h.w().timeline().ring() != nullptr;
       }},
      {"notes off", [](Harness& h) { h.choose("mnuOptionsMessages"); }, "options/messages",
       QStringLiteral("false"),
       [](Harness& h) {
         h.w().showMessage(QStringLiteral("note"));
         return !h.action("mnuOptionsMessages")->isChecked() &&
                h.w().messages().shownText().isEmpty();
       }},
  };
  return table;
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(vorlix::test::onTheLargeScreen(), "run on the 1920 x 1200 screen");
  }

  // Each choice: no file before the change, its entry at once after it, and the next start has it.
  void savedAfterAChangeAndRestored_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < changes().size(); ++i) {
      QTest::newRow(changes()[i].name) << static_cast<int>(i);
    }
  }
  void savedAfterAChangeAndRestored() {
    QFETCH(int, row);
    const Change& change = changes()[static_cast<std::size_t>(row)];
    const Store store;
    bool fileBefore = true;
    QString after;
    {
      Harness h({}, {}, store.settings());
      h.runFrames(4, [&](std::int64_t frame) {
        if (frame == 2) {
          fileBefore = store.exists();
          change.make(h);
        }
        if (frame == 3) after = store.value(QLatin1String(change.key));
      });
      QVERIFY(!fileBefore);
      QCOMPARE(after, change.value);
      h.w().Form_Unload();
    }
    Harness next({}, {}, store.settings());
    bool restored = false;
    next.runFrames(2, [&](std::int64_t frame) {
      if (frame == 1) restored = change.restored(next);
    });
    QVERIFY(restored);
  }

  // The bindings the Controls dialog keeps are saved a control at a time and are back at the
  // next start; a bad entry costs that control alone its saved bindings.
  void bindingsSavedAndRestored() {
    const Store store;
    {
      Harness h({}, {}, store.settings());
      vorlix::test::OnceOpen<vorlix::ControlsDialog> watcher([](vorlix::ControlsDialog& dialog) {
        dialog.startBinding(Control::Fire);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, 65, 0, 0);
        QApplication::sendEvent(&dialog, &space);
        dialog.accept();
      });
      h.runFrames(3, [&](std::int64_t frame) {
        if (frame == 1) h.choose("mnuOptionsControls");
      });
      QVERIFY(watcher.seen);
    }
    const std::string fire = vorlix::Bindings::defaults().text(Control::Fire) + " key:65";
    QCOMPARE(store.keys(), QStringList{"controls/fire"});
    QCOMPARE(store.value(QStringLiteral("controls/fire")), QString::fromStdString(fire));
    {
      Harness h({}, {}, store.settings());
      h.runFrames(1);
      QCOMPARE(h.w().bindings().text(Control::Fire), fire);
    }
    store.write("[controls]\nfire=key:65 key:9\nleft=key:38\nnot-a-control=key:1\n");
    CapturedStderr err;
    Harness h({}, {}, store.settings());
    h.runFrames(1);
    const QString said = QString::fromStdString(err.text());
    err.restore();
    QCOMPARE(h.w().bindings().text(Control::Fire),
             vorlix::Bindings::defaults().text(Control::Fire));
    QCOMPARE(h.w().bindings().text(Control::Left), std::string("key:38"));
    QVERIFY2(said.contains(QStringLiteral("controls/fire: key:9: ")) &&
                 said.contains(QStringLiteral("; that control's default is used.")),
             qPrintable(said));
    QCOMPARE(said.count(QLatin1Char('\n')), 1);
  }

  // A run in which the player changes no setting writes nothing: pausing, a screenshot, Reset and
  // Escape are no settings, and the window's own start-up places are not the player's.
  void nothingChangedWritesNothing() {
    const Store store;
    Harness h({}, {}, store.settings());
    h.runFrames(8, [&](std::int64_t frame) {
      if (frame == 2) h.tap(Qt::Key_P);
      if (frame == 3) {
        h.tap(Qt::Key_F12);
        h.tap(Qt::Key_P);
      }
      if (frame == 5) h.choose("mnuFileReset");
    });
    h.w().mnuFileReset_Click();  // a second run, stopped again at once by the Escape held
    h.releaseEscape();
    h.w().Form_Unload();
    QCOMPARE(h.exitStatus, std::optional<int>(EXIT_SUCCESS));
    QVERIFY2(!store.exists(), store.bytes().constData());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(store.folder.path.string())) ||
            QDir(QString::fromStdString(store.folder.path.string()))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                .isEmpty());
  }

  // A movie plays at the frame skip it was recorded with: the FrameSkip entries show the machine's,
  // but the player's own choice is what stays saved, so the movie writes nothing.
  void aMoviesFrameSkipIsNotSaved() {
    const TempFolder movies("movies");
    const QString file = QString::fromStdString((movies.path / "skip1.vmovie").string());
    {
      Harness recording({}, {}, {});  // the ROM set of the harness below
      int call = 0;  // power-on starts the frame count again: the calls are counted instead
      recording.script = [&](std::int64_t) {
        ++call;
        if (call == 2) recording.choose("mnuFrameSkip1");
        if (call == 3) recording.w().recordMovie(file, true);
        if (call == 10) recording.w().mnuOptionsStopRecording_Click();
        if (call == 12) recording.pressEscape();
      };
      recording.w().Form_Load();
    }
    const Store store;
    Harness h({}, {}, store.settings());
    QString refused;
    vorlix::test::ModalWatcher box([&](QMessageBox& shown) {
      refused = shown.text();
      shown.reject();
      return true;
    });
    bool marked = false;
    int call = 0;
    h.script = [&](std::int64_t) {
      ++call;
      if (call == 2) h.w().playMovie(file);
      if (call == 4) {
        marked = h.w().timeline().mode() == vorlix::Timeline::Mode::Playing &&
                 h.machine().frameSkip == 1 && h.action("mnuFrameSkip1")->isChecked() &&
                 !h.action("mnuFrameSkip3")->isChecked();
      }
      if (call == 8) h.pressEscape();
    };
    h.w().Form_Load();
    h.w().Form_Unload();
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    QVERIFY(marked);
    QVERIFY2(!store.exists(), store.bytes().constData());
  }

  // What the command line names wins for that run and is not saved, not even when the player
  // then changes something else; the saved entries it overrode stay as they were.
  void theCommandLineWinsAndIsNotSaved() {
    const Store store;
    store.write("[options]\nzoom=3\nframe-skip=2\n[window]\ngeometry=@Rect(100 100 726 802)\n");
    StartOptions options;
    options.choices.zoom = 1;
    options.choices.realTime = true;
    options.givenChoices = {vorlix::kZoom.key, vorlix::kRealTime.key};
    {
      Harness h({}, options, store.settings());
      int zoom = 0, skip = 0;
      bool paced = false;
      QSize client;
      h.runFrames(3, [&](std::int64_t frame) {
        if (frame != 1) return;
        zoom = h.picture().zoom();
        client = h.w().centralWidget()->size();
        skip = h.machine().frameSkip;
        paced = h.w().loop().paced();
        h.choose("mnuFrameSkip1");
      });
      QCOMPARE(zoom, 1);
      QCOMPARE(client, QSize(kLayoutWidth, kLayoutHeight));  // sized by that zoom, not as saved
      QCOMPARE(skip, 2);                                     // not named: the saved one
      QVERIFY(paced);
      h.w().Form_Unload();
    }
    QCOMPARE(store.value(QStringLiteral("options/zoom")), QStringLiteral("3"));
    QCOMPARE(store.value(QStringLiteral("options/frame-skip")), QStringLiteral("1"));
    QCOMPARE(store.keys(), (QStringList{"options/frame-skip", "options/zoom", "window/geometry"}));
    QCOMPARE(QSettings(store.file(), QSettings::IniFormat).value("window/geometry").toRect(),
             QRect(100, 100, 726, 802));  // not the size the zoom of the command line gave
  }

  // The size and place are saved at the end when the player changed them, maximised included,
  // and a place saved where no screen is now opens on the desktop.
  void windowSizeAndPlace() {
    const Store store;
    const QRect moved(100, 120, 400, 500);
    {
      Harness h({}, {}, store.settings());
      bool fileDuringRun = true;
      h.runFrames(3, [&](std::int64_t frame) {
        if (frame == 1) h.w().setGeometry(moved);
        if (frame == 2) fileDuringRun = store.exists();
      });
      QVERIFY(!fileDuringRun);  // a window dragged about is saved once, at the end
      h.w().Form_Unload();
    }
    QCOMPARE(QSettings(store.file(), QSettings::IniFormat).value("window/geometry").toRect(),
             moved);
    QCOMPARE(store.value(QStringLiteral("window/maximised")), QStringLiteral("false"));
    {
      Harness h({}, {}, store.settings());
      h.runFrames(1);
      QCOMPARE(h.w().geometry(), moved);
      h.w().showMaximized();
      h.w().Form_Unload();
    }
    QCOMPARE(store.value(QStringLiteral("window/maximised")), QStringLiteral("true"));
    {
      Harness h({}, {}, store.settings());
      h.runFrames(1);
      QVERIFY(h.w().isMaximized());
      QCOMPARE(h.w().normalGeometry(), moved);
    }
    store.write("[window]\ngeometry=@Rect(5000 -3000 400 500)\n");
    Harness h({}, {}, store.settings());
    h.runFrames(1);
    const QRect available = h.w().screen()->availableGeometry();
    QVERIFY(available.contains(h.w().geometry()));
    QCOMPARE(h.w().geometry().size(), moved.size());
  }

  // A bad entry: a warning that names its key, the default for that key alone (a good entry
  // beside it, in the same group or another, is in force), the file as it was until the player
  // changes something, and then the bad entry and the unknown ones kept.
  void aBadEntryCostsOnlyItself_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("warning");
    QTest::newRow("zoom 7") << "options/zoom" << QByteArray("7")
                            << "options/zoom: the zoom must be 1, 2, 3 or 4, not '7'; the "
                               "default, 1, is used.";
    QTest::newRow("zoom 2.5") << "options/zoom" << QByteArray("2.5") << "not '2.5'";
    QTest::newRow("real time yes")
        << "options/real-time" << QByteArray("yes")
        << "options/real-time: real time must be true or false, not 'yes'; the default, false, "
           "is used.";
    QTest::newRow("frame skip a list") << "options/frame-skip" << QByteArray("1, 2")
                                       << "options/frame-skip: the frame skip must be 1, 2 or 3, "
                                          "not '1, 2'";
    QTest::newRow("a place of words")
        << "window/geometry" << QByteArray("big") << "window/geometry: not a size and place";
    QTest::newRow("an empty place") << "window/geometry" << QByteArray("@Rect(10 10 0 0)")
                                    << "window/geometry: not a size and place";
    QTest::newRow("last folder relative") << "folders/last" << QByteArray("roms/demo")
                                          << "folders/last: not the absolute name of a folder, "
                                             "'roms/demo'; it is not used.";
    QTest::newRow("a binding list") << "controls/fire" << QByteArray("\"key:17\", \"key:37\"")
                                    << "controls/fire: not a list of inputs";
  }
  void aBadEntryCostsOnlyItself() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, warning);
    const Store store;
    const QByteArray group = key.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QByteArray name = key.section(QLatin1Char('/'), 1).toLatin1();
    const bool skipIsBad = key == QLatin1String("options/frame-skip");
    QByteArray file = "[other]\nkept=yes\n\n[options]\n";
    file += skipIsBad ? "messages=false\n" : "frame-skip=1\n";
    if (group != "options") file += "\n[" + group + "]\n";
    file += name + "=" + value + "\n";
    store.write(file);

    CapturedStderr err;
    Harness h({}, {}, store.settings());
    const QRect startPlace = h.w().geometry();
    h.runFrames(1);
    const QString said = QString::fromStdString(err.text());
    err.restore();
    QVERIFY2(said.startsWith(QStringLiteral("vorlix: %1: %2").arg(store.file(), warning)) ||
                 said.contains(warning),
             qPrintable(said));
    QCOMPARE(said.count(QLatin1Char('\n')), 1);  // that entry alone
    // Named in a note too, for a player who never sees standard error (unless the bad entry
    // is the one that turned the notes off).
    QCOMPARE(h.w().messages().shownText(),
             skipIsBad ? QString()
                       : QStringLiteral("Settings not used: %1 (the defaults instead)").arg(key));
    QCOMPARE(h.picture().zoom(), 1);
    QVERIFY(!h.w().loop().paced());
    QCOMPARE(h.w().geometry(), startPlace);
    QCOMPARE(h.machine().frameSkip, skipIsBad ? 3 : 1);
    QCOMPARE(h.action("mnuOptionsMessages")->isChecked(), !skipIsBad);
    QCOMPARE(store.bytes(), file);  // reading rewrites nothing

    h.w().mnuOptionsZoom_Click(2);  // a change
    const QStringList keys = store.keys();
    QVERIFY2(keys.contains(QStringLiteral("other/kept")), qPrintable(keys.join(' ')));
    QCOMPARE(store.value(QStringLiteral("options/zoom")), QStringLiteral("2"));
    if (key != QLatin1String("options/zoom")) {
      QVERIFY2(keys.contains(key), qPrintable(key + " in " + keys.join(' ')));
    }
  }

  // A file that cannot be read as settings: one warning, every default, and the file never
  // written over in that run, whatever the player changes.
  void anUnreadableFileIsLeftAlone_data() {
    // Empty: a folder in the file's place; "fifo": a FIFO there, which no one writes (opening
    // it to read would wait for ever).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << QByteArray() << "not a regular file";
    QTest::newRow("a FIFO") << QByteArray("fifo") << "not a regular file";
    QTest::newRow("a broken group") << QByteArray("[options\nzoom=2\n") << "not in INI form";
    QTest::newRow("binary") << QByteArray("\x01\x02\xff\xfe[[[\n=\nzoom=3\x00\x00", 18)
                            << "not in INI form";
  }
  void anUnreadableFileIsLeftAlone() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const Store store;
    const bool fifo = content == "fifo";
    if (content.isEmpty()) {
      QVERIFY(QDir().mkpath(store.file()));
    } else if (fifo) {
      QVERIFY(QDir().mkpath(QFileInfo(store.file()).path()));
      QCOMPARE(::mkfifo(QFile::encodeName(store.file()).constData(), 0644), 0);
    } else {
      store.write(content);
    }
    CapturedStderr err;
    Harness h({}, {}, store.settings());
    int zoom = 0;
    h.runFrames(3, [&](std::int64_t frame) {
      if (frame == 1) zoom = h.picture().zoom();
      if (frame == 2) h.tap(Qt::Key_F10);
    });
    h.w().mnuOptionsZoom_Click(3);
    h.w().Form_Unload();
    const QString said = QString::fromStdString(err.text());
    err.restore();
    QCOMPARE(zoom, 1);
    QVERIFY2(
        said.contains(
            QStringLiteral("the settings in %1 could not be read (%2)").arg(store.file(), reason)),
        qPrintable(said));
    QCOMPARE(said.count(QStringLiteral("the change is not saved")), 1);  // said once
    if (content.isEmpty()) {
      QVERIFY(QFileInfo(store.file()).isDir());
    } else if (fifo) {
      QVERIFY(std::filesystem::is_fifo(QFile::encodeName(store.file()).toStdString()));
    } else {
      QCOMPARE(store.bytes(), content);
    }
  }

  // A FIFO that took the file's name after the start: a save leaves it as it is and says so once.
  void aNameTakenSinceTheStartIsLeftAlone() {
    const Store store;
    store.write("[options]\nzoom=2\n");
    CapturedStderr err;
    Harness h({}, {}, store.settings());
    h.runFrames(2, [](std::int64_t) {});
    const QByteArray name = QFile::encodeName(store.file());
    QCOMPARE(::unlink(name.constData()), 0);
    QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    h.w().mnuOptionsZoom_Click(3);
    h.w().Form_Unload();
    const QString said = QString::fromStdString(err.text());
    err.restore();
    QVERIFY(std::filesystem::is_fifo(name.toStdString()));
    QCOMPARE(said.count(QStringLiteral("is not a regular file")), 1);
  }

  // A hand-edited list of recent folders: relative and empty names and repeats left out, at most
  // eight kept, a name that is not UTF-8 read as its bytes; the menu lists what is left.
  void recentFoldersCheckedOnLoad() {
    const Store store;
    QByteArray list =
        "/sets/one, roms/relative, \"\", /sets/one, /sets/two/../two, "
        "\"@ByteArray(/sets/\\xff\\xfe)\"";
    for (int i = 3; i <= 9; ++i) list += ", /sets/" + QByteArray::number(i);
    store.write("[folders]\nrecent=" + list + "\n");
    CapturedStderr err;
    Harness h({}, {}, store.settings());
    h.runFrames(1);
    const QString said = QString::fromStdString(err.text());
    err.restore();
    const std::vector<std::filesystem::path> expected = {"/sets/one", "/sets/two", "/sets/\xff\xfe",
                                                         "/sets/3",   "/sets/4",   "/sets/5",
                                                         "/sets/6",   "/sets/7"};
    QCOMPARE(h.w().recentFolders(), expected);
    QVERIFY2(said.contains(QStringLiteral("folders/recent: not the absolute name of a folder, "
                                          "'roms/relative'")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("folders/recent: 10 folders, more than 8")),
             qPrintable(said));
    QCOMPARE(h.action("mnuOptionsRecentFolder3")->text(), QStringLiteral("&3  /sets/\uFFFD\uFFFD"));
    QVERIFY(h.action("mnuOptionsRecentFolder8")->isVisible());
  }

  // The recent folders are written as text however many there are (one as a plain value, not a
  // list of one), and a list of thousands is cut to its first eight, with one warning.
  void recentFoldersReadableAndCapped() {
    const Store store;
    for (const std::vector<std::filesystem::path>& recent :
         {std::vector<std::filesystem::path>{"/sets/one"},
          std::vector<std::filesystem::path>{"/sets/one", "/sets/two"}}) {
      Settings settings = store.settings();
      settings.saveFolders(recent.front(), recent);
      const QByteArray text = store.bytes();
      QVERIFY2(!text.contains("@Variant") && !text.contains("@ByteArray"), text.constData());
      QVERIFY2(text.contains("recent=/sets/one"), text.constData());
      QCOMPARE(store.settings().read().recentFolders, recent);
    }
    QByteArray many = "[folders]\nrecent=";
    for (int i = 0; i < 20000; ++i) many += (i ? ", /sets/" : "/sets/") + QByteArray::number(i);
    store.write(many + "\n");
    CapturedStderr err;
    const std::vector<std::filesystem::path> read = store.settings().read().recentFolders;
    const QString said = QString::fromStdString(err.text());
    err.restore();
    QCOMPARE(read.size(), std::size_t{8});
    QCOMPARE(read.back(), std::filesystem::path("/sets/7"));
    QCOMPARE(said.count(QStringLiteral("folders/recent: 20000 folders, more than 8")), 1);
  }

  // Reset settings asks first; then every choice and the window are as without a file, the file
  // is gone, the notes say so, and nothing is written again until the player changes something.
  void resetSettings() {
    const Store store;
    store.write(
        "[options]\nzoom=3\nreal-time=true\nframe-skip=1\nmessages=false\nrewind=true\n"
        "[window]\ngeometry=@Rect(50 60 500 600)\n[folders]\nrecent=/sets/one\n"
        "[controls]\nfire=key:65\n");
    Harness h({}, {}, store.settings());
    const QRect startPlace = h.w().geometry();
    bool asked = false;
    ModalWatcher answer([&](QMessageBox& box) {
      asked = box.text().contains(QLatin1String("settings file is removed"));
      box.button(asked ? QMessageBox::Reset : QMessageBox::Cancel)->click();
      return true;
    });
    QString note;
    h.runFrames(3, [&](std::int64_t frame) {
      if (frame == 1) h.choose("mnuOptionsResetSettings");
      if (frame == 2) note = h.w().messages().shownText();
    });
    QVERIFY(asked);
    QVERIFY(!store.exists());
    QCOMPARE(note, QStringLiteral("Settings reset"));
    QCOMPARE(h.picture().zoom(), 1);
    QVERIFY(!h.w().loop().paced());
    QCOMPARE(h.machine().frameSkip, 3);
    QVERIFY(h.action("mnuFrameSkip3")->isChecked() && h.action("mnuOptionsMessages")->isChecked());
    QVERIFY(!h.action("mnuOptionsRewind")->isChecked() && h.w().timeline().ring() == nullptr);
    QCOMPARE(h.w().geometry(), startPlace);
    QVERIFY(h.w().recentFolders().empty());
    QVERIFY(!h.action("mnuOptionsRecent")->isEnabled());
    QVERIFY(h.w().bindings() == vorlix::Bindings::defaults());
    h.w().Form_Unload();
    QVERIFY(!store.exists());
  }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
