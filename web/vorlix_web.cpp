// The page's glue: the headless machine, its rewind ring and its movies behind a plain C interface
// that the page's script calls (web/vorlix.mjs). Files pass through emscripten's in-memory file
// system, so that ROM sets, states and movies are read and written by the very routines the
// desktop uses, with the desktop's reasons when they are refused. The page owns the clock: it
// calls vorlix_run_frames from each animation frame with the number of frames that are due.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Files.h"
#include "Hash.h"
#include "MachineState.h"
#include "Movie.h"
#include "Rewind.h"
#include "Version.h"
#include "vorlix.h"

namespace {

// The picture as the canvas takes it: RGBA bytes, row by row.
class RgbaSurface : public vorlix::PictureSurface {
 public:
  RgbaSurface() { clearToBlack(); }
  void plot(int x, int y, std::uint32_t colour) override {
    if (x < 0 || y < 0 || x >= vorlix::kScreenWidth || y >= vorlix::kScreenHeight) return;
    // Packed as red + 256 * green + 65536 * blue: in memory, red first, as RGBA wants it.
    pixels[static_cast<std::size_t>(y * vorlix::kScreenWidth + x)] = colour | 0xFF000000u;
  }
  void refresh() override { ++refreshes; }
  void clearToBlack() override {
    pixels.fill(0xFF000000u);
    ++refreshes;
  }
  const std::uint32_t* data() const { return pixels.data(); }
  std::uint32_t refreshCount() const { return refreshes; }

