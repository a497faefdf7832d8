#include "CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace vorlix {

namespace {

// A whole number from first to last, or nothing.
std::optional<int> numberIn(const QString& text, int first, int last) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < first || value > last) return std::nullopt;
  return value;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Vorlix runs the Zarnoket arcade board from its six ROM files (zarnoket.101 to .104,\n"
      ".106 and .107) in the folder given, else in the current folder. In the window: F10\n"
      "real time, P or Pause pauses, F11 full screen, F12 saves a screenshot."));
  // Our own help and version options: the parser's would also offer a help that exits by itself.
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  const QCommandLineOption realTime(
      QStringLiteral("real-time"),
      QStringLiteral("Start with real-time speed: 60 frames a second."));
  const QCommandLineOption zoom(QStringLiteral("zoom"),
                                QStringLiteral("Show the picture <n> times as large, 1 to 4."),
                                QStringLiteral("n"));
  const QCommandLineOption fullScreen(QStringLiteral("full-screen"),
                                      QStringLiteral("Start in full screen."));
  const QCommandLineOption frameSkip(
      QStringLiteral("frame-skip"),
      QStringLiteral("Draw every <n>th frame: 1, 2 or 3 (3 by default)."), QStringLiteral("n"));
  parser.addOptions({help, version, realTime, zoom, fullScreen, frameSkip});
  parser.addPositionalArgument(QStringLiteral("folder"),
                               QStringLiteral("The folder holding the ROM files."),
                               QStringLiteral("[folder]"));

  const QString program =
      arguments.isEmpty() ? QStringLiteral("vorlix") : QFileInfo(arguments.first()).fileName();
  // The parser names the program after the running application, if there is one yet.
  QString usage = parser.helpText();
  usage.replace(0, usage.indexOf(QLatin1Char('\n')),
                QStringLiteral("Usage: %1 [options] [folder]").arg(program));

  CommandLine line;
  auto fail = [&](const QString& reason) {
    line.outcome = CommandLine::Outcome::Error;
    line.text =
        (program + QStringLiteral(": ") + reason + QLatin1Char('\n') + QLatin1Char('\n') + usage)
            .toStdString();
    return line;
  };
  if (!parser.parse(arguments)) {
    line.unknownOptions = !parser.unknownOptionNames().isEmpty();
    return fail(parser.errorText());
  }
  if (parser.isSet(help)) {
    line.outcome = CommandLine::Outcome::Help;
    line.text = usage.toStdString();
    return line;
  }
  if (parser.isSet(version)) {
    line.outcome = CommandLine::Outcome::Version;
    line.text = std::string("Vorlix ") + kVersion + "\n";
    return line;
  }
  StartOptions& options = line.options;
  options.realTime = parser.isSet(realTime);
  options.fullScreen = parser.isSet(fullScreen);
  if (parser.isSet(zoom)) {
    const std::optional<int> value = numberIn(parser.value(zoom), 1, 4);
    if (!value)
      return fail(
          QStringLiteral("the zoom must be 1, 2, 3 or 4, not '%1'.").arg(parser.value(zoom)));
    options.zoom = *value;
  }
  if (parser.isSet(frameSkip)) {
    const std::optional<int> value = numberIn(parser.value(frameSkip), 1, 3);
    if (!value) {
      return fail(QStringLiteral("the frame skip must be 1, 2 or 3, not '%1'.")
                      .arg(parser.value(frameSkip)));
    }
    options.frameSkip = *value;
  }
  const QStringList folders = parser.positionalArguments();
  if (folders.size() > 1) {
    return fail(QStringLiteral("one ROM folder at most, not %1: %2.")
                    .arg(folders.size())
                    .arg(folders.join(QStringLiteral(", "))));
  }
  if (!folders.isEmpty()) {
    if (folders.first().isEmpty()) return fail(QStringLiteral("the ROM folder is an empty name."));
    options.romFolder = std::filesystem::path(QFile::encodeName(folders.first()).toStdString());
  }
  return line;
}

}  // namespace vorlix
