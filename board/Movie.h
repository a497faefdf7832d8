// Input movies (Movie.cpp): a run of the machine as the cabinet controls held in each frame, from
// power-on with a given seed or from an embedded state, with hashes of the machine's state along
// the way and at the end, so that playing it back says "verified" or "diverged at frame N". The
// file is text of its own format (.vmovie), described in docs/saved-files.md.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MachineState.h"

namespace vorlix {

// The format this build writes. Each format names the hash its checks hold (movieCheck); every
// format since the first is still read and verified.
inline constexpr int kMovieFormat = 2;
inline constexpr int kOldestMovieFormat = 1;
inline constexpr std::size_t kMaxMovieFile = std::size_t{32} << 20;  // larger files are refused

// The cabinet controls in the columns of a frame line (kCabinetControls' columns), with the
// letter each column shows when its control is held ('.' when not).
struct MovieControl {
  char letter;
  std::uint8_t code;  // keyState index
};
constexpr std::array<MovieControl, kCabinetControls.size()> movieControls() {
  std::array<MovieControl, kCabinetControls.size()> columns{};
  for (const CabinetControl& control : kCabinetControls) {
    columns[control.column] = {control.letter, control.code};
  }
  return columns;
}
inline constexpr auto kMovieControls = movieControls();
static_assert(kMovieControls.size() == kCabinetCodes, "a cabinet control without a column");

// A frame line of a movie of this format has this many columns: those of the controls it knew.
constexpr std::size_t movieColumns(int format) {
  std::size_t n = 0;
  for (const CabinetControl& control : kCabinetControls) n += control.sinceMovie <= format ? 1 : 0;
  return n;
}

// The controls held on the board, bit i for kMovieControls[i]; and setting them so.
ControlMask heldControls(const Board& board);
void holdControls(Board& board, ControlMask controls);

struct MovieStep {
  enum class Kind : std::uint8_t {
    frame,      // one frame with `controls` held
    reset,      // the Reset command, between frames
    frameSkip,  // frame skip becomes `controls` (1 to 3), between frames
    check,      // the machine's hash here (movieCheck) is `hash`
  };
  Kind kind = Kind::frame;
  ControlMask controls = 0;
  std::uint64_t hash = 0;
};

struct Movie {
  int format = kMovieFormat;  // which hash its checks hold
  std::string program;        // the version of the build that recorded it
  std::uint64_t romSetHash = 0;
  bool fromPowerOn = true;
  std::uint64_t seed = 0;                // power-on: the generator's seed
  int frameSkip = kFrameSkip.byDefault;  // power-on: the frame skip at the start
  std::vector<std::uint8_t> state;       // otherwise: the state file it starts from
  std::vector<MovieStep> steps;
  std::int64_t frames = 0;      // frame steps
  std::uint64_t finalHash = 0;  // movieCheck after the last step
};

// The hash that a movie of the given format checks: format 1 stateHash, format 2 on futureHash.
std::uint64_t movieCheck(const Machine& machine, int format);

struct MovieRead {
  std::optional<std::string> fault;  // "line 12: ...", with the reason
  Movie movie;
};

MovieRead parseMovie(std::string_view text);
std::string movieText(const Movie& movie);
MovieRead readMovieFile(const std::filesystem::path& file);
[[nodiscard]] std::optional<std::string> writeMovieFile(const Movie& movie,
                                                        const std::filesystem::path& file);

// An input script for a run to record: frame lines as in a movie, each optionally followed by a
// repeat count ("....F... 30"), "reset", "frame-skip N" and comments. Frames and events only.
inline constexpr std::int64_t kMaxScriptFrames = 1'000'000;
struct ScriptRead {
  std::optional<std::string> fault;
  std::vector<MovieStep> steps;
};
ScriptRead parseInputScript(std::string_view text);

// Records a movie while the client runs the machine through it: every frame and every Reset of
// the recording go through the recorder: a frame run past it, a state loaded or a step back of the
// rewind ring would make the movie diverge, so a client ends the recording before any of them.
// Frame skip changes are noticed by themselves. Allocates nothing per frame for the first hour.
class MovieRecorder {
 public:
  static constexpr int kCheckEvery = 60;  // frames between two hashes of the state

  // Puts the machine at power-on with seed (Machine::powerOn) and records from there.
  static MovieRecorder fromPowerOn(Machine& machine, PictureSurface& surface, std::uint64_t seed,
                                   int checkEvery = kCheckEvery);
  // Records from the machine's state as it is, which the movie embeds.
  static MovieRecorder fromHere(const Machine& machine, int checkEvery = kCheckEvery);

  // One frame with the controls held now.
  void runFrame(Machine& machine, PictureSurface& surface);
  void reset(Machine& machine, PictureSurface& surface);
  // The movie so far, ended with the machine's state as it is now.
  Movie finish(const Machine& machine);
  std::int64_t frames() const { return movie.frames; }

 private:
  MovieRecorder(const Machine& machine, int checkEvery);
  Movie movie;
  int checkEvery;
  int lastFrameSkip;
  void noteFrameSkip(const Machine& machine);
};

// Plays a movie: the controls of each frame are held, its Resets and frame skip changes made,
// and the hashes compared. The client runs it frame by frame until finished().
class MoviePlayer {
 public:
  explicit MoviePlayer(Movie movie);

  // Puts the machine at the movie's start: power-on with its seed and frame skip, or its state
  // (the surface redrawn). Refuses a movie of another ROM set or an embedded state that cannot be
  // loaded, with the reason, and then leaves the machine untouched.
  [[nodiscard]] std::optional<std::string> begin(Machine& machine, PictureSurface& surface);
  // The next frame, and any Reset or frame skip change before it. After the last frame the
  // final state is checked and the movie is finished. Does nothing once finished.
  void runFrame(Machine& machine, PictureSurface& surface);

  bool finished() const { return done; }
  std::int64_t framesRun() const { return ran; }
  std::int64_t frames() const { return movie.frames; }
  // The frame of the first check (or the end) where the state differed from the recorded one.
  std::optional<std::int64_t> divergedAt() const { return diverged; }
  // "verified" or "diverged at frame N" once finished; empty before.
  std::string verdict() const;

 private:
  Movie movie;
  std::size_t next = 0;  // steps done
  std::int64_t ran = 0;
  std::optional<std::int64_t> diverged;
  bool done = false;
  void runEvents(Machine& machine, PictureSurface& surface);
  void check(std::uint64_t expected, const Machine& machine);
  void finishIfLast(Machine& machine, PictureSurface& surface);
};

}  // namespace vorlix
