// The machine's course through time as the window drives it (Timeline.cpp): the rewind ring that
// records the frames as they run and runs them backwards, made only while the player has rewind
// on, the state kept before a load so that the load can be undone, and a movie being recorded or
// played. The frame loop runs its frames and Resets through it (FrameLoop::Frames). No window
// type is known here.
//
// While a movie records, nothing may change the machine's course outside the movie's own frames
// and Resets (a load, an undo, a step back): those are refused here, and change nothing. While one
// plays, not even a Reset: the window refuses that one (its Reset also restarts the loop's run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "MachineState.h"
#include "Movie.h"
#include "Rewind.h"

namespace vorlix {

class Timeline {
 public:
  // Unpaced, the ring records a state at most this often on the loop's clock rather than every
  // frame: it then holds the time the player saw, not a second of frames run at full speed.
  static constexpr double kUnpacedStateInterval = 1.0 / 60.0;

  // ringSize: the rewind ring's size in all, once rewind is on.
  Timeline(Machine& machine, PictureSurface& picture,
           std::size_t ringSize = RewindRing::kDefaultBytes);

  // --- What the frame loop runs ------------------------------------------------------------------
  // One frame forward (recorded or played when a movie is); while rewinding, one state back
  // instead.
  void runFrame();
  // After the frame, outside its timed part: the frame kept in the ring, when rewind is on.
  void afterFrame(double frameStart);
  void reset();  // the Reset command; in a recording, recorded
  // 0 (paced frames): the ring keeps every frame; otherwise at most one state per that many
  // seconds of the loop's clock.
  void setStateInterval(double seconds) { stateInterval = seconds; }

  // --- Rewind ------------------------------------------------------------------------------------
  // On, the ring is made and keeps the frames from now on; off, it is freed with its states.
  // Call it between frames.
  void setRewindKept(bool on);
  bool rewindKept() const { return rewindRing.has_value(); }
  // While on, every frame of the loop steps back one state. Refused (stays off) without the ring
  // and while a movie records or plays.
  void setRewinding(bool on);
  bool rewinding() const { return rewindingNow; }
  // One state back now, the picture redrawn; false at the ring's oldest state or when refused.
  bool stepBack();
  const RewindRing* ring() const { return rewindRing ? &*rewindRing : nullptr; }
  // The ring's states and the state kept for undoLoad dropped: the machine now runs another ROM
  // set, which they do not fit.
  void forget();

  // --- Saved states ------------------------------------------------------------------------------
  // Loads a state file; the state before it is kept for undoLoad. A refused file (another ROM
  // set, a newer format, damaged) and a load while a movie records or plays leave the machine
  // exactly as it was, and the fault says why. The picture shows the state's screen after it.
  [[nodiscard]] std::optional<std::string> load(std::span<const std::uint8_t> file);
  bool canUndoLoad() const { return undoKept && mode() == Mode::Free; }
  // Back to the state before the last load, once; false when there is none or it is refused.
  bool undoLoad();

  // --- Movies ------------------------------------------------------------------------------------
  enum class Mode { Free, Recording, Playing };
  Mode mode() const;
  // Starts a recording from the machine as it is (the movie embeds its state), or from power-on
  // with the generator seeded by seed. Ignored unless Free.
  void recordFromHere();
  void recordFromPowerOn(std::uint64_t seed);
  // Ends the recording: the movie up to now. Empty when none was recorded.
  std::optional<Movie> stopRecording();
  std::int64_t framesRecorded() const { return recorder ? recorder->frames() : 0; }
  // Starts playing: the machine goes to the movie's start. Refused unless Free, or when the movie
  // does not fit this machine (another ROM set, a state that cannot be loaded); then nothing
  // changed.
  [[nodiscard]] std::optional<std::string> play(Movie movie);
  bool playbackFinished() const { return player && player->finished(); }
  bool playbackDiverged() const { return player && player->divergedAt().has_value(); }
  std::int64_t framesPlayed() const { return player ? player->framesRun() : 0; }
  std::int64_t framesToPlay() const { return player ? player->frames() : 0; }
  // Ends the playback: "verified" or "diverged at frame N" when it ran to its end, else empty.
  std::string stopPlayback();

 private:
  void keep();     // the machine's state into the ring, as its newest, when there is one
  void catchUp();  // the ring's newest made the machine's own, when frames ran unkept
  // A load or a step back puts the controls back as the player holds them, since the board reads
  // keyState's entries and a state holds those of its own moment.
  template <class Change>
  bool keepingControls(Change&& change);

  Machine& machine;
  PictureSurface& picture;
  std::size_t ringBytes;  // the ring's size when it is made
  std::optional<RewindRing> rewindRing;
  double stateInterval = 0.0;
  double lastKept = 0.0;
  bool unkept = true;  // frames ran since the ring's newest state
  bool rewindingNow = false;
  std::vector<std::uint8_t> beforeLoad;  // a machine's sections
  std::vector<std::uint8_t> scratch;     // the same, while a load may still be refused
  bool undoKept = false;
  std::optional<MovieRecorder> recorder;
  std::optional<MoviePlayer> player;
};

}  // namespace vorlix
