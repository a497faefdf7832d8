// The page's glue: the machine's session (its timeline, controls and bindings, and the pacing
// rule) behind a plain C interface that the page's script calls (web/vorlix.mjs). Files pass
// through emscripten's in-memory file system, so that ROM sets, states and movies are read and
// written by the very routines the desktop uses, with the desktop's reasons when they are
// refused. The page's animation frames call vorlix_tick, which runs the frames that the schedule
// says are due.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Bindings.h"
#include "Controls.h"
#include "Files.h"
#include "Hash.h"
#include "KeyMap.h"
#include "MachineState.h"
#include "Movie.h"
#include "Pacing.h"
#include "Slots.h"
#include "Timeline.h"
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

// One page's machine and its session. The page makes one and keeps it for its life; the machine
// stays the same object (another ROM set is taken over), since the timeline and the controls
// hold on to it.
struct WebSession {
  std::unique_ptr<vorlix::Machine> machine = std::make_unique<vorlix::Machine>();
  RgbaSurface surface;
  vorlix::Timeline timeline{*machine, surface};
  vorlix::Controls controls{*machine};
  vorlix::FrameSchedule schedule;
  vorlix::PacingChoices choices{.realTime = true};
  std::string text;  // the last text handed to the page; valid until the next call

  WebSession() { pace(); }

  const char* say(std::string said) {
    text = std::move(said);
    return text.c_str();
  }
  void pace() {
    const vorlix::Pace chosen = vorlix::pacingRule(choices);
    schedule.setRate(chosen.framesPerSecond);
    timeline.setStateInterval(chosen.keepEveryFrame ? 0.0
                                                    : vorlix::Timeline::kUnpacedStateInterval);
  }
  // A movie's recording or playback ends; the controls are the player's again.
  void endMovies() {
    static_cast<void>(timeline.stopRecording());
    static_cast<void>(timeline.stopPlayback());
    controls.follow();
  }
  // Up to n frames through the timeline, each kept in the ring at now (seconds); fewer when a
  // movie being played ends.
  int run(int n, double now) {
    if (!machine->ready()) return 0;
    int ran = 0;
    for (; ran < n && !timeline.playbackFinished(); ++ran) {
      timeline.runFrame();
      timeline.afterFrame(now);
    }
    return ran;
  }
};

namespace {

// Every control of the session's one table, by its index there; none for an index outside it.
std::optional<vorlix::Control> controlAt(int index) {
  if (index < 0 || index >= vorlix::kControlCount) return std::nullopt;
  return vorlix::kControls[static_cast<std::size_t>(index)].control;
}

}  // namespace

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
  s->endMovies();
  s->machine->takeOver(*fresh);
  s->machine->reset6502();  // as after start-up
  s->machine->board.clearFrameBuffer();
  s->surface.clearToBlack();
  s->timeline.forget();  // the ring's states were of the other set
  s->schedule.restart();
  return s->say("");
}

// Power-on with the given seed, for runs that must repeat (the tests, a recording).
EMSCRIPTEN_KEEPALIVE void vorlix_power_on(WebSession* s, std::uint32_t seedHigh,
                                          std::uint32_t seedLow) {
  s->endMovies();
  s->machine->powerOn(seedOf(seedHigh, seedLow), s->surface);
  s->timeline.forget();
}

// --- Time ----------------------------------------------------------------------------------------

// From an animation frame at now (ms, the page's clock): the frames that the schedule says are
// due, forward or, while rewinding, back. Fast forward and rewinding are held by the player;
// rewinding is refused without the ring and in a movie, as on the desktop. Returns the frames run.
EMSCRIPTEN_KEEPALIVE int vorlix_tick(WebSession* s, double now, int fastForward, int rewinding) {
  const vorlix::PacingChoices wanted{
      .realTime = true, .fastForward = fastForward != 0, .rewinding = rewinding != 0};
  if (!(wanted == s->choices)) {
    s->choices = wanted;
    s->pace();
  }
  s->timeline.setRewinding(wanted.rewinding);
  const double seconds = now / 1000.0;
  // The schedule gives at most its catch-up frames after a stall; the bound is only a guard.
  constexpr int kMostPerTick = 4 * vorlix::FrameSchedule::kCatchUpFrames;
  return s->run(s->schedule.framesDue(seconds, kMostPerTick), seconds);
}
// No frames for a while (paused, stopped, the tab hidden): the next tick starts the schedule
// afresh instead of catching up the time that passed.
EMSCRIPTEN_KEEPALIVE void vorlix_hold(WebSession* s) {
  s->schedule.restart();
}

