// Input movies: a recording plays back "verified" on another machine, from power-on and from a
// state, whatever keys the board does not read were held; a changed frame makes it diverge at
// the first check after the change; damaged text is refused with its line; input scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "Movie.h"
#include "RomSet.h"
#include "StateBytes.h"

namespace vorlix::test {
namespace {

// Column n of a frame line is bit n of the controls, counted from 0: in "...RF..." the R stands in
// column 3 and the F in column 4, which gives 0x08 | 0x10 = 0x18.
constexpr std::uint8_t kRight = 1 << 3;  // the columns of kMovieControls
constexpr std::uint8_t kFire = 1 << 4;

// A program whose state keeps every key it saw and every pseudo-random byte it drew: it adds
// the joystick port and port 0x2000 into two bytes of RAM over and over, and puts random codes
// into the playfield and the sprites' columns.
//   4000: CLI
//   4001: LDA $2010 ; CLC ; ADC $40 ; STA $40
//   4009: LDA $2000 ; CLC ; ADC $41 ; STA $41
//   4011: LDA $0400 ; STA $1000,X ; STA $13D0,X ; INX ; JMP $4001
//   4100: INC $42 ; RTI
RomSet keyedRom() {
  RomSet roms;
  // The closing jump goes to 0x4001, past the CLI, so the loop runs for good with interrupts
  // enabled. Since the two sums in RAM are never cleared by the program, a key or random byte that
  // differs in one frame still shows in later ones.
  roms.put(0x4000, {0x58, 0xAD, 0x10, 0x20, 0x18, 0x65, 0x40, 0x85, 0x40, 0xAD,
                    0x00, 0x20, 0x18, 0x65, 0x41, 0x85, 0x41, 0xAD, 0x00, 0x04,
                    0x9D, 0x00, 0x10, 0x9D, 0xD0, 0x13, 0xE8, 0x4C, 0x01, 0x40});
  roms.put(0x4100, {0xE6, 0x42, 0x40});
  // The second vector leads to INC $42 ; RTI, so RAM also depends on how many interrupts were
  // taken.
  roms.vectors(0x4000, 0x4100);
  // 73 is odd, so any 256 consecutive bytes hold each value once: k = 0 gives 5, k = 1 gives 78, k
  // = 4 gives 297 - 256 = 41. Different codes therefore draw different pictures.
  for (std::size_t k = 0; k < roms.gfx.size(); ++k)
    roms.gfx[k] = static_cast<std::uint8_t>(k * 73 + 5);
  return roms;
}

// One finished run: the movie, and the raw state its machine ended in. The constructor does all
// the work, so tests can hold a Recording as const and change copies of its movie.
struct Recording {
  std::unique_ptr<Machine> machine = startedMachine(keyedRom());
  ImageSurface surface;
  Movie movie;
  std::vector<std::uint8_t> finalState;

