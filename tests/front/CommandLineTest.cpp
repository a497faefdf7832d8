// The command line: a table of arguments and what they give, then the program itself started with
// some of them, for what reaches standard output and standard error and the exit status.
#include <QProcess>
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

// The options a line starts with, in one string: "folder|real time|zoom|full screen|frame skip".
QString optionsOf(const vorlix::StartOptions& o) {
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(QString::fromStdString(o.romFolder.string()))
      .arg(o.realTime)
      .arg(o.zoom)
      .arg(o.fullScreen)
      .arg(o.frameSkip);
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void arguments_data() {
    QTest::addColumn<QStringList>("arguments");  // after the program's name
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("options");  // for start: see optionsOf
    QTest::addColumn<QString>("text");     // for the others: what the text holds

    const QString defaults = QStringLiteral(".|0|1|0|3");
    QTest::newRow("nothing") << QStringList{} << "start" << defaults << "";
    QTest::newRow("folder") << QStringList{"roms/demo"} << "start"
                            << "roms/demo|0|1|0|3"
                            << "";
    QTest::newRow("real time") << QStringList{"--real-time"} << "start"
                               << ".|1|1|0|3"
                               << "";
    QTest::newRow("zoom 3") << QStringList{"--zoom", "3"} << "start"
                            << ".|0|3|0|3"
                            << "";
    QTest::newRow("zoom=4") << QStringList{"--zoom=4"} << "start"
                            << ".|0|4|0|3"
                            << "";
    QTest::newRow("zoom 1") << QStringList{"--zoom", "1"} << "start" << defaults << "";
    QTest::newRow("full screen") << QStringList{"--full-screen"} << "start"
                                 << ".|0|1|1|3"
                                 << "";
    QTest::newRow("frame skip 1") << QStringList{"--frame-skip", "1"} << "start"
                                  << ".|0|1|0|1"
                                  << "";
    QTest::newRow("all, folder first")
        << QStringList{"set", "--zoom", "2", "--real-time", "--full-screen", "--frame-skip=2"}
        << "start"
        << "set|1|2|1|2"
        << "";
    QTest::newRow("a folder named like an option") << QStringList{"--", "--zoom"} << "start"
                                                   << "--zoom|0|1|0|3"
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
                                    << "vorlix: Unknown option 'bogus'.";
    QTest::newRow("zoom without value") << QStringList{"--zoom"} << "error"
                                        << ""
                                        << "vorlix: Missing value after '--zoom'.";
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
    QTest::newRow("frame skip 4") << QStringList{"--frame-skip", "4"} << "error"
                                  << ""
                                  << "vorlix: the frame skip must be 1, 2 or 3, not '4'.";
    QTest::newRow("a value for a switch") << QStringList{"--real-time=yes"} << "error"
                                          << ""
                                          << "vorlix: Unexpected value after '--real-time'.";
    QTest::newRow("two folders") << QStringList{"a", "b"} << "error"
                                 << ""
                                 << "vorlix: one ROM folder at most, not 2: a, b.";
    QTest::newRow("an empty folder name") << QStringList{""} << "error"
                                          << ""
                                          << "vorlix: the ROM folder is an empty name.";
  }
  void arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    QFETCH(QString, options);
    QFETCH(QString, text);
    const CommandLine line =
        vorlix::parseCommandLine(QStringList{QStringLiteral("/usr/bin/vorlix")} + arguments);
    QCOMPARE(outcomeName(line.outcome), outcome);
    const QString printed = QString::fromStdString(line.text);
    if (line.outcome == Outcome::Start) {
      QCOMPARE(optionsOf(line.options), options);
      QVERIFY(printed.isEmpty());
    } else {
      QVERIFY2(printed.contains(text), qPrintable(printed));
    }
    QCOMPARE(line.exitStatus(), outcome == "error" ? 2 : 0);
    // The usage follows every fault and is all of the help.
    if (line.outcome == Outcome::Error) {
      QVERIFY2(printed.contains(QStringLiteral("\n\n") + kUsage), qPrintable(printed));
    }
    if (line.outcome == Outcome::Help) {
      QVERIFY(printed.startsWith(kUsage));
      for (const char* option : {"--help", "--version", "--real-time", "--zoom <n>",
                                 "--full-screen", "--frame-skip <n>"}) {
        QVERIFY2(printed.contains(QLatin1String(option)), option);
      }
    }
  }

  // The program itself: what it prints where, and its exit status. Standard output and error are
  // read apart. A start-up fault is printed before the message box opens; the box would wait for
  // a click, so the program is stopped once the text is there (the status after the box is
  // WindowTest's).
  void program_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: no display at all
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // what standard output starts with
    QTest::addColumn<QString>("err");  // what standard error holds
    QTest::newRow("--help, no display") << QStringList{"--help"} << "" << 0 << kUsage << "";
    QTest::newRow("--version, no display")
        << QStringList{"--version"} << "" << 0 << "Vorlix 0.0.2\n"
        << "";
    QTest::newRow("bad zoom, no display") << QStringList{"--zoom", "7"} << "" << 2 << ""
                                          << "vorlix: the zoom must be 1, 2, 3 or 4, not '7'.";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "offscreen" << 2 << ""
                                    << "vorlix: Unknown option 'bogus'.";
    QTest::newRow("the window system's own option, then --help")
        << QStringList{"-platform", "offscreen", "--help"} << "offscreen" << 0 << kUsage << "";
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
      environment.remove(QStringLiteral("DISPLAY"));
      environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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
      QVERIFY2(!complaint.contains(QLatin1String("vorlix")), qPrintable(complaint));
    } else {
      QVERIFY2(complaint.contains(err), qPrintable(complaint));
      QVERIFY2(complaint.contains(kUsage), qPrintable(complaint));
    }
  }

  void startupFaultOnStandardError() {
    const vorlix::test::TempFolder empty("no-roms");
    QProcess vorlix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    vorlix.setProcessEnvironment(environment);
    vorlix.start(QStringLiteral(VORLIX_PROGRAM), {QString::fromStdString(empty.path.string())});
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
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
