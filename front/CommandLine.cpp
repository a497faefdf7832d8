/*
 * Turns the argument list into start options or into a text to print, and builds that text.
 * Parsing goes in two stages: one pass over the arguments sets switches and collects values and
 * folder names as text, then help, version, the numbers and the folder are settled in that order.
 * A fault in either stage returns at once with the reason and the usage. The parser and the option
 * list take their keys and ranges from the same shared choices, so what is printed and what is
 * accepted stay in step.
 */
#include "CommandLine.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

namespace vorlix {

namespace {

using namespace std::string_literals;

// The window system's own options, which the application object takes out of the arguments: the
// generic ones, those of X (xcb) and those of the widgets. Each may be written with one dash or
// two; those taking a value take the next argument.
struct WindowSystemOption {
  std::string_view name;  // without dashes
  bool takesValue;
};
// clang-format off
constexpr WindowSystemOption kWindowSystemOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true}, {"qwindowtitle", true}, {"title", true},
    {"qwindowicon", true}, {"icon", true}, {"session", true}, {"display", true}, {"name", true},
    {"visual", true}, {"style", true}, {"stylesheet", true},
    {"reverse", false}, {"widgetcount", false}, {"nograb", false}, {"dograb", false},
    {"sync", false}, {"testability", false},
};
// clang-format on
// These also take their value after '=' in the same argument.
constexpr std::string_view kJoinedValueOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

struct Entry {
  std::string term;
  std::string text;
};

// Two columns: the term, then its description from column 20.
std::string table(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& entry : entries) {
    std::string line = "  " + entry.term;
    line.resize(std::max<std::size_t>(line.size() + 2, 20), ' ');
    out += line + entry.text + "\n";
  }
  return out;
}

std::string defaultOf(const Range& range) {
  return " (" + std::to_string(range.byDefault) + " by default)";
}

std::string optionsSection() {
  return "Options:\n" +
         table({{"--" + std::string(kRealTime.key), "start in real time: 60 frames a second"},
                {"--" + std::string(kZoom.key) + " N",
                 "show the picture N times as large: " + kZoom.valuesText() + defaultOf(kZoom)},
                {"--" + std::string(kFullScreen.key), "start in full screen"},
                {"--" + std::string(kFrameSkip.key) + " N",
                 "draw every Nth frame: " + kFrameSkip.valuesText() + defaultOf(kFrameSkip)},
                {"--no-settings", "read no saved settings and save none"},
                {"--debug", "open the debugger, stopped at the reset vector"},
                {"-h, --help", "print this help and exit"},
                {"-v, --version", "print the version and exit"}}) +
         "The window system's own options (-platform NAME, -geometry WxH+X+Y, ...) are\n"
         "passed on to it.\n";
}

// Accepts a number only if it fills the whole text: from_chars stops at the first character it
// can't use, so "3x" fails on the end check. Empty text, a leading space or plus sign, and a
// number too large for int fail as well. "-1" passes here and is left to the range's own check.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string inQuotes(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

