// Vorlix: the window is the program. vorlix [options] [folder]: the board's ROM files come from the
// folder given, else from the working directory (--help lists the options).
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CommandLine.h"
#include "EndSignals.h"
#include "UserFolders.h"
#include "WindowSystem.h"
#include "frmVorlix.h"

namespace {

// Where this program really is, for the help's ROM sets: the link the kernel keeps, else the name
// it was started by.
std::filesystem::path programFile(const char* startedAs) {
  std::error_code fault;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", fault);
  if (fault || file.empty()) file = std::filesystem::absolute(startedAs, fault);
  return file;
}

// Help and version go to standard output, a usage fault to standard error. Text that cannot be
// written (a full disk, a closed pipe) is a failure, said on standard error.
int finish(const vorlix::CommandLine& line) {
  if (line.outcome == vorlix::CommandLine::Outcome::Error) {
    std::fputs(line.text.c_str(), stderr);
    return line.exitStatus();
  }
  std::fputs(line.text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int fault = errno;
    std::fprintf(stderr, "vorlix: the %s could not be written: %s.\n",
                 line.outcome == vorlix::CommandLine::Outcome::Help ? "help" : "version",
                 std::strerror(fault));
    return EXIT_FAILURE;
  }
  return line.exitStatus();
}

// While the application object opens the display, what the window system says is held back: if
// no display can be opened, Qt ends the program with a fatal message, which becomes ours instead;
// if one can, the held messages are passed on as they came.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage>& heldMessages() {
  static std::vector<HeldMessage> held;  // a message handler has no object to keep them in
  return held;
}

void passOnHeldMessages() {
  for (const HeldMessage& message : heldMessages()) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
  heldMessages().clear();
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (vorlix::isRuntimeFolderNote(text)) return;
  if (type != QtFatalMsg) {
    heldMessages().push_back({type, context.category ? context.category : "", text});
    return;
  }
  if (!text.contains(QLatin1String("platform plugin"))) {  // some other end: Qt's own words
    qInstallMessageHandler(nullptr);
    passOnHeldMessages();
    qt_message_output(type, context, text);
    return;
  }
  std::fputs(
      "vorlix: no display could be opened. Vorlix needs an X11 display: start it on a desktop (a\n"
      "Wayland desktop provides one through XWayland), or with DISPLAY set. To run a ROM set\n"
      "without a display, use vorlix-runner (vorlix-runner [--frames N] [--png FILE] FOLDER).\n",
      stderr);
  for (const HeldMessage& message : heldMessages()) {
    std::fprintf(stderr, "  %s%s%s\n", message.category.c_str(),
                 message.category.empty() ? "" : ": ", qPrintable(message.text.trimmed()));
  }
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);  // Qt would abort once this returns
}

}  // namespace

int main(int argc, char* argv[]) {
  // Read before the application starts, so that --help and a usage fault need no display.
  const vorlix::CommandLine line = vorlix::parseCommandLine(
      std::vector<std::string>(argv, argv + argc), programFile(argc > 0 ? argv[0] : "vorlix"));
  if (line.outcome != vorlix::CommandLine::Outcome::Start) return finish(line);

  vorlix::prepareWindowSystem();
  const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  passOnHeldMessages();
  QGuiApplication::setDesktopFileName(QStringLiteral(VORLIX_APP_ID));  // its entry and icon

  QString settingsFile;
  if (!line.options.noSettings) {
    settingsFile = vorlix::Settings::userFile();
    if (settingsFile.isEmpty()) {
      std::fprintf(stderr, "vorlix: the settings are neither read nor saved: %s.\n",
                   vorlix::userConfigFolder().why.c_str());
    }
  }
  vorlix::frmVorlix window(
      {}, line.options,
      settingsFile.isEmpty() ? vorlix::Settings() : vorlix::Settings(settingsFile));
  const vorlix::EndSignals endSignals([&window] { window.Form_Unload(); });
  window.Form_Load();
  return QApplication::exec();  // after Escape the window stays open until Reset, Exit or close
}
