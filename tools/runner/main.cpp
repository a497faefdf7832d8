// vorlix-runner: a command line around the headless machine, for developers and for ROM authors'
// checks in CI.
//
//   vorlix-runner [--frames N] [--skip 1|2|3] [--key CODE]... [--input SCRIPT] [--seed N]
//                 [--load-state FILE] [--play MOVIE] [--record MOVIE] [--save-state FILE]
//                 [--png FILE] [--compare PNG [--diff FILE]] [--rewind MIB]
//                 [--break WHERE]... [--trace FILE] [FOLDER]
//   vorlix-runner --help
//
// Starts the machine from the six ROM files in FOLDER (default: the working folder) at power-on
// (or from a saved state, or at a movie's start), runs its frames (default 6000, with the given
// key codes held; or those of an input script; or a movie's), prints the frames per second of the
// run (with --rewind, a rewind ring of that size kept on the way, whose length it reports), then
// saves and compares what was asked for. With --break or --trace the frames run under the
// debugger, which stops at the first breakpoint hit and reports it. Exit status: 0 done, 1 a check
// failed (a movie diverged, the picture differs), 2 nothing could be checked (a bad option, ROM
// folder or file), 3 a breakpoint was hit.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Debugger.h"
#include "Files.h"
#include "MachineState.h"
#include "Movie.h"
#include "Rewind.h"
#include "Timeline.h"
#include "vorlix.h"
#ifdef VORLIX_RUNNER_PNG
#include "png.h"
#endif

