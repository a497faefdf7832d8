// The command line: vorlix [options] [folder]. Started without any, Vorlix starts with its
// defaults: the ROM files from the current folder, frames unpaced, the picture 1:1, frame skip 3.
#pragma once

#include <QStringList>
#include <filesystem>
#include <string>

#include "Version.h"

namespace vorlix {

// What the window starts with.
struct StartOptions {
  std::filesystem::path romFolder = ".";  // the folder holding the six ROM files
  bool realTime = false;
  int zoom = 1;  // 1 to 4
  bool fullScreen = false;
  int frameSkip = 3;  // 1 to 3
};

struct CommandLine {
  enum class Outcome { Start, Help, Version, Error };
  Outcome outcome = Outcome::Start;
  StartOptions options;  // for Start
  // Help and Version: what to print on standard output. Error: the reason, then the usage, for
  // standard error.
  std::string text;
  // Error only: some options were unknown here, so they may be the window system's own, which
  // are known only once the application object has taken them out of the arguments.
  bool unknownOptions = false;
  int exitStatus() const { return outcome == Outcome::Error ? 2 : 0; }
};

// arguments[0] is the program as it was started (CommandLine.cpp).
CommandLine parseCommandLine(const QStringList& arguments);

}  // namespace vorlix
