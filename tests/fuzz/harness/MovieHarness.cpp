/*
 * Passes one text through both the script parser and the movie parser; the movie, if it reads,
 * then goes on to a player. It is written out and read back before it is moved into the player,
 * and the player's machine is first put back to its saved sections, so that no input meets the
 * state an earlier one left.
 */
#include "MovieHarness.h"

#include <string_view>

#include "Describe.h"
#include "Movie.h"
#include "StateBytes.h"
#include "StateHarness.h"

namespace vorlix::fuzz {

namespace {

struct Fixture {
  std::unique_ptr<Machine> machine = harnessMachine();
  std::vector<std::uint8_t> sections = test::rawState(*machine);
  ImageSurface surface;
};

}  // namespace

std::optional<std::string> runMovieInput(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const ScriptRead script = parseInputScript(text);
  if (!script.fault && script.steps.size() > std::size_t{kMaxScriptFrames} * 2) {
    return describe("a script of ", script.steps.size(), " steps");
  }

  MovieRead read = parseMovie(text);
  if (read.fault) return std::nullopt;
  const std::string written = movieText(read.movie);
  const MovieRead again = parseMovie(written);
  if (again.fault) return describe("the movie written out is refused: ", *again.fault);
  // Compares the two written texts and not the input, which need not be laid out as movieText
  // writes it.
  if (movieText(again.movie) != written) return "the movie written out reads back otherwise";

  static Fixture f;
  Machine& machine = *f.machine;
  if (auto fault = readRawState(machine, f.sections)) {
    return describe("the harness machine's own sections were refused: ", *fault);
  }
  const std::vector<std::uint8_t> before = test::everything(machine);
  // Taken before the move below, after which read.movie can no longer be relied on.
  const std::int64_t frames = read.movie.frames;
  MoviePlayer player(std::move(read.movie));
  if (const auto fault = player.begin(machine, f.surface)) {
    if (const std::string changed = test::difference(test::everything(machine), before);
        !changed.empty()) {
      return describe("the refused movie (", *fault, ") changed the machine: ", changed);
    }
    return std::nullopt;
  }
  // With 10 frames in the movie the loop stops after 6 calls; with 4 it may stop early, and
  // finished() must then coincide with framesRun() reaching 4.
  for (int i = 0; i < kMovieInputFrames && !player.finished(); ++i)
    player.runFrame(machine, f.surface);
  if (player.framesRun() > frames)
    return describe(player.framesRun(), " frames of ", frames, " run");
  if (player.finished() != (player.framesRun() == frames)) return "finished before the last frame";
  if (player.finished() && player.verdict().empty()) return "finished without a verdict";
  return std::nullopt;
}

}  // namespace vorlix::fuzz
