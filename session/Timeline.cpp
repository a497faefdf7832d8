/*
 * Sends each frame the loop asks for to a step back, the movie recorder, the movie player or the
 * machine itself. The unkept flag ties this to the rewind ring: a frame run forward or a Reset
 * sets it, a push clears it, and a step back first pushes what is still owed. Loads, undos,
 * recordings from power-on and playbacks jump the machine, so they push its new state at once. The
 * mode follows from whether a recorder or a player exists, and either starts only when neither
 * does.
 */
#include "Timeline.h"

#include <utility>

namespace vorlix {

Timeline::Timeline(Machine& driven, PictureSurface& surface, std::size_t ringSize)
    : machine(driven),
      picture(surface),
      ringBytes(ringSize),
      beforeLoad(kRawStateSize),
      scratch(kRawStateSize) {}

Timeline::Mode Timeline::mode() const {
  if (recorder) return Mode::Recording;
  if (player) return Mode::Playing;
  return Mode::Free;
}

// --- Frames --------------------------------------------------------------------------------------

void Timeline::runFrame() {
  if (rewindingNow) {
    stepBack();
    return;
  }
  if (recorder) {
    recorder->runFrame(machine, picture);
  } else if (player) {
    player->runFrame(machine, picture);
  } else {
    machine.runFrame(picture);
  }
  unkept = true;
}

// A step back leaves the machine at the ring's newest state: nothing to keep after it.
void Timeline::afterFrame(double frameStart) {
  if (!rewindRing || !unkept) return;
  // With an interval of 1/60, a frame starting 10 ms after the last kept one is passed over and
  // stays unkept, and one at 17 ms is pushed. A clock reading below lastKept keeps the frame too,
  // rather than waiting for the clock to catch up.
  if (stateInterval <= 0.0 || frameStart - lastKept >= stateInterval || frameStart < lastKept) {
    lastKept = frameStart;
    keep();
  }
}

void Timeline::reset() {
  if (recorder) {
    recorder->reset(machine, picture);
  } else {
    machine.reset(picture);
  }
  unkept = true;
}

void Timeline::keep() {
  if (!rewindRing || !machine.ready()) return;
  rewindRing->push(machine);
  unkept = false;
}

void Timeline::catchUp() {
  if (unkept) keep();
}

// --- Rewind --------------------------------------------------------------------------------------

void Timeline::setRewindKept(bool on) {
  // Setting the same value again must not replace a ring in use, which would lose its states.
  if (on == rewindKept()) return;
  rewindingNow = false;
  unkept = true;
  if (on) {
    rewindRing.emplace(ringBytes);
    keep();  // the machine as it is now is the first state to go back to
  } else {
    rewindRing.reset();
  }
}

void Timeline::setRewinding(bool on) {
  rewindingNow = on && rewindRing && mode() == Mode::Free && machine.ready();
  if (rewindingNow) catchUp();
}

template <class Change>
bool Timeline::keepingControls(Change&& change) {
  // The controls are read before the change overwrites keyState and put back even when the change
  // fails.
  const ControlMask held = heldControls(machine.board);
  const bool changed = std::forward<Change>(change)();
  holdControls(machine.board, held);
  return changed;
}

bool Timeline::stepBack() {
  if (!rewindRing || mode() != Mode::Free || !machine.ready()) return false;
  catchUp();
  return keepingControls([this] { return rewindRing->stepBack(machine, picture); });
}

void Timeline::forget() {
  if (rewindRing) rewindRing->clear();
  rewindingNow = false;
  unkept = true;
  undoKept = false;
}

// --- Saved states --------------------------------------------------------------------------------

std::optional<std::string> Timeline::load(std::span<const std::uint8_t> file) {
  if (!machine.ready()) return "the machine has not started";
  if (mode() == Mode::Recording) return "a movie is being recorded";
  if (mode() == Mode::Playing) return "a movie is playing";
  // Written to scratch, not beforeLoad, so that a refused file leaves an earlier load still
  // undoable. The swap below exchanges two buffers of equal size, so scratch always has room for
  // the next load.
  writeRawState(machine, std::span(scratch).first<kRawStateSize>());
  std::optional<std::string> fault;
  keepingControls([&] {
    fault = loadState(machine, file);
    return !fault;
  });
  if (fault) return fault;
  std::swap(beforeLoad, scratch);
  undoKept = true;
  machine.board.redrawSurface(picture);
  keep();  // rewinding runs back through the load into what came before it
  return std::nullopt;
}

bool Timeline::undoLoad() {
  if (!canUndoLoad()) return false;
  const bool restored = keepingControls([this] { return !readRawState(machine, beforeLoad); });
  if (!restored) return false;  // the machine's own sections: never
  undoKept = false;
  machine.board.redrawSurface(picture);
  keep();
  return true;
}

// --- Movies --------------------------------------------------------------------------------------

void Timeline::recordFromHere() {
  if (mode() != Mode::Free || !machine.ready()) return;
  // runFrame tests rewinding first and stepBack refuses during a movie, so a rewind left on would
  // let no frame run.
  rewindingNow = false;
  recorder.emplace(MovieRecorder::fromHere(machine));
}

void Timeline::recordFromPowerOn(std::uint64_t seed) {
  if (mode() != Mode::Free || !machine.ready()) return;
  rewindingNow = false;
  recorder.emplace(MovieRecorder::fromPowerOn(machine, picture, seed));
  keep();
}

std::optional<Movie> Timeline::stopRecording() {
  if (!recorder) return std::nullopt;
  Movie movie = recorder->finish(machine);
  recorder.reset();
  return movie;
}

std::optional<std::string> Timeline::play(Movie movie) {
  if (mode() == Mode::Recording) return "a movie is being recorded";
  if (mode() == Mode::Playing) return "a movie is playing";
  // Begun as a local, so that a refused movie leaves the mode Free and a rewind in progress going.
  MoviePlayer starting(std::move(movie));
  if (auto fault = starting.begin(machine, picture)) return fault;
  rewindingNow = false;
  player.emplace(std::move(starting));
  keep();
  return std::nullopt;
}

std::string Timeline::stopPlayback() {
  if (!player) return {};
  std::string verdict = player->verdict();
  player.reset();
  return verdict;
}

}  // namespace vorlix
