// The command line: a table of arguments and what they give, then the program itself started with
// some of them, with and without a display, for what reaches standard output and standard error
// and the exit status.
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "CommandLine.h"
#include "TempFolder.h"
#include "vorlix.h"

using vorlix::CommandLine;
using Outcome = vorlix::CommandLine::Outcome;

namespace {

const QString kUsage = QStringLiteral("Usage: vorlix [options] [folder]\n");

QString outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Start:
      return QStringLiteral("start");
    case Outcome::Help:
      return QStringLiteral("help");
    case Outcome::Version:
      return QStringLiteral("version");
    case Outcome::Error:
      return QStringLiteral("error");
  }
  return {};
}

// The options a line starts with, in one string: "folder|real time|zoom|full screen|frame skip",
// then the choices named (" given:zoom,real-time") and the flags that are set.
QString optionsOf(const vorlix::StartOptions& o) {
  QString text = QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(QString::fromStdString(o.romFolder.string()))
                     .arg(o.choices.realTime)
                     .arg(o.choices.zoom)
                     .arg(o.choices.fullScreen)
                     .arg(o.choices.frameSkip);
  QStringList given;
  for (std::string_view key : o.givenChoices) given << QString::fromLatin1(key.data(), key.size());
  if (!given.isEmpty()) text += QStringLiteral(" given:") + given.join(QLatin1Char(','));
  if (o.folderGiven) text += QStringLiteral(" folder");
  if (o.noSettings) text += QStringLiteral(" no-settings");
  if (o.debug) text += QStringLiteral(" debug");
  if (o.windowGeometryGiven) text += QStringLiteral(" geometry");
  return text;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // Every program started here keeps its settings under the build's tmp/, never in the user's
  // configuration folder.
  void initTestCase() {
    QVERIFY(qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configFolder.path.string())));
  }

  void arguments_data() {
    QTest::addColumn<QStringList>("arguments");  // after the program's name
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("options");  // for start: see optionsOf
    QTest::addColumn<QString>("text");     // for the others: what the text holds

    const QString defaults = QStringLiteral(".|0|1|0|3");
    QTest::newRow("nothing") << QStringList{} << "start" << defaults << "";
    QTest::newRow("folder") << QStringList{"roms/demo"} << "start"
                            << "roms/demo|0|1|0|3 folder"
                            << "";
    QTest::newRow("real time") << QStringList{"--real-time"} << "start"
                               << ".|1|1|0|3 given:real-time"
                               << "";
    QTest::newRow("zoom 3") << QStringList{"--zoom", "3"} << "start"
                            << ".|0|3|0|3 given:zoom"
                            << "";
    QTest::newRow("zoom=4") << QStringList{"--zoom=4"} << "start"
                            << ".|0|4|0|3 given:zoom"
                            << "";
    // Named at its default, a choice still wins over a saved one.
    QTest::newRow("zoom 1") << QStringList{"--zoom", "1"} << "start"
                            << ".|0|1|0|3 given:zoom"
                            << "";
    QTest::newRow("full screen") << QStringList{"--full-screen"} << "start"
                                 << ".|0|1|1|3 given:full-screen"
                                 << "";
    QTest::newRow("frame skip 1") << QStringList{"--frame-skip", "1"} << "start"
                                  << ".|0|1|0|1 given:frame-skip"
                                  << "";
    QTest::newRow("all, folder first")
        << QStringList{"set", "--zoom", "2", "--real-time", "--full-screen", "--frame-skip=2"}
        << "start"
        << "set|1|2|1|2 given:real-time,full-screen,zoom,frame-skip folder"
        << "";
    QTest::newRow("a folder named like an option") << QStringList{"--", "--zoom"} << "start"
                                                   << "--zoom|0|1|0|3 folder"
                                                   << "";
    QTest::newRow("a folder named -") << QStringList{"-"} << "start"
                                      << "-|0|1|0|3 folder"
                                      << "";
    // The window system's own options, with their values, are left to the application object.
    QTest::newRow("-platform NAME") << QStringList{"-platform", "offscreen", "set"} << "start"
                                    << "set|0|1|0|3 folder"
                                    << "";
    QTest::newRow("--geometry, -style=, -reverse")
        << QStringList{"--geometry", "100x100", "-style=Fusion", "-reverse", "--zoom", "2"}
        << "start"
        << ".|0|2|0|3 given:zoom geometry"
        << "";
    QTest::newRow("--no-settings") << QStringList{"--no-settings", "-qwindowgeometry", "9x9"}
                                   << "start" << defaults + " no-settings geometry"
                                   << "";
    QTest::newRow("--debug") << QStringList{"--debug", "roms"} << "start"
                             << "roms|0|1|0|3 folder debug"
                             << "";

    QTest::newRow("--help") << QStringList{"--help"} << "help"
                            << "" << kUsage;
    QTest::newRow("-h, among others") << QStringList{"--zoom", "9", "-h"} << "help"
                                      << ""
                                      << "--real-time";
    QTest::newRow("--version") << QStringList{"--version"} << "version"
                               << ""
                               << "Vorlix 0.0.2\n";
    QTest::newRow("-v") << QStringList{"-v"} << "version"
                        << ""
                        << "Vorlix 0.0.2\n";

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "error"
                                    << ""
                                    << "vorlix: unknown option '--bogus'.";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "error"
                                          << ""
                                          << "vorlix: unknown option '-x'.";
    QTest::newRow("ours with one dash") << QStringList{"-zoom", "2"} << "error"
                                        << ""
                                        << "vorlix: unknown option '-zoom'.";
    QTest::newRow("zoom without value") << QStringList{"--zoom"} << "error"
                                        << ""
                                        << "vorlix: '--zoom' needs a value: 1, 2, 3 or 4.";
    QTest::newRow("-platform without value") << QStringList{"-platform"} << "error"
                                             << ""
                                             << "vorlix: '-platform' needs a value.";
    QTest::newRow("zoom 5") << QStringList{"--zoom", "5"} << "error"
                            << ""
                            << "vorlix: the zoom must be 1, 2, 3 or 4, not '5'.";
    QTest::newRow("zoom 0") << QStringList{"--zoom", "0"} << "error"
                            << ""
                            << "not '0'";
    QTest::newRow("zoom x") << QStringList{"--zoom", "x"} << "error"
                            << ""
                            << "not 'x'";
    QTest::newRow("zoom 2.5") << QStringList{"--zoom=2.5"} << "error"
                              << ""
                              << "not '2.5'";
    QTest::newRow("zoom +2") << QStringList{"--zoom=+2"} << "error"
                             << ""
                             << "not '+2'";
    QTest::newRow("frame skip 4") << QStringList{"--frame-skip", "4"} << "error"
                                  << ""
                                  << "vorlix: the frame skip must be 1, 2 or 3, not '4'.";
    QTest::newRow("a value for --debug") << QStringList{"--debug=yes"} << "error"
                                         << ""
                                         << "'--debug' takes no value, not 'yes'.";
    QTest::newRow("a value for --no-settings") << QStringList{"--no-settings=1"} << "error"
                                               << ""
                                               << "'--no-settings' takes no value, not '1'.";
    QTest::newRow("a value for a switch") << QStringList{"--real-time=yes"} << "error"
                                          << ""
                                          << "vorlix: '--real-time' takes no value, not 'yes'.";
    QTest::newRow("two folders") << QStringList{"a", "b"} << "error"
                                 << ""
                                 << "vorlix: one ROM folder at most, not 2: 'a', 'b'.";
    QTest::newRow("an empty folder name") << QStringList{""} << "error"
                                          << ""
                                          << "vorlix: the ROM folder is an empty name.";
  }
  void arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    QFETCH(QString, options);
    QFETCH(QString, text);
    std::vector<std::string> given{"/usr/bin/vorlix"};
    for (const QString& argument : arguments) given.push_back(argument.toStdString());
    const CommandLine line = vorlix::parseCommandLine(given);
    QCOMPARE(outcomeName(line.outcome), outcome);
    const QString printed = QString::fromStdString(line.text);
    if (line.outcome == Outcome::Start) {
      QCOMPARE(optionsOf(line.options), options);
      QVERIFY(printed.isEmpty());
    } else {
      QVERIFY2(printed.contains(text), qPrintable(printed));
    }
    QCOMPARE(line.exitStatus(), outcome == "error" ? 2 : 0);
    // The usage follows every fault, one line of reason before it; the help starts with it.
    if (line.outcome == Outcome::Error) {
      QVERIFY2(printed.section(QLatin1Char('\n'), 1) ==
                   QStringLiteral("\n") + QString::fromStdString(vorlix::usageText()),
               qPrintable(printed));
    }
    if (line.outcome == Outcome::Help) {
      QVERIFY(printed.startsWith(kUsage));
      for (const char* entry : {"--help",
                                "--version",
                                "--real-time",
                                "--zoom N",
                                "--full-screen",
                                "--frame-skip N",
                                "--no-settings",
                                "--debug",
                                "1, 2, 3",
                                "arrows",
                                "Ctrl",
                                "Escape (held)",
                                "F10",
                                "P, Pause",
                                "F11",
                                "F12",
                                "F5, F8",
                                "Backspace (held)",
                                "Tab (held)",
                                "demo",
                                "selftest",
                                "share/vorlix/roms",
                                "an X11\ndisplay",
                                "vorlix-runner"}) {
        QVERIFY2(printed.contains(QLatin1String(entry)), entry);
      }
    }
  }

  // A folder's name is its bytes: one that is not UTF-8 reaches the file system as it was given.
  void folderNameIsItsBytes() {
    const std::string name = "roms-\xff\xfe-latin1-\xe9";
    const CommandLine line = vorlix::parseCommandLine({"vorlix", name});
    QCOMPARE(line.outcome, Outcome::Start);
    QCOMPARE(line.options.romFolder.native(), name);
  }

  // The help names the folder of the ROM sets that come with the program: share/vorlix/roms beside
  // an installed bin/, roms/ in a build tree, and says so when there is neither.
  void helpFindsTheRomSets() {
    const vorlix::test::TempFolder tree("rom-sets");
    const std::filesystem::path installed = tree.path / "usr" / "share" / "vorlix" / "roms";
    const std::filesystem::path built = tree.path / "build" / "roms";
    std::filesystem::create_directories(installed / "demo");
    std::filesystem::create_directories(built / "demo");
    std::filesystem::create_directories(tree.path / "bare" / "bin");
    const struct {
      std::filesystem::path program;
      std::filesystem::path sets;
    } cases[] = {{tree.path / "usr" / "bin" / "vorlix", installed},
                 {tree.path / "build" / "front" / "vorlix", built},
                 {tree.path / "bare" / "bin" / "vorlix", {}}};
    for (const auto& c : cases) {
      QCOMPARE(vorlix::romSetsFolder(c.program), c.sets);
      const QString help = QString::fromStdString(vorlix::helpText(c.program));
      const QString expected = c.sets.empty()
                                   ? QStringLiteral("This vorlix finds none beside it.\n")
                                   : QStringLiteral("This vorlix has them in %1.\n")
                                         .arg(QString::fromStdString(c.sets.string()));
      QVERIFY2(help.endsWith(expected), qPrintable(help));
    }
  }

  // The manual page lists the options, the keys and the ROM sets of the help, in the same order
  // and words.
  void manualInStepWithHelp() {
    QStringList fromHelp;
    const QString help = QString::fromStdString(vorlix::helpText({}));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
      if (!line.startsWith(QLatin1String("  "))) continue;
      const qsizetype gap = line.indexOf(QLatin1String("  "), 2);
      QVERIFY2(gap > 0, qPrintable(line));
      fromHelp << line.mid(2, gap - 2) + QLatin1String(" | ") + line.mid(gap).trimmed();
    }
    QFile manual(QStringLiteral(VORLIX_MANUAL));
    QVERIFY(manual.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(manual.readAll()).split(QLatin1Char('\n'));
    // Roff's font changes, escaped hyphens and backslashes, as a reader sees them.
    auto plain = [](QString text) {
      static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
      return text.remove(font)
          .replace(QLatin1String("\\-"), QLatin1String("-"))
          .replace(QLatin1String("\\e"), QLatin1String("\\"));
    };
    QStringList fromManual;
    for (qsizetype i = 0; i + 2 < lines.size() && lines[i] != QLatin1String(".SH EXAMPLES"); ++i) {
      if (lines[i] == QLatin1String(".TP")) {
        fromManual << plain(lines[i + 1]) + QLatin1String(" | ") + plain(lines[i + 2]);
      }
    }
    QVERIFY(fromHelp.size() >= 14);
    QCOMPARE(fromManual, fromHelp);
  }

  // The program itself: what it prints where, and its exit status. Standard output and error are
  // read apart. With no display (none named, and the platform X), the command line is still read:
  // help, version and usage faults answer as anywhere, and only a start says that a display is
  // needed.
  void program_data() {
    QTest::addColumn<QStringList>("arguments");
    // QT_QPA_PLATFORM; empty: no display at all, the platform X; "default": no display, Qt's own
    // choice of platform.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // what standard output starts with
    QTest::addColumn<QString>("err");  // what standard error holds
    QTest::newRow("--help, no display") << QStringList{"--help"} << "" << 0 << kUsage << "";
    QTest::newRow("--version, no display")
        << QStringList{"--version"} << "" << 0 << "Vorlix 0.0.2\n"
        << "";
    QTest::newRow("bad zoom, no display") << QStringList{"--zoom", "7"} << "" << 2 << ""
                                          << "vorlix: the zoom must be 1, 2, 3 or 4, not '7'.";
    QTest::newRow("unknown option, no display") << QStringList{"--bogus"} << "" << 2 << ""
                                                << "vorlix: unknown option '--bogus'.";
    QTest::newRow("unknown option, offscreen") << QStringList{"--bogus"} << "offscreen" << 2 << ""
                                               << "vorlix: unknown option '--bogus'.";
    QTest::newRow("the window system's own option, then --help")
        << QStringList{"-platform", "offscreen", "--help"} << "" << 0 << kUsage << "";
    QTest::newRow("a start, no display")
        << QStringList{"--real-time"} << "" << 1 << ""
        << "vorlix: no display could be opened. Vorlix needs an X11 display";
    QTest::newRow("a start, no display, the default platform")
        << QStringList{} << "default" << 1 << ""
        << "vorlix: no display could be opened. Vorlix needs an X11 display";
  }
  void program() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess vorlix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (platform.isEmpty()) {
      withoutDisplay(environment);
    } else if (platform == QLatin1String("default")) {
      withoutDisplay(environment);
      environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    vorlix.setProcessEnvironment(environment);
    vorlix.start(QStringLiteral(VORLIX_PROGRAM), arguments);
    QVERIFY(vorlix.waitForFinished(30000));
    QCOMPARE(vorlix.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vorlix.exitCode(), status);
    const QString printed = QString::fromLocal8Bit(vorlix.readAllStandardOutput());
    const QString complaint = QString::fromLocal8Bit(vorlix.readAllStandardError());
    if (out.isEmpty()) {
      QVERIFY2(printed.isEmpty(), qPrintable(printed));
    } else {
      QVERIFY2(printed.startsWith(out), qPrintable(printed));
    }
    if (err.isEmpty()) {
      QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
    } else {
      QVERIFY2(complaint.startsWith(err), qPrintable(complaint));
    }
    if (status == 2) QVERIFY2(complaint.contains(kUsage), qPrintable(complaint));
    if (status == 1) {
      QVERIFY2(complaint.contains(QLatin1String("vorlix-runner")), qPrintable(complaint));
      QVERIFY2(!complaint.contains(QLatin1String("Reinstalling")), qPrintable(complaint));
    }
  }

  // Help and version that cannot be written are a failure, said on standard error.
  void outputFault() {
    for (const char* option : {"--help", "--version"}) {
      QProcess vorlix;
      vorlix.setStandardOutputFile(QStringLiteral("/dev/full"));
      vorlix.start(QStringLiteral(VORLIX_PROGRAM), {QLatin1String(option)});
      QVERIFY(vorlix.waitForFinished(30000));
      QCOMPARE(vorlix.exitCode(), 1);
      const QString complaint = QString::fromLocal8Bit(vorlix.readAllStandardError());
      QVERIFY2(complaint.startsWith(QLatin1String("vorlix: the ")) &&
                   complaint.contains(QLatin1String(" could not be written: ")),
               qPrintable(complaint));
    }
  }

  // The offscreen platform needs no display, chosen in the environment or on the command line:
  // the program starts, and a start-up fault is printed before the message box opens. The box
  // would wait for a click, so the program is stopped once the text is there (the status after
  // the box is WindowTest's).
  void startupFaultOnStandardError_data() {
    QTest::addColumn<bool>("asArgument");
    QTest::newRow("QT_QPA_PLATFORM=offscreen") << false;
    QTest::newRow("-platform offscreen") << true;
  }
  void startupFaultOnStandardError() {
    QFETCH(bool, asArgument);
    const vorlix::test::TempFolder empty("no-roms");
    QProcess vorlix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    withoutDisplay(environment);
    QStringList arguments{QString::fromStdString(empty.path.string())};
    if (asArgument) {
      arguments << QStringLiteral("-platform") << QStringLiteral("offscreen");
    } else {
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    vorlix.setProcessEnvironment(environment);
    vorlix.start(QStringLiteral(VORLIX_PROGRAM), arguments);
    const QString folder = QString::fromStdString(std::filesystem::canonical(empty.path).string());
    QString complaint;
    const QString last = QStringLiteral("zarnoket.107: not found\n");
    for (int i = 0; i < 300 && !complaint.contains(last); ++i) {
      vorlix.waitForReadyRead(100);
      complaint += QString::fromLocal8Bit(vorlix.readAllStandardError());
    }
    QVERIFY2(vorlix.state() == QProcess::Running, "the message box should still be open");
    vorlix.kill();
    vorlix.waitForFinished(10000);
    QString expected = QStringLiteral("The ROM files could not be loaded from %1:").arg(folder);
    for (const vorlix::RomFile& rom : vorlix::kRomFiles) {
      expected += QStringLiteral("\n%1: not found").arg(QLatin1String(rom.name));
    }
    QVERIFY2(complaint.contains(expected + QLatin1Char('\n')), qPrintable(complaint));
  }

  // The program keeps its settings in vorlix/vorlix.ini of the user's configuration folder and
  // reads them at start-up (a bad entry there is said on standard error); with --no-settings it
  // reads nothing. A FIFO in the file's place is refused before anything opens it, which would
  // wait for a writer for ever.
  void userSettingsFile_data() {
    QTest::addColumn<bool>("noSettings");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("read") << false << false;
    QTest::newRow("--no-settings") << true << false;
    QTest::newRow("a FIFO") << false << true;
  }
  void userSettingsFile() {
    QFETCH(bool, noSettings);
    QFETCH(bool, fifo);
    const vorlix::test::TempFolder home("home");
    const std::filesystem::path config = home.path / "config";
    std::filesystem::create_directories(config / "vorlix");
    const QString file = QString::fromStdString((config / "vorlix" / "vorlix.ini").string());
    if (fifo) {
      QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else {
      QFile settings(file);
      QVERIFY(settings.open(QIODevice::WriteOnly));
      settings.write("[options]\nzoom=9\n");
    }
    QProcess vorlix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.string()));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // as outside a desktop session
    vorlix.setProcessEnvironment(environment);
    QStringList arguments{QString::fromStdString((home.path / "no-roms-here").string())};
    if (noSettings) arguments.prepend(QStringLiteral("--no-settings"));
    vorlix.start(QStringLiteral(VORLIX_PROGRAM), arguments);
    QString said;
    for (int i = 0; i < 300 && !said.contains(QLatin1String("no such folder")); ++i) {
      vorlix.waitForReadyRead(100);
      said += QString::fromLocal8Bit(vorlix.readAllStandardError());
    }
    vorlix.kill();
    vorlix.waitForFinished(10000);
    QVERIFY2(said.contains(QLatin1String("no such folder")), qPrintable(said));  // it started
    const QString warning =
        file + QStringLiteral(": options/zoom: the zoom must be 1, 2, 3 or 4, not '9'");
    if (fifo) {
      QVERIFY2(said.contains(file + QStringLiteral(" could not be read (not a regular file)")),
               qPrintable(said));
    } else {
      QVERIFY2(said.contains(warning) != noSettings, qPrintable(said));
    }
    QVERIFY2(!said.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(said));  // no noise
  }

 private:
  vorlix::test::TempFolder configFolder{"config"};

  // No display named, and the platform X, which needs one.
  static void withoutDisplay(QProcessEnvironment& environment) {
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