namespace {

constexpr int kChecked = 0;
constexpr int kCheckFailed = 1;
constexpr int kCannotRun = 2;
constexpr int kBreakpointHit = 3;

struct Options {
  std::optional<std::int64_t> frames;
  std::optional<int> skip;
  std::vector<int> keys;
  std::optional<std::uint64_t> seed;
  std::string input;
  std::string loadState;
  std::string play;
  std::string record;
  std::string saveState;
  std::string png;
  std::string compare;
  std::string diff;
  std::optional<std::size_t> rewindMiB;
  std::vector<std::string> breaks;
  std::string trace;
  bool help = false;
  std::string folder = ".";
};

constexpr const char* kUsage =
    "usage: vorlix-runner [--frames N] [--skip 1|2|3] [--key CODE]... [--input SCRIPT]\n"
    "                     [--seed N] [--load-state FILE] [--play MOVIE] [--record MOVIE]\n"
    "                     [--save-state FILE] [--png FILE] [--compare PNG [--diff FILE]]\n"
    "                     [--rewind MIB] [--break WHERE]... [--trace FILE] [FOLDER]\n"
    "       vorlix-runner --help\n";

constexpr const char* kHelp =
    "Runs the ROM set in FOLDER (default: the working folder) without a window.\n"
    "\n"
    "  --frames N          runs N frames (6000 by default)\n"
    "  --skip 1|2|3        the frame skip (3 by default)\n"
    "  --key CODE          holds the key of that code in every frame; repeatable\n"
    "  --input SCRIPT      the controls of each frame from an input script\n"
    "  --seed N            power-on with the generator seeded by N (by default from the clock)\n"
    "  --load-state FILE   starts from a saved state instead of power-on\n"
    "  --save-state FILE   saves the state after the last frame (or at a breakpoint's hit)\n"
    "  --record MOVIE      records the run as a movie\n"
    "  --play MOVIE        plays a movie and prints \"verified\" or \"diverged at frame N\"\n"
    "  --png FILE          saves the last picture (builds with Qt only)\n"
    "  --compare PNG       compares the last picture with a golden one; --diff FILE names the\n"
    "                      difference image (default: the golden's name with -diff.png)\n"
    "                      (builds with Qt only)\n"
    "  --rewind MIB        keeps a rewind ring of that size and reports how many states it holds\n"
    "  --break WHERE       stops at the first hit and prints it: WHERE is an address ($4012), a\n"
    "                      symbol (main_loop, main_loop+3), a source line (demo.s:130), each\n"
    "                      optionally followed by 'if CONDITION' (a == 3 && [$12] != 0);\n"
    "                      'read WHERE', 'write WHERE' or 'access WHERE' watch the data there\n"
    "                      ('write lives if value == 0'); repeatable; symbols and lines come\n"
    "                      from zarnoket.dbg beside the ROMs\n"
    "  --trace FILE        writes one line per instruction run to FILE, loops folded\n"
    "  -h, --help          prints this help\n"
    "\n"
    "No file is written over another that the same run reads or writes.\n"
    "Exit status: 0 done, 1 a check failed (a movie diverged, the picture differs), 2 nothing\n"
    "could be checked (a bad option, ROM folder or file), 3 a breakpoint was hit.\n";

// For a faulty command line: prints the problem with the usage text. Like cannot, it returns the
// exit status, so that a caller reports and leaves in one statement.
int usage(const std::string& problem) {
  std::fprintf(stderr, "vorlix-runner: %s\n%s", problem.c_str(), kUsage);
  return kCannotRun;
}

// For a file or folder that fails although the command line was fine, so the usage text is left
// out.
int cannot(const std::string& what) {
  std::fprintf(stderr, "vorlix-runner: %s\n", what.c_str());
  return kCannotRun;
}

// The whole text must be the number: "12x" stops at the 'x' and is refused, as is a value too
// large for the type, or "-1" for an unsigned one. After a refusal out may still have changed.
template <class Number>
bool parseNumber(std::string_view text, Number& out) {
  if (text.empty() || text[0] == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Whether two file names name one file: the same path, or two names (links) of it.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto first = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const auto second = std::filesystem::weakly_canonical(b, error);
  if (error) return a == b;
  if (first == second) return true;
  return std::filesystem::equivalent(first, second, error) && !error;
}

// The difference image's name: as given, or the golden's own with -diff.png, in the working
// folder.
std::string diffName(const Options& options) {
  if (!options.diff.empty()) return options.diff;
  return std::filesystem::path(options.compare).stem().string() + "-diff.png";
}

// Every file the run writes must be one that nothing else of the run reads or writes: a golden
// picture written over by --png or --diff would then pass or be lost.
std::string clashingFiles(const Options& options) {
  std::vector<std::pair<std::string_view, std::string>> named{
      {"--png", options.png},         {"--save-state", options.saveState},
      {"--record", options.record},   {"--trace", options.trace},
      {"--compare", options.compare}, {"--load-state", options.loadState},
      {"--play", options.play},       {"--input", options.input}};
  constexpr std::size_t kWritten = 4;  // the first four; then --diff
  if (!options.compare.empty()) {
    named.insert(
        named.begin() + kWritten,
        {options.diff.empty() ? "--compare's difference image" : "--diff", diffName(options)});
  }
  const std::size_t written = kWritten + (options.compare.empty() ? 0 : 1);
  for (std::size_t i = 0; i < written; ++i) {
    if (named[i].second.empty()) continue;
    for (std::size_t j = 0; j < named.size(); ++j) {
      if (j == i || named[j].second.empty() || (j < i && j < written)) continue;
      if (sameFile(named[i].second, named[j].second)) {
        return std::string(named[i].first) + " and " + std::string(named[j].first) +
               " name the same file, " + named[i].second + ": one would be written over the other";
      }
    }
  }
  return {};
}

// Returns an empty string when the arguments are fine, else what is wrong.
std::string parse(int argc, char** argv, Options& options) {
  bool haveFolder = false;
  const std::vector<std::pair<std::string_view, std::string*>> files{
      {"--input", &options.input},
      {"--load-state", &options.loadState},
      {"--play", &options.play},
      {"--record", &options.record},
      {"--save-state", &options.saveState},
      {"--png", &options.png},
      {"--compare", &options.compare},
      {"--diff", &options.diff},
      {"--trace", &options.trace}};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return {};
    }
    if (arg == "--break") {
      if (!hasValue || std::string_view(argv[i + 1]).empty()) return "--break needs a place";
      options.breaks.emplace_back(argv[++i]);
      continue;
    }
    const bool numeric = arg == "--frames" || arg == "--skip" || arg == "--key" ||
                         arg == "--seed" || arg == "--rewind";
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const auto& entry) { return entry.first == arg; });
    if (numeric || file != files.end()) {
      if (!hasValue) return std::string(arg) + " needs a value";
      const std::string_view value = argv[++i];
      if (file != files.end()) {
        if (value.empty()) return std::string(arg) + " needs a file name";
        *file->second = value;
        continue;
      }
      if (arg == "--seed") {
        std::uint64_t seed = 0;
        if (!parseNumber(value, seed)) return "--seed must be a number from 0 to 2^64 - 1";
        options.seed = seed;
        continue;
      }
      std::int64_t n = 0;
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
      } else if (arg == "--rewind") {
        if (n < 2 || n > 4096) return "--rewind must be 2 to 4096 MiB";
        options.rewindMiB = static_cast<std::size_t>(n);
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
  // A movie says how it starts and what is held in every frame; a script says what is held.
  if (!options.play.empty()) {
    if (options.frames || options.skip || !options.keys.empty() || options.seed ||
        !options.input.empty() || !options.loadState.empty() || !options.record.empty()) {
      return "--play takes its start, frames, keys and frame skip from the movie: "
             "--frames, --skip, --key, --seed, --input, --load-state and --record do not go with "
             "it";
    }
  }
  if (!options.input.empty() && (options.frames || !options.keys.empty())) {
    return "--input gives the frames and the keys held: --frames and --key do not go with it";
  }
  if (!options.loadState.empty() && options.seed) {
    return "--seed does not go with --load-state: the state holds the generator";
  }
  if (!options.diff.empty() && options.compare.empty()) return "--diff goes with --compare";
  if ((!options.breaks.empty() || !options.trace.empty()) && !options.record.empty()) {
    return "--break and --trace do not go with --record: a recording runs frames of its own";
  }
  return clashingFiles(options);
}

