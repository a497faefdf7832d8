/*
 * Runs the machine frame by frame and makes its past reachable, through a ring of kept states, an
 * undo for the last loaded state, and movies. A frame goes to the recorder, the player or the
 * plain machine, depending on which of the first two is set, and rewinding and loading work only
 * when neither is. Loads and undos are themselves added to the ring, so rewinding can pass back
 * through them.
 */
#include "Timeline.h"

#include <utility>

namespace vorlix {

Timeline::Timeline(Machine& driven, PictureSurface& surface, std::size_t ringBytes)
    : machine(driven),
      picture(surface),
      rewindRing(ringBytes),
      beforeLoad(kRawStateSize),
      scratch(kRawStateSize) {}

Timeline::Mode Timeline::mode() const {
  if (recorder) return Mode::Recording;
  if (player) return Mode::Playing;
  return Mode::Free;
}

// --- Frames --------------------------------------------------------------------------------------

void Timeline::runFrame(double frameStart) {
  if (rewindOn) {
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
  // The frame just run is not in the ring until keep stores it, which may be several frames later.
  unkept = true;
  // An interval of zero or less keeps each frame. A time below lastKept means the clock started
  // over; without that test nothing would be kept until it passed the old value again.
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
  if (!machine.ready()) return;
  rewindRing.push(machine);
  unkept = false;
}

// Going back has to start from the present frame, which the interval may have left out of the
// ring.
void Timeline::catchUp() {
  if (unkept) keep();
}

// --- Rewind --------------------------------------------------------------------------------------

void Timeline::setRewinding(bool on) {
  rewindOn = on && mode() == Mode::Free && machine.ready();
  if (rewindOn) catchUp();
}

// Puts the controls held before the change back after it, so a restored state does not replace
// what is being pressed now.
template <class Change>
bool Timeline::keepingControls(Change&& change) {
  const std::uint8_t held = heldControls(machine.board);
  const bool changed = std::forward<Change>(change)();
  holdControls(machine.board, held);
  return changed;
}

bool Timeline::stepBack() {
  if (mode() != Mode::Free || !machine.ready()) return false;
  catchUp();
  return keepingControls([this] { return rewindRing.stepBack(machine, picture); });
}

void Timeline::forget() {
  rewindRing.clear();
  rewindOn = false;
  // The present state is marked as not kept, so the next catchUp puts it into the emptied ring.
  unkept = true;
  undoKept = false;
}

// --- Saved states --------------------------------------------------------------------------------

std::optional<std::string> Timeline::load(std::span<const std::uint8_t> file) {
  if (!machine.ready()) return "the machine has not started";
  if (mode() == Mode::Recording) return "a movie is being recorded";
  if (mode() == Mode::Playing) return "a movie is playing";
  writeRawState(machine, std::span(scratch).first<kRawStateSize>());
  std::optional<std::string> fault;
  keepingControls([&] {
    fault = loadState(machine, file);
    return !fault;
  });
  if (fault) return fault;
  // The state before the load was written to scratch, so a failed load leaves an earlier undo
  // intact. Only success swaps it in.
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
  rewindOn = false;
  recorder.emplace(MovieRecorder::fromHere(machine));
}

void Timeline::recordFromPowerOn(std::uint64_t seed) {
  if (mode() != Mode::Free || !machine.ready()) return;
  rewindOn = false;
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
  // The player is installed only once begin succeeds, so a refused movie does not switch the mode
  // to Playing.
  MoviePlayer starting(std::move(movie));
  if (auto fault = starting.begin(machine, picture)) return fault;
  rewindOn = false;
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