 private:
  std::array<std::uint32_t, vorlix::kScreenWidth * vorlix::kScreenHeight> pixels{};
  std::uint32_t refreshes = 0;
};

std::uint64_t seedOf(std::uint32_t high, std::uint32_t low) {
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace

// One page's machine and what goes with it. The page makes one and keeps it for its life.
struct WebSession {
  std::unique_ptr<vorlix::Machine> machine = std::make_unique<vorlix::Machine>();
  RgbaSurface surface;
  std::optional<vorlix::RewindRing> ring;  // while the player has rewind on
  std::optional<vorlix::MovieRecorder> recorder;
  std::optional<vorlix::MoviePlayer> player;
  std::string text;  // the last text handed to the page; valid until the next call

  const char* say(std::string said) {
    text = std::move(said);
    return text.c_str();
  }
  // A movie's recording or playback ends, and with it what the ring held of another course.
  void endMovies() {
    recorder.reset();
    player.reset();
  }
  void restartRing() {
    if (ring) {
      ring->clear();
      ring->push(*machine);
    }
  }
};

extern "C" {

EMSCRIPTEN_KEEPALIVE WebSession* vorlix_create() {
  return new WebSession;
}

EMSCRIPTEN_KEEPALIVE const char* vorlix_version() {
  return vorlix::kVersion;
}

// Starts the ROM set in folder; the frame skip and the held keys stay, as on the desktop. Empty
// when it started, else the start-up report's message (the faulty files, one a line); then the
// machine that ran before runs on.
EMSCRIPTEN_KEEPALIVE const char* vorlix_start(WebSession* s, const char* folder) {
  auto fresh = std::make_unique<vorlix::Machine>();
  const vorlix::StartupReport report = fresh->initMachine(folder);
  if (!report.ok()) return s->say(report.message());
  if (s->machine->ready()) {
    s->machine->takeOver(*fresh);
  } else {
    fresh->frameSkip = s->machine->frameSkip;  // the player's, set before the first start
    s->machine = std::move(fresh);
  }
  s->machine->reset6502();  // as after start-up
  s->machine->board.clearFrameBuffer();
  s->surface.clearToBlack();
  s->endMovies();
  s->restartRing();
  return s->say("");
}

// Power-on with the given seed, for runs that must repeat (the tests, a recording).
EMSCRIPTEN_KEEPALIVE void vorlix_power_on(WebSession* s, std::uint32_t seedHigh,
                                          std::uint32_t seedLow) {
  s->endMovies();
  s->machine->powerOn(seedOf(seedHigh, seedLow), s->surface);
  s->restartRing();
}

// Runs up to n frames; fewer when a movie being played ends. Returns the frames run.
EMSCRIPTEN_KEEPALIVE int vorlix_run_frames(WebSession* s, int n) {
  vorlix::Machine& machine = *s->machine;
  if (!machine.ready()) return 0;
  int ran = 0;
  for (; ran < n; ++ran) {
    if (s->player) {
      if (s->player->finished()) break;
      s->player->runFrame(machine, s->surface);
    } else if (s->recorder) {
      s->recorder->runFrame(machine, s->surface);
    } else {
      machine.runFrame(s->surface);
    }
    if (s->ring) s->ring->push(machine);
  }
  return ran;
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* vorlix_pixels(WebSession* s) {
  return s->surface.data();
}
// Changes whenever the picture may have changed.
EMSCRIPTEN_KEEPALIVE std::uint32_t vorlix_picture_version(WebSession* s) {
  return s->surface.refreshCount();
}

EMSCRIPTEN_KEEPALIVE void vorlix_set_key(WebSession* s, int code, int down) {
  s->machine->setKey(code, down != 0);
}
EMSCRIPTEN_KEEPALIVE void vorlix_release_keys(WebSession* s) {
  s->machine->releaseKeys();
}

// The Reset command; a movie being played holds its own Resets.
EMSCRIPTEN_KEEPALIVE void vorlix_reset(WebSession* s) {
  if (s->player) return;
  if (s->recorder) {
    s->recorder->reset(*s->machine, s->surface);
  } else {
    s->machine->reset(s->surface);
  }
}

EMSCRIPTEN_KEEPALIVE void vorlix_set_frame_skip(WebSession* s, int skip) {
  if (vorlix::kFrameSkip.holds(skip) && !s->player) s->machine->frameSkip = skip;
}
EMSCRIPTEN_KEEPALIVE int vorlix_frame_skip(WebSession* s) {
  return s->machine->frameSkip;
}
EMSCRIPTEN_KEEPALIVE double vorlix_frame_count(WebSession* s) {
  return static_cast<double>(s->machine->frameCount);
}
EMSCRIPTEN_KEEPALIVE int vorlix_peek(WebSession* s, int address) {
  if (address < 0 || address >= static_cast<int>(s->machine->board.memory.size())) return -1;
  return s->machine->board.memory[static_cast<std::size_t>(address)];
}

// Rewind: on, a ring of the machine's recent states; off, none and no memory for it.
EMSCRIPTEN_KEEPALIVE void vorlix_set_rewind(WebSession* s, int on) {
  if (on == 0) {
    s->ring.reset();
  } else if (!s->ring) {
    s->ring.emplace();
    s->ring->push(*s->machine);
  }
}
// One frame back; 0 when there is none to go back to. A recording cannot step back.
EMSCRIPTEN_KEEPALIVE int vorlix_step_back(WebSession* s) {
  if (!s->ring || s->recorder || s->player) return 0;
  return s->ring->stepBack(*s->machine, s->surface) ? 1 : 0;
}

// The state as a state file at path; empty when written, else why not.
EMSCRIPTEN_KEEPALIVE const char* vorlix_save_state(WebSession* s, const char* path) {
  return s->say(vorlix::saveStateFile(*s->machine, path).value_or(""));
}
// Loads the state file at path; empty when loaded, else the reason (the machine then untouched).
// A recording or a playback ends: the state is another course.
EMSCRIPTEN_KEEPALIVE const char* vorlix_load_state(WebSession* s, const char* path) {
  if (auto fault = vorlix::loadStateFile(*s->machine, path)) return s->say(*fault);
  s->endMovies();
  s->machine->board.redrawSurface(s->surface);
  s->restartRing();
  return s->say("");
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_state_hash(WebSession* s) {
  return s->say(vorlix::hashText(vorlix::stateHash(*s->machine)));
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_rom_set_hash(WebSession* s) {
  return s->say(vorlix::hashText(s->machine->romSetHash()));
}

// Movies. A recording starts at power-on with the given seed.
EMSCRIPTEN_KEEPALIVE void vorlix_record(WebSession* s, std::uint32_t seedHigh,
                                        std::uint32_t seedLow) {
  s->endMovies();
  s->recorder =
      vorlix::MovieRecorder::fromPowerOn(*s->machine, s->surface, seedOf(seedHigh, seedLow));
  s->restartRing();
}
// Ends the recording and writes it as a movie file at path; empty when written, else why not.
EMSCRIPTEN_KEEPALIVE const char* vorlix_stop_recording(WebSession* s, const char* path) {
  if (!s->recorder) return s->say("no movie is being recorded");
  const vorlix::Movie movie = s->recorder->finish(*s->machine);
  s->recorder.reset();
  return s->say(vorlix::writeMovieFile(movie, path).value_or(""));
}
EMSCRIPTEN_KEEPALIVE int vorlix_recording(WebSession* s) {
  return s->recorder ? 1 : 0;
}
// Plays the movie file at path from its start; empty when it started, else the reason.
EMSCRIPTEN_KEEPALIVE const char* vorlix_play(WebSession* s, const char* path) {
  vorlix::MovieRead read = vorlix::readMovieFile(path);
  if (read.fault) return s->say(*read.fault);
  vorlix::MoviePlayer player(std::move(read.movie));
  if (auto fault = player.begin(*s->machine, s->surface)) return s->say(*fault);
  s->endMovies();
  s->player.emplace(std::move(player));
  s->restartRing();
  return s->say("");
}
// 0 no movie, 1 playing, 2 played to its end (the verdict says how).
EMSCRIPTEN_KEEPALIVE int vorlix_playing(WebSession* s) {
  if (!s->player) return 0;
  return s->player->finished() ? 2 : 1;
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_verdict(WebSession* s) {
  return s->say(s->player ? s->player->verdict() : "");
}
// The movie's playback ends; the machine runs on from where it got to.
EMSCRIPTEN_KEEPALIVE void vorlix_stop_playing(WebSession* s) {
  s->player.reset();
}

}  // extern "C"
