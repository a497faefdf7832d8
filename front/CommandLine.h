// The command line: vorlix [options] [folder]. Started without any, Vorlix starts with its
// defaults: the ROM files from the current folder, frames unpaced, the picture 1:1, frame skip 3.
// It is read as the bytes it was given, before any window system is opened, so that --help and a
// usage fault need no display and a folder's name reaches the file system unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Choices.h"
#include "Version.h"

namespace vorlix {

// What the window starts with.
struct StartOptions {
  std::filesystem::path romFolder = ".";  // the folder holding the six ROM files
  bool folderGiven = false;               // romFolder was named on the command line
  Options choices;
  // The keys of the choices named on the command line: for this run they win over the saved
  // ones, and they are not saved.
  std::vector<std::string_view> givenChoices;
  bool windowGeometryGiven = false;  // -geometry: the saved size and place are not used
  bool noSettings = false;           // --no-settings: nothing is read or saved
  bool debug = false;                // --debug: the debugger open, stopped at the reset vector

  bool given(std::string_view key) const {
    for (std::string_view choice : givenChoices) {
      if (choice == key) return true;
    }
    return false;
  }
};

struct CommandLine {
  enum class Outcome { Start, Help, Version, Error };
  Outcome outcome = Outcome::Start;
  StartOptions options;  // for Start
  // Help and Version: what to print on standard output. Error: the reason, then the usage, for
  // standard error.
  std::string text;
  int exitStatus() const { return outcome == Outcome::Error ? 2 : 0; }
};

// --- Reading it (CommandLine.cpp) --------------------------------------------------------------
// arguments[0] is the program as it was started; programFile, where it really is, says where the
// help looks for the ROM sets that come with it. The window system's own options (-platform NAME,
// -geometry WxH, ...) are let through for the application object, which takes them out itself.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::filesystem::path& programFile = {});

// --- What it prints (CommandLine.cpp) ----------------------------------------------------------
// The usage line and the options, which follow every fault.
std::string usageText();
// All of --help: the usage, what Vorlix needs, the options, the keys and the ROM sets.
std::string helpText(const std::filesystem::path& programFile);
// The folder of the ROM sets that come with the program at programFile: share/vorlix/roms beside
// an installed bin/, or roms/ of a build tree; empty when neither is there.
std::filesystem::path romSetsFolder(const std::filesystem::path& programFile);

}  // namespace vorlix