// The first hit: where and when, and the registers.
void reportHit(const vorlix::Debugger& debugger, const vorlix::Stop& stop) {
  const vorlix::Machine& machine = debugger.machine();
  const auto& cpu = machine.cpu;
  const vorlix::Breakpoint* point = debugger.breakpoint(stop.breakpoint);
  std::printf("breakpoint %d hit", stop.breakpoint);
  if (stop.reason == vorlix::StopReason::data) {
    std::printf(": %s $%02X at %s", stop.write ? "wrote" : "read", stop.value,
                debugger.describe(stop.address).c_str());
  }
  if (point && !point->setup.condition.empty())
    std::printf(" (if %s)", point->setup.condition.c_str());
  std::printf("\nframe %lld, step %d, cycle %d\n", static_cast<long long>(machine.frameCount),
              debugger.position().step, static_cast<int>(cpu.cycleCount));
  std::printf("pc $%04X %s\n", static_cast<unsigned>(cpu.pc), debugger.describe(cpu.pc).c_str());
  const vorlix::Disassembled next = debugger.disassemble(cpu.pc);
  std::printf("next %s\n", next.text.c_str());
  std::string flags = "NV-BDIZC";
  for (int bit = 0; bit < 8; ++bit) {
    if ((cpu.p & (0x80 >> bit)) == 0) flags[static_cast<std::size_t>(bit)] = '.';
  }
  std::printf("A=%02X X=%02X Y=%02X SP=%02X P=%02X %s\n", cpu.a, cpu.x, cpu.y, cpu.sp, cpu.p,
              flags.c_str());
}

#ifdef VORLIX_RUNNER_PNG
// Compares the picture with a golden one; on a difference writes an image of it (the picture at
// a quarter of its brightness, the differing pixels bright red) and reports 1.
int comparePicture(const vorlix::ImageSurface& surface, const Options& options) {
  vorlix::ImageSurface golden;
  if (!loadPng(options.compare, golden)) {
    return cannot(options.compare + ": not a readable 240 x 256 PNG file");
  }
  vorlix::ImageSurface difference;
  std::int64_t differing = 0;
  int firstX = 0;
  int firstY = 0;
  for (int y = 0; y < vorlix::kScreenHeight; ++y) {
    for (int x = 0; x < vorlix::kScreenWidth; ++x) {
      const std::uint32_t shown = surface.pixel(x, y);
      if (shown == golden.pixel(x, y)) {
        difference.plot(x, y, (shown >> 2) & 0x3F3F3F);
        continue;
      }
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
      difference.plot(x, y, 0x0000FF);
    }
  }
  if (differing == 0) {
    std::printf("the last picture matches %s\n", options.compare.c_str());
    return kChecked;
  }
  const std::string diff = diffName(options);
  std::printf("the last picture differs from %s in %lld pixels, the first at (%d, %d)\n",
              options.compare.c_str(), static_cast<long long>(differing), firstX, firstY);
  if (auto fault = savePng(difference, diff)) return cannot(diff + ": " + *fault);
  std::printf("difference image saved as %s\n", diff.c_str());
  return kCheckFailed;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // A file size limit then fails the write, which says so and leaves no file, rather than ending
  // the run with a part written.
  std::signal(SIGXFSZ, SIG_IGN);
  Options options;
  if (const std::string problem = parse(argc, argv, options); !problem.empty()) {
    return usage(problem);
  }
  if (options.help) {
    const bool written = std::fputs(kUsage, stdout) >= 0 && std::fputs("\n", stdout) >= 0 &&
                         std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) return cannot("the help cannot be written");
    return kChecked;
  }