  // 95 frames with the keys changing, two Resets, frame skip changes (one after the last frame),
  // and keys the board does not read held now and then.
  explicit Recording(bool fromPowerOn, int checkEvery = 10) {
    // These frames come before the recorder exists and are not in the movie. A recording from
    // power-on must not depend on them, while one made by fromHere starts from the state they lead
    // to.
    for (int i = 0; i < 12; ++i) machine->runFrame(surface);  // somewhere past power-on
    MovieRecorder recorder = fromPowerOn
                                 ? MovieRecorder::fromPowerOn(*machine, surface, 77, checkEvery)
                                 : MovieRecorder::fromHere(*machine, checkEvery);
    for (int frame = 0; frame < 95; ++frame) {
      // Right is held for 3 passes in 7 and Ctrl for 1 in 11. The loop counts from 0 but movie
      // frames count from 1, so pass 9 is frame 10.
      machine->board.keyState[kKeyRight] = static_cast<std::uint8_t>(frame % 7 < 3);
      machine->board.keyState[kKeyCtrl] = static_cast<std::uint8_t>(frame % 11 == 0);
      // Escape and key 200 are the keys the board does not read. They change at their own pace
      // here, and the movie must play back the same without them.
      machine->board.keyState[kKeyEscape] = static_cast<std::uint8_t>(frame % 2);
      machine->board.keyState[200] = static_cast<std::uint8_t>(frame % 3 == 0);
      // The frame skip is set straight on the machine, with no call to the recorder, which has to
      // pick up the change itself. Resets, in contrast, must go through the recorder to become
      // steps of the movie.
      if (frame == 30) machine->frameSkip = 1;
      if (frame == 40 || frame == 41) recorder.reset(*machine, surface);
      if (frame == 70) machine->frameSkip = 2;
      recorder.runFrame(*machine, surface);
    }
    // This Reset and the frame skip after it follow the last frame, so no later frame carries
    // them. Playback reaches the recorded end state only if steps behind the last frame are kept
    // and carried out too.
    recorder.reset(*machine, surface);
    machine->frameSkip = 3;
    // Keys pressed after the last frame are no part of the run.
    machine->board.keyState[kKeyUp] = 1;
    machine->board.keyState[kKeyEscape] = 1;
    // The movie has to be finished before the state is taken and with nothing run in between,
    // since both describe the same moment.
    movie = recorder.finish(*machine);
    finalState = rawState(*machine);
  }
};

// Plays a movie on a new machine of the program; returns the verdict.
std::string play(const Movie& movie, std::vector<std::uint8_t>* finalState = nullptr) {
  auto machine = startedMachine(keyedRom());
  ImageSurface surface;
  MoviePlayer player(movie);
  // A refused movie never enters the loop below. The prefix keeps a refusal apart from the
  // player's own verdicts, so one string comparison covers both.
  if (auto fault = player.begin(*machine, surface)) return "refused: " + *fault;
  while (!player.finished()) player.runFrame(*machine, surface);
  // This holds for diverging movies as well: playback goes on to the last frame after a failed
  // check, and the verdict still names the check that failed first.
  EXPECT_EQ(player.framesRun(), movie.frames);
  if (finalState != nullptr) *finalState = rawState(*machine);
  return player.verdict();
}

TEST(Movie, RecordingPlaysBackVerifiedThroughItsText) {
  for (const bool fromPowerOn : {true, false}) {
    const Recording recording(fromPowerOn);
    EXPECT_EQ(recording.movie.frames, 95);
    const std::string text = movieText(recording.movie);
    const MovieRead read = parseMovie(text);
    ASSERT_EQ(read.fault, std::nullopt) << fromPowerOn;
    // Writing the parsed movie again must give the same text, which shows that reading lost
    // nothing the text holds.
    EXPECT_EQ(movieText(read.movie), text);
    EXPECT_EQ(read.movie.fromPowerOn, fromPowerOn);
    std::vector<std::uint8_t> finalState;
    EXPECT_EQ(play(read.movie, &finalState), "verified") << fromPowerOn;
    // The board's state at the end is the recording's, but for the keys pressed after it.
    std::vector<std::uint8_t> expected = recording.finalState;
    const Movie& movie = read.movie;
    auto replay = startedMachine(keyedRom());
    ASSERT_EQ(readRawState(*replay, expected), std::nullopt);
    // The search runs backwards because the movie ends with a Reset and a frame skip change, not
    // with a frame. The last frame is pass 94 of the recording, where 94 % 7 = 3 and 94 % 11 = 6,
    // so neither Right nor Ctrl was down.
    const auto lastFrame =
        std::find_if(movie.steps.rbegin(), movie.steps.rend(),
                     [](const MovieStep& s) { return s.kind == MovieStep::Kind::frame; });
    // The recording's raw state includes Up and Escape, pressed after its last frame. Loading it
    // into a spare machine and holding the last frame's controls there gives the key bytes that
    // playback leaves, so the two states can be compared byte for byte.
    holdControls(replay->board, lastFrame->controls);
    expected = rawState(*replay);
    EXPECT_EQ(difference(finalState, expected), "") << fromPowerOn;
  }
}

TEST(Movie, AChangedFrameDivergesAtTheFirstCheckAfterIt) {
  const Recording recording(true);
  struct Case {
    const char* what;
    std::function<void(Movie&)> change;
    std::string verdict;
  };
  // Finds a frame by its number, counted from 1. The counter moves only on frame steps, because &&
  // skips ++n for events and checks. It returns a reference into the movie, so the cases change
  // the step in place.
  auto frameStep = [](Movie& movie, int frame) -> MovieStep& {
    int n = 0;
    for (MovieStep& step : movie.steps) {
      if (step.kind == MovieStep::Kind::frame && ++n == frame) return step;
    }
    throw std::out_of_range("no such frame");
  };
  // Checks fall after frames 10, 20 and so on up to 90, and the final hash after frame 95. A
  // change in frame 10 is caught by the check at 10, one in frame 11 only at 20, and one in frame
  // 93 only at the end. The xor flips a key whichever way it was recorded, so the input is sure to
  // differ.
  const Case cases[] = {
      {"as recorded", [](Movie&) {}, "verified"},
      {"fire added to frame 1", [&](Movie& m) { frameStep(m, 1).controls ^= kFire; },
       "diverged at frame 10"},
      {"right let go in frame 10", [&](Movie& m) { frameStep(m, 10).controls ^= kRight; },
       "diverged at frame 10"},
      {"right let go in frame 11", [&](Movie& m) { frameStep(m, 11).controls ^= kRight; },
       "diverged at frame 20"},
      {"fire in frame 93, after the last check",
       [&](Movie& m) { frameStep(m, 93).controls ^= kFire; }, "diverged at frame 95"},
      {"another seed", [](Movie& m) { m.seed = 78; }, "diverged at frame 10"},
      {"another frame skip at the start", [](Movie& m) { m.frameSkip = 2; },
       "diverged at frame 10"},
      {"a Reset left out",
       [](Movie& m) {
         // This removes the first of the two neighbouring Resets, which stands after frame 40. The
         // check at 40 still passes, frame 41 is the first to differ, and the check at 50 reports
         // it.
         m.steps.erase(std::find_if(m.steps.begin(), m.steps.end(), [](const MovieStep& s) {
           return s.kind == MovieStep::Kind::reset;
         }));
       },
       "diverged at frame 50"},
      {"another final hash", [](Movie& m) { m.finalHash ^= 1; }, "diverged at frame 95"},
  };
  for (const Case& c : cases) {
    // Each case works on its own copy, so changes do not add up from one case to the next.
    Movie movie = recording.movie;
    c.change(movie);
    EXPECT_EQ(play(movie), c.verdict) << c.what;
  }
}

TEST(Movie, IsRefusedWhereItCannotStartAndThenChangesNothing) {
  const Recording fromPowerOn(true);
  const Recording fromState(false);
  struct Case {
    const char* what;
    Movie movie;
    const char* fault;
  };
  Movie otherSet = fromPowerOn.movie;
  otherSet.romSetHash ^= 1;
  Movie damagedState = fromState.movie;
  // One byte short is enough: a state of the wrong length must be turned down before any of it
  // reaches the machine.
  damagedState.state.resize(damagedState.state.size() - 1);
  for (const Case& c : {Case{"another ROM set", otherSet, "recorded with another ROM set ("},
                        Case{"a damaged state", damagedState, "the movie's state: damaged: "}}) {
    auto machine = startedMachine(keyedRom());
    ImageSurface surface;
    // A frame is run first so that the machine is no longer as it was started. A begin() that
    // powered it on before refusing would then show in the comparison.
    machine->runFrame(surface);
    const auto before = everything(*machine);
    MoviePlayer player(c.movie);
    const auto fault = player.begin(*machine, surface);
    ASSERT_TRUE(fault) << c.what;
    // rfind(text, 0) == 0 means "starts with". The fault goes on after the expected part with
    // details that are not pinned here.
    EXPECT_EQ(fault->rfind(c.fault, 0), 0u) << c.what << ": " << *fault;
    EXPECT_EQ(everything(*machine), before) << c.what;
    // A refusal does not count as finished, so a caller has to look at the result of begin()
    // before looping on finished(), as play() does.
    EXPECT_FALSE(player.finished());
  }
}

// With no frames there is no runFrame() in which to compare the final hash, so begin() has to
// settle the verdict. It names frame 0, the number of frames run so far.
TEST(Movie, AMovieOfNoFramesIsCheckedAtOnce) {
  auto machine = startedMachine(keyedRom());
  ImageSurface surface;
  MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, 5);
  const Movie movie = recorder.finish(*machine);
  EXPECT_EQ(play(movie), "verified");
  Movie other = movie;
  other.finalHash ^= 1;
  EXPECT_EQ(play(other), "diverged at frame 0");
}

// Replaces the first occurrence only. If the text to replace is missing, the test fails here and
// names it; otherwise a misspelt pattern would hand an undamaged movie to the parser.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// What each format's check sees: format 2 on hashes what decides the game's future and nothing of
// the picture or the held keys, so that a state that grows a section keeps its movies; format 1
// keeps hashing the sections as it always did.
TEST(MovieCheck, EachFormatHashesItsOwnList) {
  struct Change {
    const char* what;
    std::function<void(Machine&)> change;
    bool format1Sees;
    bool format2Sees;
  };
  // Each change must really alter the machine. Reading kRandomA is itself the change, as it draws
  // from the generator, and the frame skip goes to 2 from 1 and to 1 from anything else, so it
  // always differs and stays in range.
  const Change changes[] = {
      {"a register", [](Machine& m) { m.cpu.a ^= 1; }, true, true},
      {"the cycle count", [](Machine& m) { m.cpu.cycleCount += 1; }, true, true},
      {"work RAM", [](Machine& m) { m.board.memory[0x0300] ^= 1; }, true, true},
      {"memory above the mirror", [](Machine& m) { m.board.memory[0x9000] ^= 1; }, true, true},
      {"the generator", [](Machine& m) { m.board.boardRead(kRandomA, m.cpu); }, true, true},
      {"the frame count", [](Machine& m) { ++m.frameCount; }, true, true},
      {"the frame skip", [](Machine& m) { m.frameSkip = m.frameSkip == 1 ? 2 : 1; }, true, true},
      {"the frame buffer", [](Machine& m) { m.board.frameBuffer[2][3][4] ^= 1; }, true, false},
      {"a held control", [](Machine& m) { m.board.keyState[kKeyCtrl] ^= 1; }, false, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    auto machine = startedMachine(keyedRom());
    ImageSurface surface;
    for (int i = 0; i < 5; ++i) machine->runFrame(surface);
    // Both hashes are taken before the change, on the same machine, so the change is the only
    // thing that can move them.
    const std::uint64_t before1 = movieCheck(*machine, 1);
    const std::uint64_t before2 = movieCheck(*machine, 2);
    EXPECT_EQ(before1, stateHash(*machine));
    EXPECT_EQ(before2, futureHash(*machine));
    c.change(*machine);
    // Comparing with the expected flag tests both directions: a listed part must move the hash,
    // and an unlisted one, such as the frame buffer in format 2, must leave it alone.
    EXPECT_EQ(movieCheck(*machine, 1) != before1, c.format1Sees);
    EXPECT_EQ(movieCheck(*machine, 2) != before2, c.format2Sees);
  }
}

// A recording is of this build's format, and a movie read from text keeps the format it names:
// the format decides the hash its checks are compared with.
TEST(MovieCheck, AMovieKeepsItsFormat) {
  auto machine = startedMachine(keyedRom());
  ImageSurface surface;
  // With a check every 2 frames, 5 frames give checks at 2 and 4 and the final hash at 5.
  MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, 9, 2);
  for (int i = 0; i < 5; ++i) recorder.runFrame(*machine, surface);
  Movie movie = recorder.finish(*machine);
  EXPECT_EQ(movie.format, kMovieFormat);
  EXPECT_EQ(movie.finalHash, futureHash(*machine));
  const std::string text = movieText(movie);
  EXPECT_EQ(text.substr(0, 15), "vorlix-movie 2\n");
  EXPECT_EQ(play(parseMovie(text).movie), "verified");
  // Only the number in the header changes; the hashes stay those of format 2. The player now
  // compares them with format 1's hash, so the very first check, at frame 2, fails.
  const MovieRead relabelled = parseMovie(replaced(text, "movie 2", "movie 1"));
  ASSERT_EQ(relabelled.fault, std::nullopt);
  EXPECT_EQ(relabelled.movie.format, 1);
  EXPECT_EQ(play(relabelled.movie), "diverged at frame 2");
  EXPECT_EQ(movieText(relabelled.movie).substr(0, 15), "vorlix-movie 1\n");
}

// A small movie to damage line by line: header, three frames, a check, the end.
constexpr std::string_view kSmallMovie =
    "vorlix-movie 1\n"
    "program 0.0.2\n"
    "roms 0123456789abcdef\n"
    "start power-on 42 3\n"
    "# a comment\n"
    "........\n"
    "...RF...\r\n"
    "reset\n"
    "frame-skip 2\n"
    "UDLRF123   \n"
    "check 3 00000000000000ff\n"
    "\n"
    "end 3 fedcba9876543210\n";

TEST(MovieText, IsReadStrictlyWithTheLineOfAFault) {
  const MovieRead good = parseMovie(kSmallMovie);
  ASSERT_EQ(good.fault, std::nullopt);
  EXPECT_EQ(good.movie.seed, 42u);
  EXPECT_EQ(good.movie.frames, 3);
  EXPECT_EQ(good.movie.romSetHash, 0x0123456789ABCDEFu);
  EXPECT_EQ(good.movie.finalHash, 0xFEDCBA9876543210u);
  // The six steps are two frames, the reset, the frame skip, the third frame and the check. The
  // comment, the blank line and the end line make no steps, yet they do count in the line numbers
  // of faults.
  ASSERT_EQ(good.movie.steps.size(), 6u);
  EXPECT_EQ(good.movie.steps[1].controls, kRight | kFire);
  EXPECT_EQ(good.movie.steps[4].controls, 0xFF);
  EXPECT_EQ(good.movie.steps[5].hash, 0xFFu);

  struct Case {
    std::string text;
    const char* fault;
  };
  const Case cases[] = {
      {"", "not a Vorlix movie: nothing in it"},
      {"# only a comment\n\n", "not a Vorlix movie: nothing in it"},
      {"hello\n", "line 1: not a Vorlix movie"},
      {replaced(kSmallMovie, "movie 1", "movie 3"),
       "line 1: movie format 3 is newer than this build reads (2)"},
      {replaced(kSmallMovie, "movie 1", "movie 0"), "line 1: movie format 0 is unknown"},
      {replaced(kSmallMovie, "movie 1", "movie x"), "line 1: no format"},
      {replaced(kSmallMovie, "program 0.0.2\n", ""), "line 2: \"program <version>\" expected"},
      {replaced(kSmallMovie, "0123456789abcdef", "0123456789abcde"),
       "line 3: \"roms <16 hex digits>\""},
      {replaced(kSmallMovie, "power-on 42 3", "power-on 42 4"),
       "line 4: the frame skip is not 1, 2 or 3"},
      {replaced(kSmallMovie, "power-on 42", "power-on -42"), "line 4: the seed is not a number"},
      {replaced(kSmallMovie, "power-on 42 3", "state"),
       "line 6: \"state <base64>\" lines expected"},
      {replaced(kSmallMovie, "...RF...", "...FR..."),
       "line 7: column 4 of a frame line is 'F', 'R' or '.' expected"},
      {replaced(kSmallMovie, "...RF...", "...RF.."), "line 7: a frame line has 8 columns, not 7"},
      {replaced(kSmallMovie, "reset", "resets"), "line 8: \"resets\" is no frame, event or check"},
      {replaced(kSmallMovie, "...RF...", "...RF... 2"),
       "line 7: a frame line takes nothing after it"},
      {replaced(kSmallMovie, "frame-skip 2", "frame-skip 0"),
       "line 9: \"frame-skip\" takes 1, 2 or 3"},
      {replaced(kSmallMovie, "reset", "reset now"), "line 8: \"reset\" takes nothing after it"},
      {replaced(kSmallMovie, "check 3", "check 2"), "line 11: check at frame 2 after 3 frames"},
      {replaced(kSmallMovie, "check 3 00000000000000ff", "check 3 ff"),
       "line 11: \"check <frame> <16 hex digits>\""},
      {replaced(kSmallMovie, "end 3", "end 4"), "line 13: end at frame 4 after 3 frames"},
      {replaced(kSmallMovie, "end 3 fedcba9876543210\n", ""),
       "no \"end\" line: the movie is cut short"},
      {std::string(kSmallMovie) + "........\n", "line 14: a line after \"end\""},
      {std::string(kSmallMovie) + "# fine\n\n", nullptr},
      {replaced(kSmallMovie, "...RF...", "...RF...  \t"), nullptr},  // blanks at the end only
      {replaced(kSmallMovie, "...RF...", " ...RF..."),
       "line 7: a line starts with a blank; only blanks at a line's end are allowed"},
      {replaced(kSmallMovie, "reset", "\treset"), "line 8: a line starts with a blank"},
  };
  for (const Case& c : cases) {
    const MovieRead read = parseMovie(c.text);
    if (c.fault == nullptr) {
      EXPECT_EQ(read.fault, std::nullopt) << c.text;
      continue;
    }
    ASSERT_TRUE(read.fault) << c.text;
    EXPECT_EQ(read.fault->rfind(c.fault, 0), 0u) << *read.fault;
  }
}

TEST(MovieText, AnEmbeddedStateIsCheckedAsBase64) {
  const Recording recording(false);
  const std::string text = movieText(recording.movie);
  ASSERT_EQ(parseMovie(text).fault, std::nullopt);
  // The newline in the pattern keeps it from matching "start state" in the header. Its 7
  // characters are skipped, so the index is that of the first base64 character.
  const std::size_t state = text.find("\nstate ") + 7;
  auto withCharacter = [&](char c) {
    std::string out = text;
    // Index 3 is the last place of the first group of four, where "=" could stand only if the data
    // ended there. More data follows, so it counts as padding inside.
    out[state + 3] = c;
    return out;
  };
  std::string shorter = text;
  shorter.erase(state + 3, 1);
  for (const auto& [what, damaged] : std::vector<std::pair<const char*, std::string>>{
           {"a character outside base64", withCharacter('!')},
           {"a length that is no multiple of 4", shorter},
           {"padding inside", withCharacter('=')}}) {
    const MovieRead read = parseMovie(damaged);
    ASSERT_TRUE(read.fault) << what;
    EXPECT_NE(read.fault->find("the embedded state is not base64"), std::string::npos)
        << *read.fault;
  }
}

TEST(InputScript, RepeatsFramesAndKeepsEvents) {
  const ScriptRead read = parseInputScript(
      "# start, then run right\n"
      "..... 1.. \n"
      ".....1.. 2\n"
      "reset\n"
      "...R.... 3\n"
      "frame-skip 1\n");
  ASSERT_TRUE(read.fault);
  EXPECT_EQ(*read.fault, "line 2: a frame line has 8 columns, not 5");
  EXPECT_EQ(parseInputScript("........ 2\n  ...R.... 3\n").fault,
            "line 2: a line starts with a blank; only blanks at a line's end are allowed");

  const ScriptRead good =
      parseInputScript(".....1.. 2\nreset\n...R.... 3\nframe-skip 1\n........\n");
  ASSERT_EQ(good.fault, std::nullopt);
  std::vector<std::pair<MovieStep::Kind, int>> steps;
  for (const MovieStep& step : good.steps) steps.emplace_back(step.kind, step.controls);
  using K = MovieStep::Kind;
  // A repeat count is expanded into separate frame steps, so 2 + 1 + 3 + 1 + 1 = 8 steps come out.
  // A frame skip step carries its value in controls, and a reset leaves 0 there.
  EXPECT_EQ(steps, (std::vector<std::pair<K, int>>{{K::frame, 1 << 5},
                                                   {K::frame, 1 << 5},
                                                   {K::reset, 0},
                                                   {K::frame, kRight},
                                                   {K::frame, kRight},
                                                   {K::frame, kRight},
                                                   {K::frameSkip, 1},
                                                   {K::frame, 0}}));
  for (const auto& [text, fault] : std::vector<std::pair<const char*, const char*>>{
           {"........ 0\n", "line 1: the repeat count is not a number from 1 up"},
           {"........ 2 3\n", "line 1: a frame line takes at most a repeat count after it"},
           {"........ 1000001\n", "line 1: more than 1000000 frames"},
           {"........ 999999\n........ 2\n", "line 2: more than 1000000 frames"},
           {"check 1 0000000000000000\n",
            "line 1: \"check 1 0000000000000000\" is no frame line"}}) {
    const ScriptRead bad = parseInputScript(text);
    ASSERT_TRUE(bad.fault) << text;
    EXPECT_EQ(bad.fault->rfind(fault, 0), 0u) << *bad.fault;
    // A script with a fault gives no steps at all, not even those of the good lines before it.
    EXPECT_TRUE(bad.steps.empty());
  }
}

}  // namespace
}  // namespace vorlix::test
