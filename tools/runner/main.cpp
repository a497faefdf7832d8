// vorlix-runner: a developer's command line around the headless machine.
//
//   vorlix-runner [--frames N] [--skip 1|2|3] [--key CODE]... [--png FILE] [FOLDER]
//
// Starts the machine from the six ROM files in FOLDER (default: the working folder), runs N frames
// (default 6000) at the given frame skip (default 3) with the given key codes held, prints the
// frames per second of the timed part and, with --png, saves the picture after the last frame.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorlix.h"
#ifdef VORLIX_RUNNER_PNG
#include "png.h"
#endif

namespace {

struct Options {
  std::int64_t frames = 6000;
  int skip = vorlix::kFrameSkip.byDefault;
  std::vector<int> keys;
  std::string png;
  std::string folder = ".";
};

int usage(const char* problem) {
  std::fprintf(stderr,
               "vorlix-runner: %s\n"
               "usage: vorlix-runner [--frames N] [--skip 1|2|3] [--key CODE]... [--png FILE] "
               "[FOLDER]\n",
               problem);
  return 2;
}

bool parseNumber(std::string_view text, std::int64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Returns an empty string when the arguments are fine, else what is wrong.
std::string parse(int argc, char** argv, Options& options) {
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    std::int64_t n = 0;
    if (arg == "--frames" || arg == "--skip" || arg == "--key" || arg == "--png") {
      if (!hasValue) return std::string(arg) + " needs a value";
      const std::string_view value = argv[++i];
      if (arg == "--png") {
        options.png = value;
        continue;
      }
      const bool number = parseNumber(value, n);
      if (arg == "--skip") {
        // The window's frame skip, with its range and its wording.
        if (!number || n < vorlix::kFrameSkip.first || n > vorlix::kFrameSkip.last) {
          return vorlix::kFrameSkip.refusal(value);
        }
        options.skip = static_cast<int>(n);
        continue;
      }
      if (!number) return std::string(arg) + ": not a number: " + std::string(value);
      if (arg == "--frames") {
        if (n < 1) return "--frames must be at least 1";
        options.frames = n;
      } else {
        if (n < 0 || n > 255) return "--key must be a key code from 0 to 255";
        options.keys.push_back(static_cast<int>(n));
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option " + std::string(arg);
    } else if (haveFolder) {
      return "only one folder can be given";
    } else {
      options.folder = arg;
      haveFolder = true;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string problem = parse(argc, argv, options); !problem.empty()) {
    return usage(problem.c_str());
  }
#ifndef VORLIX_RUNNER_PNG
  if (!options.png.empty()) return usage("--png: this build has no PNG support");
#endif

  auto machine = std::make_unique<vorlix::Machine>();
  const vorlix::StartupReport report = machine->initMachine(options.folder);
  if (!report.ok()) {
    std::fprintf(stderr, "%s\n", report.message().c_str());
    return 1;
  }
  machine->reset6502();
  machine->frameSkip = options.skip;
  for (int key : options.keys) machine->board.keyState[static_cast<std::size_t>(key)] = 1;

  vorlix::ImageSurface surface;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < options.frames; ++i) machine->runFrame(surface);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  const double seconds = elapsed.count();
  std::printf("%lld frames at frame skip %d in %.3f s: %.1f frames/s (%lld renders, %lld plots)\n",
              static_cast<long long>(options.frames), options.skip, seconds,
              seconds > 0 ? static_cast<double>(options.frames) / seconds : 0.0,
              static_cast<long long>(surface.refreshCount()),
              static_cast<long long>(surface.plotCount()));

#ifdef VORLIX_RUNNER_PNG
  if (!options.png.empty()) {
    if (!savePng(surface, options.png)) {
      std::fprintf(stderr, "vorlix-runner: cannot write %s\n", options.png.c_str());
      return 1;
    }
    std::printf("picture saved as %s\n", options.png.c_str());
  }
#endif
  return 0;
}
