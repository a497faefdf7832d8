// Vorlix: the window is the program. vorlix [options] [folder]: the board's ROM files come from the
// folder given, else from the working directory (--help lists the options).
#include <QApplication>
#include <cstdio>

#include "CommandLine.h"
#include "WindowSystem.h"
#include "frmVorlix.h"

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// Help and version go to standard output, a usage fault to standard error.
int finish(const vorlix::CommandLine& line) {
  std::fputs(line.text.c_str(), line.exitStatus() == 0 ? stdout : stderr);
  return line.exitStatus();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Read before the application starts, so that --help needs no display; an option unknown here
  // may be one of the window system's, read again once the application has taken those out.
  vorlix::CommandLine line = vorlix::parseCommandLine(argumentsOf(argc, argv));
  if (line.outcome != vorlix::CommandLine::Outcome::Start && !line.unknownOptions) {
    return finish(line);
  }
  vorlix::chooseImageTransfer();
  vorlix::avoidStartingASessionBus();
  QApplication app(argc, argv);
  if (line.unknownOptions) {
    line = vorlix::parseCommandLine(QCoreApplication::arguments());
    if (line.outcome != vorlix::CommandLine::Outcome::Start) return finish(line);
  }
  vorlix::frmVorlix window({}, line.options);
  window.Form_Load();
  return QApplication::exec();  // after Escape the window stays open until Reset, Exit or close
}