// Runs up to n frames now, unpaced (frame advance, the tests); fewer when a movie being played
// ends. Returns the frames run.
EMSCRIPTEN_KEEPALIVE int vorlix_run_frames(WebSession* s, int n) {
  return s->run(n, emscripten_get_now() / 1000.0);
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* vorlix_pixels(WebSession* s) {
  return s->surface.data();
}
// Changes whenever the picture may have changed.
EMSCRIPTEN_KEEPALIVE std::uint32_t vorlix_picture_version(WebSession* s) {
  return s->surface.refreshCount();
}

// --- Controls ------------------------------------------------------------------------------------

// A physical key (the X11 key code, as the desktop names keys) went down or up.
EMSCRIPTEN_KEEPALIVE void vorlix_key(WebSession* s, int physical, int down) {
  if (physical <= 0 || physical >= vorlix::kPhysicalKeys) return;
  const auto key = static_cast<std::uint32_t>(physical);
  const vorlix::HostKey host{vorlix::keyCodeFromScanCode(key), key, false};
  if (down != 0) {
    s->controls.keyDown(host);
  } else {
    s->controls.keyUp(host);
  }
}
// A pad input in the bindings' text form ("pad:button:south") is held by a pad now, or by none.
EMSCRIPTEN_KEEPALIVE void vorlix_pad_input(WebSession* s, const char* input, int down) {
  std::string fault;
  if (const auto read = vorlix::inputFromText(input, fault)) s->controls.padInput(*read, down != 0);
}
EMSCRIPTEN_KEEPALIVE void vorlix_release_keys(WebSession* s) {
  s->controls.releaseAll();
}
// keyState's entry at code, directly, whatever the bindings say (the tests' own hands).
EMSCRIPTEN_KEEPALIVE void vorlix_set_key(WebSession* s, int code, int down) {
  s->machine->setKey(code, down != 0);
}

// The cabinet controls, by their index in the session's table.
EMSCRIPTEN_KEEPALIVE int vorlix_control_count() {
  return vorlix::kControlCount;
}
// Its name where bindings are kept ("fire"), and as the Controls dialog shows it ("Fire").
EMSCRIPTEN_KEEPALIVE const char* vorlix_control_key(int index) {
  const auto control = controlAt(index);
  return control ? vorlix::infoOf(*control).key : "";
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_control_name(int index) {
  const auto control = controlAt(index);
  return control ? vorlix::infoOf(*control).name : "";
}
// The control's bindings in their text form ("key:37 key:105 pad:button:south").
EMSCRIPTEN_KEEPALIVE const char* vorlix_binding_text(WebSession* s, int index) {
  const auto control = controlAt(index);
  return s->say(control ? s->controls.bindings().text(*control) : "");
}
// Replaces the control's bindings by those of text; the entries that could not be read, one a
// line (they are skipped).
EMSCRIPTEN_KEEPALIVE const char* vorlix_set_binding_text(WebSession* s, int index,
                                                         const char* text) {
  const auto control = controlAt(index);
  if (!control) return s->say("");
  vorlix::Bindings bindings = s->controls.bindings();
  std::string faults;
  for (const std::string& fault : bindings.setText(*control, text)) faults += fault + "\n";
  s->controls.setBindings(bindings);
  return s->say(faults);
}
// Binds one more input (text form) to the control: empty when bound or bound already, else why
// not (Escape and the page's keys keep their meaning, as the window's do).
EMSCRIPTEN_KEEPALIVE const char* vorlix_bind(WebSession* s, int index, const char* input) {
  const auto control = controlAt(index);
  std::string fault;
  const auto read = vorlix::inputFromText(input, fault);
  if (!control || !read) return s->say(fault);
  vorlix::Bindings bindings = s->controls.bindings();
  if (bindings.bind(*control, *read) == vorlix::Bindings::Outcome::Refused) {
    return s->say(vorlix::refusalOf(*read));
  }
  s->controls.setBindings(bindings);
  return s->say("");
}
// Every control back to its default bindings.
EMSCRIPTEN_KEEPALIVE void vorlix_default_bindings(WebSession* s) {
  s->controls.setBindings(vorlix::Bindings::defaults());
}
// An input's name as the Controls dialog shows it ("Left Ctrl"); the text itself when unread.
EMSCRIPTEN_KEEPALIVE const char* vorlix_input_name(WebSession* s, const char* input) {
  std::string fault;
  const auto read = vorlix::inputFromText(input, fault);
  return s->say(read ? vorlix::inputName(*read) : std::string(input));
}

// --- Commands ------------------------------------------------------------------------------------

// The Reset command; a movie being played holds its own Resets.
EMSCRIPTEN_KEEPALIVE void vorlix_reset(WebSession* s) {
  if (s->timeline.mode() != vorlix::Timeline::Mode::Playing) s->timeline.reset();
}

EMSCRIPTEN_KEEPALIVE void vorlix_set_frame_skip(WebSession* s, int skip) {
  if (vorlix::kFrameSkip.holds(skip) && s->timeline.mode() != vorlix::Timeline::Mode::Playing) {
    s->machine->frameSkip = skip;
  }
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

// Rewind: on, the timeline keeps a ring of the machine's recent states; off, none and no memory
// for it.
EMSCRIPTEN_KEEPALIVE void vorlix_set_rewind(WebSession* s, int on) {
  s->timeline.setRewindKept(on != 0);
}
// One frame back; 0 when there is none to go back to, or in a movie.
EMSCRIPTEN_KEEPALIVE int vorlix_step_back(WebSession* s) {
  return s->timeline.stepBack() ? 1 : 0;
}

// --- States and slots ----------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int vorlix_state_slots() {
  return vorlix::kStateSlots;
}
// Where a slot of the running ROM set is kept: its folder and file name, as on the desktop
// ("0123456789abcdef/slot-1.vstate").
EMSCRIPTEN_KEEPALIVE const char* vorlix_slot_name(WebSession* s, int slot) {
  return s->say(vorlix::slotFolderName(s->machine->romSetHash()) + "/" +
                vorlix::slotFileName(slot));
}

// The state as a state file at path; empty when written, else why not.
EMSCRIPTEN_KEEPALIVE const char* vorlix_save_state(WebSession* s, const char* path) {
  return s->say(vorlix::saveStateFile(*s->machine, path).value_or(""));
}
// Loads the state file at path through the timeline; empty when loaded, else the reason (the
// machine then untouched). Refused while a movie records or plays, as on the desktop.
EMSCRIPTEN_KEEPALIVE const char* vorlix_load_state(WebSession* s, const char* path) {
  const vorlix::FileRead read = vorlix::readFileBytes(path, vorlix::kMaxStateFile);
  if (read.fault) return s->say(*read.fault);
  return s->say(s->timeline.load(read.bytes).value_or(""));
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_state_hash(WebSession* s) {
  return s->say(vorlix::hashText(vorlix::stateHash(*s->machine)));
}
EMSCRIPTEN_KEEPALIVE const char* vorlix_rom_set_hash(WebSession* s) {
  return s->say(vorlix::hashText(s->machine->romSetHash()));
}

// --- Movies --------------------------------------------------------------------------------------

// A recording from power-on with the given seed; a movie being played ends first.
EMSCRIPTEN_KEEPALIVE void vorlix_record(WebSession* s, std::uint32_t seedHigh,
                                        std::uint32_t seedLow) {
  s->endMovies();
  s->timeline.recordFromPowerOn(seedOf(seedHigh, seedLow));
}
// Ends the recording and writes it as a movie file at path; empty when written, else why not.
EMSCRIPTEN_KEEPALIVE const char* vorlix_stop_recording(WebSession* s, const char* path) {
  const std::optional<vorlix::Movie> movie = s->timeline.stopRecording();
  if (!movie) return s->say("no movie is being recorded");
  return s->say(vorlix::writeMovieFile(*movie, path).value_or(""));
}
EMSCRIPTEN_KEEPALIVE int vorlix_recording(WebSession* s) {
  return s->timeline.mode() == vorlix::Timeline::Mode::Recording ? 1 : 0;
}
// Plays the movie file at path from its start; empty when it started, else the reason. A movie
// being played gives way to it; a recording refuses it, as on the desktop.
EMSCRIPTEN_KEEPALIVE const char* vorlix_play(WebSession* s, const char* path) {
  vorlix::MovieRead read = vorlix::readMovieFile(path);
  if (read.fault) return s->say(*read.fault);
  if (s->timeline.mode() == vorlix::Timeline::Mode::Playing) s->endMovies();
  return s->say(s->timeline.play(std::move(read.movie)).value_or(""));
}
// 0 no movie, 1 playing, 2 played to its end (the verdict says how).
EMSCRIPTEN_KEEPALIVE int vorlix_playing(WebSession* s) {
  if (s->timeline.mode() != vorlix::Timeline::Mode::Playing) return 0;
  return s->timeline.playbackFinished() ? 2 : 1;
}
// The movie's playback ends, the machine runs on from where it got to, and the controls are the
// player's again; "verified" or "diverged at frame N" when it ran to its end, else empty.
EMSCRIPTEN_KEEPALIVE const char* vorlix_stop_playing(WebSession* s) {
  std::string verdict = s->timeline.stopPlayback();
  s->controls.follow();
  return s->say(std::move(verdict));
}

}  // extern "C"