// The name must match whole, without its dashes, so "platform=xcb" is not found here. The result
// points into the constant table and stays valid; null means the name is not in it.
const WindowSystemOption* windowSystemOption(std::string_view name) {
  for (const WindowSystemOption& option : kWindowSystemOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool joinedWindowSystemOption(std::string_view name) {
  for (std::string_view prefix : kJoinedValueOptions) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string usageText() {
  return "Usage: vorlix [options] [folder]\n\n" + optionsSection();
}

std::filesystem::path romSetsFolder(const std::filesystem::path& programFile) {
  // With an empty path both candidates would become relative and be looked for in the current
  // folder.
  if (programFile.empty()) return {};
  const std::filesystem::path folder = programFile.parent_path();
  // Both candidates start one level above the program's folder: for /usr/local/bin/vorlix they are
  // /usr/local/share/vorlix/roms, then /usr/local/roms. The first that holds a demo folder wins.
  for (const std::filesystem::path& candidate :
       {folder.parent_path() / "share" / "vorlix" / "roms", folder.parent_path() / "roms"}) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing, and
    // the search goes on.
    std::error_code fault;
    if (std::filesystem::is_directory(candidate / "demo", fault)) return candidate;
  }
  return {};
}

std::string helpText(const std::filesystem::path& programFile) {
  const std::filesystem::path sets = romSetsFolder(programFile);
  return "Usage: vorlix [options] [folder]\n\n"
         "Vorlix runs the Zarnoket arcade board from its six ROM files, zarnoket.101 to .104,\n"
         ".106 and .107, in the folder given, else in the current folder. It needs an X11\n"
         "display (on Wayland, through XWayland); vorlix-runner runs a ROM set without one.\n\n" +
         optionsSection() +
         "\nThe cabinet's controls (what they do is up to the ROM set; on the demo):\n" +
         table({{"1, 2, 3", "the buttons (start a game, a fast game, a training game)"},
                {"arrows", "the joystick (move the ship; on the title, the game's speed)"},
                {"Ctrl", "fire"}}) +
         "A gamepad drives them too: the d-pad or the left stick, the south and east buttons to\n"
         "fire, Start for 1 and Back for 2. Options > Controls... binds them to other keys and\n"
         "buttons.\n"
         "\nThe window's keys:\n" +
         table({{"Escape (held)", "stop emulation; File > Reset 6502 starts it again"},
                {"F10", "real time on or off"},
                {"P, Pause", "pause or resume"},
                {"F11", "full screen on or off"},
                {"F12", "save a screenshot in the pictures folder"},
                {"F5, F8", "save, load the state of the current slot (Options > Save state)"},
                {"Backspace (held)", "rewind, once Options > Rewind is on"},
                {"Tab (held)", "fast forward (in real time)"},
                {"\\", "frame advance: pause, then one frame per press"}}) +
         "\nROM sets that come with Vorlix:\n" +
         table({{"demo", "a game, NEBULA PATROL (best with --real-time)"},
                {"selftest", "the board self-test"}}) +
         "Installed, they are in PREFIX/share/vorlix/roms (PREFIX is /usr/local unless chosen\n"
         "otherwise); a build puts them in roms/ of its build folder, build/release/roms.\n" +
         (sets.empty() ? "This vorlix finds none beside it.\n"s
                       : "This vorlix has them in " + sets.string() + ".\n");
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::filesystem::path& programFile) {
  CommandLine line;
  // Marks the shared result as an error and returns a copy of it, so every fault is written as
  // "return fail(...)". Options read before the fault stay in the copy; outcome is what tells
  // callers not to start.
  auto fail = [&](const std::string& reason) {
    line.outcome = CommandLine::Outcome::Error;
    line.text = "vorlix: " + reason + "\n\n" + usageText();
    return line;
  };

  bool help = false;
  bool version = false;
  // Kept as text until the loop is over. A repeated option overwrites the earlier value, so the
  // last one counts and only that one is checked.
  std::optional<std::string> zoom;
  std::optional<std::string> frameSkip;
  std::vector<std::string> folders;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as folder names, as does everything after "--". The
    // size check also has to come before argument[0] is looked at.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      folders.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h") {
      help = true;
      continue;
    }
    if (argument == "-v") {
      version = true;
      continue;
    }
    const bool twoDashes = argument.starts_with("--");
    // Splits the argument at its first '=': "--zoom=2" would give the name "zoom=2", the key
    // "zoom" and the joined value "2". Without '=', substr(0, npos) makes the key the whole name
    // and joined stays empty, which differs from the empty value after a trailing '='.
    const std::string_view name = std::string_view(argument).substr(twoDashes ? 2 : 1);
    const std::size_t equals = name.find('=');
    const std::string_view key = name.substr(0, equals);
    const std::optional<std::string_view> joined =
        equals == std::string_view::npos ? std::nullopt
                                         : std::optional<std::string_view>(name.substr(equals + 1));
    // Vorlix's own long options need both dashes. With one dash they go on to the window system's
    // names below, so "-debug" ends as an unknown option.
    if (twoDashes) {
      const bool isSwitch = key == "help" || key == "version" || key == kRealTime.key ||
                            key == kFullScreen.key || key == "no-settings" || key == "debug";
      const bool isRange = key == kZoom.key || key == kFrameSkip.key;
      if (isSwitch) {
        if (joined)
          return fail(inQuotes("--" + std::string(key)) + " takes no value, not " +
                      inQuotes(*joined) + ".");
        help |= key == "help";
        version |= key == "version";
        line.options.noSettings |= key == "no-settings";
        line.options.debug |= key == "debug";
        for (auto [choice, value] : {std::pair{&kRealTime, &line.options.choices.realTime},
                                     std::pair{&kFullScreen, &line.options.choices.fullScreen}}) {
          if (key != choice->key) continue;
          *value = true;
          // givenChoices holds views, so it must not be given key, which points into the caller's
          // arguments.
          line.options.givenChoices.push_back(choice->key);  // the choice's own, lasting text
        }
        continue;
      }
      if (isRange) {
        const Range& range = key == kZoom.key ? kZoom : kFrameSkip;
        std::string value;
        if (joined) {
          value = *joined;
        } else if (i + 1 < arguments.size()) {
          // The next argument is taken whatever it looks like, even if it starts with a dash; one
          // that is not a number is refused after the loop.
          value = arguments[++i];
        } else {
          return fail(inQuotes(argument) + " needs a value: " + range.valuesText() + ".");
        }
        (key == kZoom.key ? zoom : frameSkip) = value;
        continue;
      }
    }
    // The value is part of this argument, so nothing more is skipped. The test uses name with its
    // '=', since the prefixes include it.
    if (joinedWindowSystemOption(name)) continue;
    if (const WindowSystemOption* own = windowSystemOption(name)) {
      line.options.windowGeometryGiven |= own->name == "geometry" || own->name == "qwindowgeometry";
      if (own->takesValue) {
        if (i + 1 >= arguments.size()) return fail(inQuotes(argument) + " needs a value.");
        // Steps over the value, which would otherwise be read as the ROM folder.
        ++i;
      }
      continue;
    }
    return fail("unknown option " + inQuotes(argument) + ".");
  }

  // Help wins over version, and both come before the numbers and folders are checked, so a zoom
  // out of range does not keep the help from being printed. An unknown option does, since it has
  // already returned from the loop.
  if (help) {
    line.outcome = CommandLine::Outcome::Help;
    line.text = helpText(programFile);
    return line;
  }
  if (version) {
    line.outcome = CommandLine::Outcome::Version;
    line.text = "Vorlix "s + kVersion + "\n";
    return line;
  }
  for (auto [range, given, value] :
       {std::tuple{&kZoom, &zoom, &line.options.choices.zoom},
        std::tuple{&kFrameSkip, &frameSkip, &line.options.choices.frameSkip}}) {
    // A choice that was not given keeps its default and stays out of givenChoices, which leaves a
    // saved value in force.
    if (!*given) continue;
    const std::optional<int> number = wholeNumber(**given);
    if (!number || !range->holds(*number)) return fail(range->refusal(**given));
    *value = *number;
    line.options.givenChoices.push_back(range->key);
  }
  if (folders.size() > 1) {
    std::string names;
    for (const std::string& folder : folders)
      names += (names.empty() ? "" : ", ") + inQuotes(folder);
    return fail("one ROM folder at most, not " + std::to_string(folders.size()) + ": " + names +
                ".");
  }
  // With no folder named, romFolder keeps its default and folderGiven stays false. An empty name,
  // as from an unset shell variable in quotes, is refused instead of being treated as no folder.
  if (!folders.empty()) {
    if (folders.front().empty()) return fail("the ROM folder is an empty name.");
    line.options.romFolder = std::filesystem::path(folders.front());
    line.options.folderGiven = true;
  }
  return line;
}

}  // namespace vorlix