#ifndef VORLIX_RUNNER_PNG
  if (!options.png.empty()) return usage("--png is not available: this build has no PNG support");
  if (!options.compare.empty()) {
    return usage("--compare is not available: this build has no PNG support");
  }
#endif

  const bool debugged = !options.breaks.empty() || !options.trace.empty();
  const bool playing = !options.play.empty();
  std::optional<vorlix::Movie> played;  // read; given to the course unless the debugger plays it
  if (!options.play.empty()) {
    vorlix::MovieRead read = vorlix::readMovieFile(options.play);
    if (read.fault) return cannot(options.play + ": " + *read.fault);
    played = std::move(read.movie);
  }
  std::vector<vorlix::MovieStep> script;
  if (!options.input.empty()) {
    const vorlix::FileRead file = vorlix::readFileBytes(options.input, vorlix::kMaxMovieFile);
    if (file.fault) return cannot(options.input + ": " + *file.fault);
    vorlix::ScriptRead read = vorlix::parseInputScript(
        {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()});
    if (read.fault) return cannot(options.input + ": " + *read.fault);
    script = std::move(read.steps);
  }

  auto machine = std::make_unique<vorlix::Machine>();
  const vorlix::StartupReport report = machine->initMachine(options.folder);
  if (!report.ok()) {
    std::fprintf(stderr, "%s\n", report.message().c_str());
    return kCannotRun;
  }

  vorlix::ImageSurface surface;
  // The run's course: its frames and Resets, and the movie that it plays or records.
  vorlix::Timeline course(*machine, surface);
  if (playing && debugged) {
    // The debugger is fed the movie's steps one by one (below); the player only puts the machine
    // at the movie's start.
    vorlix::MoviePlayer starting(*played);
    if (auto fault = starting.begin(*machine, surface)) {
      return cannot(options.play + ": " + *fault);
    }
  } else if (playing) {
    if (auto fault = course.play(std::move(*played))) return cannot(options.play + ": " + *fault);
  } else {
    // The frame skip is set before a recording starts, which notes it as it is.
    if (!options.loadState.empty()) {
      if (auto fault = vorlix::loadStateFile(*machine, options.loadState)) {
        return cannot(options.loadState + ": " + *fault);
      }
      machine->board.redrawSurface(surface);
      surface.resetCounters();
      if (options.skip) machine->frameSkip = *options.skip;
      if (!options.record.empty()) course.recordFromHere();
    } else {
      const std::uint64_t seed = options.seed.value_or(machine->seed());
      if (options.skip) machine->frameSkip = *options.skip;
      if (!options.record.empty()) {
        course.recordFromPowerOn(seed);
      } else {
        machine->powerOn(seed, surface);
      }
      std::printf("power-on with seed %s\n", std::to_string(seed).c_str());
    }
    for (int key : options.keys) machine->setKey(key, true);
  }

  std::unique_ptr<vorlix::Debugger> debugger;
  if (debugged) {
    debugger = std::make_unique<vorlix::Debugger>(*machine);
    if (auto fault = debugger->loadDebugInfoBeside(options.folder)) {
      std::fprintf(stderr, "vorlix-runner: %s; carrying on without symbols\n", fault->c_str());
    }
    for (const std::string& where : options.breaks) {
      const vorlix::Debugger::BreakpointsSet set = debugger->addBreakpoints(where);
      if (set.fault) return cannot("--break " + where + ": " + *set.fault);
    }
    if (!options.trace.empty()) {
      if (auto fault = debugger->startTrace(options.trace)) return cannot(*fault);
    }
  }

  std::optional<vorlix::RewindRing> ring;
  if (options.rewindMiB) ring.emplace(*options.rewindMiB << 20, std::size_t{1} << 30);
  std::optional<vorlix::Stop> hit;
  auto frame = [&] {
    if (debugger) {
      const vorlix::Stop stop = debugger->runFrame(surface);
      if (stop.stopped()) hit = stop;
    } else {
      course.runFrame();
    }
    if (ring) ring->push(*machine);
  };
  auto reset = [&] {
    if (debugger) {
      debugger->reset(surface);
    } else {
      course.reset();
    }
  };
  std::int64_t frames = 0;
  std::optional<std::int64_t> diverged;  // a movie played under the debugger
  const auto start = std::chrono::steady_clock::now();
  if (playing && debugger) {
    // The movie's steps one by one, as MoviePlayer takes them, through the debugger; each check
    // holds the hash of the movie's own format.
    auto check = [&](std::uint64_t expected) {
      if (!diverged && vorlix::movieCheck(*machine, played->format) != expected) diverged = frames;
    };
    for (const vorlix::MovieStep& step : played->steps) {
      if (hit) break;
      switch (step.kind) {
        case vorlix::MovieStep::Kind::frame:
          vorlix::holdControls(machine->board, step.controls);
          frame();
          ++frames;
          break;
        case vorlix::MovieStep::Kind::reset:
          reset();
          break;
        case vorlix::MovieStep::Kind::frameSkip:
          machine->frameSkip = step.controls;
          break;
        case vorlix::MovieStep::Kind::check:
          check(step.hash);
          break;
      }
    }
    if (!hit) check(played->finalHash);
  } else if (playing) {
    while (!course.playbackFinished()) frame();
    frames = course.framesPlayed();
  } else if (!options.input.empty()) {
    for (const vorlix::MovieStep& step : script) {
      if (hit) break;
      if (step.kind == vorlix::MovieStep::Kind::frame) {
        vorlix::holdControls(machine->board, step.controls);
        frame();
        ++frames;
      } else if (step.kind == vorlix::MovieStep::Kind::reset) {
        reset();
      } else if (step.kind == vorlix::MovieStep::Kind::frameSkip) {
        machine->frameSkip = step.controls;
      }
    }
  } else {
    const std::int64_t asked = options.frames.value_or(6000);
    while (frames < asked && !hit) {
      frame();
      ++frames;
    }
  }
  if (debugger) debugger->stopTrace();
  if (hit) {
    reportHit(*debugger, *hit);
    if (!options.saveState.empty()) {
      if (auto fault = vorlix::saveStateFile(*machine, options.saveState)) {
        return cannot(options.saveState + ": " + *fault);
      }
      std::printf("state at the hit saved as %s\n", options.saveState.c_str());
    }
    return kBreakpointHit;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  const double seconds = elapsed.count();
  std::printf("%lld frames at frame skip %d in %.3f s: %.1f frames/s (%lld renders, %lld plots)\n",
              static_cast<long long>(frames), machine->frameSkip, seconds,
              seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
              static_cast<long long>(surface.refreshCount()),
              static_cast<long long>(surface.plotCount()));

  if (ring) {
    const std::size_t states = ring->states();
    std::printf(
        "rewind ring of %.1f MiB: %zu states (%.1f s at 60 frames a second), deltas of %.1f MiB, "
        "%.0f bytes a state\n",
        static_cast<double>(ring->memoryBytes()) / (1 << 20), states,
        static_cast<double>(states) / 60.0, static_cast<double>(ring->deltaBytes()) / (1 << 20),
        states > 1 ? static_cast<double>(ring->deltaBytes()) / static_cast<double>(states - 1)
                   : 0.0);
  }

  int status = kChecked;
  if (playing && debugger) {
    std::printf("%s\n",
                diverged ? ("diverged at frame " + std::to_string(*diverged)).c_str() : "verified");
    if (diverged) status = kCheckFailed;
  } else if (playing) {
    if (course.playbackDiverged()) status = kCheckFailed;
    std::printf("%s\n", course.stopPlayback().c_str());
  }
  if (!options.saveState.empty()) {
    if (auto fault = vorlix::saveStateFile(*machine, options.saveState)) {
      return cannot(options.saveState + ": " + *fault);
    }
    const vorlix::FileRead saved = vorlix::readFileBytes(options.saveState, vorlix::kMaxStateFile);
    std::printf("state saved as %s: %zu bytes, %zu before compression\n", options.saveState.c_str(),
                saved.bytes.size(), vorlix::kStateFileSections);
  }
  if (const std::optional<vorlix::Movie> recorded = course.stopRecording()) {
    const vorlix::Movie& movie = *recorded;
    if (auto fault = vorlix::writeMovieFile(movie, options.record)) {
      return cannot(options.record + ": " + *fault);
    }
    std::printf("movie of %lld frames saved as %s\n", static_cast<long long>(movie.frames),
                options.record.c_str());
  }
#ifdef VORLIX_RUNNER_PNG
  if (!options.png.empty()) {
    if (auto fault = savePng(surface, options.png)) return cannot(options.png + ": " + *fault);
    std::printf("picture saved as %s\n", options.png.c_str());
  }
  if (!options.compare.empty()) {
    const int compared = comparePicture(surface, options);
    if (compared != kChecked) return compared;
  }
#endif
  return status;
}
