// Input movies: the text format, its reader and writer, input scripts, the recorder and the
// player.
#include "Movie.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Files.h"
#include "Hash.h"
#include "Version.h"

namespace vorlix {

// --- Controls ------------------------------------------------------------------------------------

ControlMask heldControls(const Board& board) {
  // Bit i stands for kMovieControls[i], the same index as column i of a frame line, so masks and
  // text convert without a table. Any nonzero key byte counts as held: with the controls of
  // columns 0 and 2 down the mask is 1 | 4 = 5.
  ControlMask controls = 0;
  for (std::size_t i = 0; i < kMovieControls.size(); ++i) {
    if (board.keyState[kMovieControls[i].code] != 0)
      controls = static_cast<ControlMask>(controls | 1u << i);
  }
  return controls;
}

// Writes the entry of every movie control, 0 as well as 1, so a key left over from the previous
// frame is released. A movie format with fewer columns leaves the missing controls' bits 0, and
// they are released too.
void holdControls(Board& board, ControlMask controls) {
  for (std::size_t i = 0; i < kMovieControls.size(); ++i) {
    board.keyState[kMovieControls[i].code] = static_cast<std::uint8_t>((controls >> i) & 1);
  }
}

namespace {

constexpr std::string_view kMagic = "vorlix-movie";
// Only the writer depends on this; parseMovie joins the state lines before decoding, so files with
// other line lengths read as well.
constexpr std::size_t kStateLine = 76;  // base64 characters per line of an embedded state

// --- Words and numbers ---------------------------------------------------------------------------

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words are views into the line, so the text must outlive them. An empty line gives an empty
// vector; callers may use w[0] only for a line that Lines delivered, since Lines passes over blank
// ones.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    if (pos > start) out.push_back(line.substr(start, pos - start));
  }
  return out;
}

// Accepts a word only if all of it is one number that fits the type. from_chars would take a minus
// sign for signed types and stop quietly at a stray character, hence the sign test and the
// comparison of end. On false, out may already be written: "12x" leaves 12 in it.
template <class Number>
bool number(std::string_view text, Number& out, int base = 10) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Exactly 16 digits, leading zeros included, so a shortened hash is refused and the value cannot
// overflow 64 bits.
bool hash(std::string_view text, std::uint64_t& out) {
  return text.size() == 16 && number(text, out, 16);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out += '"';
  return out;
}

// A frame line's controls: column i holds kMovieControls[i]'s letter or '.'; a line has the
// columns of its movie's format.
std::optional<std::string> controls(std::string_view text, std::size_t columns, ControlMask& out) {
  // Checked before the loop, because the text's length is what bounds the index into
  // kMovieControls.
  if (text.size() != columns) {
    return "a frame line has " + std::to_string(columns) + " columns, not " +
           std::to_string(text.size());
  }
  out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A letter counts only in its own column; a valid letter in another control's column is a
    // fault, not a different spelling of the same mask.
    if (text[i] == kMovieControls[i].letter) {
      out = static_cast<ControlMask>(out | 1u << i);
    } else if (text[i] != '.') {
      return std::string("column ") + std::to_string(i + 1) + " of a frame line is '" + text[i] +
             "', '" + kMovieControls[i].letter + "' or '.' expected";
    }
  }
  return std::nullopt;
}

// The inverse of controls(): mask 5 gives the letters of columns 0 and 2 and dots elsewhere. Held
// bits at or above columns are dropped.
std::string controlsText(ControlMask held, std::size_t columns) {
  std::string text(columns, '.');
  for (std::size_t i = 0; i < columns; ++i) {
    if (((held >> i) & 1) != 0) text[i] = kMovieControls[i].letter;
  }
  return text;
}

// --- Lines ---------------------------------------------------------------------------------------

// The lines of a text with their numbers, line ends ("\n" or "\r\n") and trailing blanks removed;
// blank lines and comments ("#" first) are passed over.
class Lines {
 public:
  explicit Lines(std::string_view all) : text(all) {}
  bool next() {
    while (pos < text.size()) {
      // A last line without a line end makes find return npos, which min turns into the text's
      // size; pos then lands one past the size and the loop test ends the walk.
      const std::size_t end = std::min(text.find('\n', pos), text.size());
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      // Blank lines and comments are counted too, so the number in a message is the line's place
      // in the file.
      ++number;
      while (!line.empty() && (line.back() == '\r' || isBlank(line.back()))) line.remove_suffix(1);
      if (!line.empty() && line[0] != '#') {
        current = line;
        return true;
      }
    }
    // At the end the current line becomes empty while number stays at the last line, so a fault
    // about something absent names the place where the text stopped.
    current = {};
    return false;
  }
  std::string_view line() const { return current; }
  std::string at(const std::string& what) const {
    return "line " + std::to_string(number) + ": " + what;
  }

 private:
  // A view, not a copy: the text must outlive this object and the lines it hands out.
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;
  std::string_view current;
};

// The first line that starts with a blank, said with its number: the format allows blanks at a
// line's end only, so that a line means one thing to every reader.
std::optional<std::string> indentedLine(std::string_view text) {
  // A pass of its own over the whole text, run before parsing, so an indented line is reported
  // ahead of other faults, even ones further up. An indented comment is refused as well, since "#"
  // counts only as the first character.
  Lines lines(text);
  while (lines.next()) {
    if (isBlank(lines.line().front())) {
      return lines.at("a line starts with a blank; only blanks at a line's end are allowed");
    }
  }
  return std::nullopt;
}

// --- Base64, for an embedded state ---------------------------------------------------------------

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters of 6 bits each. A last group of n bytes is filled up with
// zero bits and yields n + 1 characters, then "=". The single byte 0x4D gives the group 0x4D0000,
// indices 19 and 16, and so "TQ==".
std::string toBase64(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? bytes[i + k] : 0u);
    for (std::size_t k = 0; k < 4; ++k) {
      text += k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return text;
}

// Empty text decodes to no bytes and succeeds. On false, out may hold the bytes of the groups
// before the bad one, so the caller must discard it.
bool fromBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const bool last = i + 4 == text.size();
      std::uint32_t value = 0;
      // Padding is accepted only in the last group, as its fourth character or as its third and
      // fourth together. After a "=" no ordinary character may follow, which the padding == 0 test
      // below ensures.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
      } else if (const auto at = kBase64.find(c); at != std::string_view::npos && padding == 0) {
        value = static_cast<std::uint32_t>(at);
      } else {
        return false;
      }
      group = group << 6 | value;
    }
    // Each "=" takes away one byte: "TQ==" has padding 2, so only the top byte of 0x4D0000, 0x4D,
    // is written.
    for (int k = 0; k < 3 - padding; ++k)
      out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
  }
  return true;
}

// --- The body's lines, shared by movies and input scripts ----------------------------------------

// Reads a body line that is an event or a frame line into step and sets matched; a frame line may
// be followed by a repeat count where repeat is given. Other lines leave matched false.
std::optional<std::string> eventOrFrame(const std::vector<std::string_view>& w, MovieStep& step,
                                        std::size_t columns, bool& matched,
                                        std::int64_t* repeat = nullptr) {
  // Set before the line is examined, so a malformed event still counts as recognized and keeps its
  // own message; only a line that is neither event nor frame clears it. The caller must make sure
  // that w has at least one word.
  matched = true;
  if (w[0] == "reset") {
    step = {MovieStep::Kind::reset, 0, 0};
    if (w.size() != 1) return std::string("\"reset\" takes nothing after it");
    return std::nullopt;
  }
  if (w[0] == "frame-skip") {
    int skip = 0;
    if (w.size() != 2 || !number(w[1], skip) || !kFrameSkip.holds(skip)) {
      return "\"frame-skip\" takes " + kFrameSkip.valuesText();
    }
    // The skip value travels in the controls field, which for this kind of step is no key mask;
    // movieText and MoviePlayer::runEvents read it back from there.
    step = {MovieStep::Kind::frameSkip, static_cast<std::uint8_t>(skip), 0};
    return std::nullopt;
  }
  // Any mix of control letters and dots passes here, whatever the order or length. A misplaced
  // letter or a wrong width then gets the exact message of controls() instead of being called an
  // unknown line. The event words are compared earlier, so they cannot be taken for frames.
  const bool frameLike = std::all_of(w[0].begin(), w[0].end(), [](char c) {
    return c == '.' || std::any_of(kMovieControls.begin(), kMovieControls.end(),
                                   [c](const MovieControl& m) { return m.letter == c; });
  });
  if (!frameLike) {
    matched = false;
    return std::nullopt;
  }
  step = {MovieStep::Kind::frame, 0, 0};
  if (auto fault = controls(w[0], columns, step.controls)) return fault;
  // Input scripts pass repeat, movies do not: in a movie each frame has its own line, which is
  // what keeps its frame count checkable.
  if (repeat != nullptr) {
    *repeat = 1;
    if (w.size() == 2 && (!number(w[1], *repeat) || *repeat < 1)) {
      return std::string("the repeat count is not a number from 1 up");
    }
    if (w.size() > 2) return std::string("a frame line takes at most a repeat count after it");
  } else if (w.size() != 1) {
    return std::string("a frame line takes nothing after it");
  }
  return std::nullopt;
}

// A script has no format of its own: a frame line may have the columns of any movie format, so
// that a script written before a control was added still reads, that control never held.
std::size_t scriptColumns(std::size_t width) {
  for (int format = kOldestMovieFormat; format <= kMovieFormat; ++format) {
    if (movieColumns(format) == width) return width;
  }
  // No format has this width. Returning the newest format's count makes controls() refuse the line
  // and name the width expected.
  return movieColumns(kMovieFormat);
}

// The message gets the number of the line read last, so it must be called before lines moves on.
MovieRead fail(const Lines& lines, const std::string& what) {
  MovieRead read;
  read.fault = lines.at(what);
  return read;
}

}  // namespace

// --- The format ----------------------------------------------------------------------------------

MovieRead parseMovie(std::string_view text) {
  // This fault already carries its line number; fail() would put a second one in front.
  if (auto indented = indentedLine(text)) {
    MovieRead read;
    read.fault = std::move(indented);
    return read;
  }
  Lines lines(text);
  Movie movie;
  std::vector<std::string_view> w;
  // At the end of the text w is empty, so each caller tests the result before it looks at w[0];
  // the order of the conditions below matters.
  auto nextWords = [&] {
    const bool more = lines.next();
    w = words(lines.line());
    return more;
  };

  if (!nextWords()) {
    MovieRead read;
    read.fault = "not a Vorlix movie: nothing in it";
    return read;
  }
  if (w[0] != kMagic) return fail(lines, "not a Vorlix movie");
  int format = 0;
  if (w.size() != 2 || !number(w[1], format))
    return fail(lines, "no format after \"vorlix-movie\"");
  // Refused before any other header line is read, so a movie from a newer build is reported as
  // newer and not as malformed.
  if (format > kMovieFormat) {
    return fail(lines, "movie format " + std::to_string(format) +
                           " is newer than this build reads (" + std::to_string(kMovieFormat) +
                           ")");
  }
  if (format < kOldestMovieFormat)
    return fail(lines, "movie format " + std::to_string(format) + " is unknown");
  movie.format = format;

  if (!nextWords() || w[0] != "program" || w.size() != 2)
    return fail(lines, "\"program <version>\" expected");
  movie.program = w[1];
  if (!nextWords() || w[0] != "roms" || w.size() != 2 || !hash(w[1], movie.romSetHash)) {
    return fail(lines, "\"roms <16 hex digits>\" expected");
  }
  if (!nextWords() || w[0] != "start")
    return fail(lines, "\"start power-on <seed> <frame skip>\" or \"start state\" expected");
  if (w.size() == 4 && w[1] == "power-on") {
    if (!number(w[2], movie.seed))
      return fail(lines, "the seed is not a number from 0 to 2^64 - 1");
    if (!number(w[3], movie.frameSkip) || !kFrameSkip.holds(movie.frameSkip)) {
      return fail(lines, "the frame skip is not " + kFrameSkip.valuesText());
    }
  } else if (w.size() == 2 && w[1] == "state") {
    movie.fromPowerOn = false;
  } else {
    return fail(lines, "\"start power-on <seed> <frame skip>\" or \"start state\" expected");
  }

  // From here on one line is always read ahead: w holds the next line to handle while more is
  // true. After "start state" the loop below stops at the first line that is no state line, and
  // the body starts with that one.
  bool more = nextWords();
  if (!movie.fromPowerOn) {
    std::string encoded;
    while (more && w[0] == "state") {
      if (w.size() != 2) return fail(lines, "\"state <base64>\" expected");
      encoded += w[1];
      // The bound is the base64 length of the largest state file: 4194304 bytes need 1398102
      // groups, or 5592408 characters, and 4194304 / 3 * 4 + 4 gives the same. Testing after every
      // line keeps an oversized movie from piling up its whole text here.
      if (encoded.size() > kMaxStateFile / 3 * 4 + 4)
        return fail(lines, "the embedded state is too large");
      more = nextWords();
    }
    if (encoded.empty())
      return fail(lines, "\"state <base64>\" lines expected after \"start state\"");
    if (!fromBase64(encoded, movie.state)) return fail(lines, "the embedded state is not base64");
  }

  for (; more; more = nextWords()) {
    MovieStep step;
    bool matched = false;
    if (auto fault = eventOrFrame(w, step, movieColumns(movie.format), matched))
      return fail(lines, *fault);
    if (matched) {
      // Counted as the lines go by, because "check" and "end" are compared with the count so far.
      if (step.kind == MovieStep::Kind::frame) ++movie.frames;
      movie.steps.push_back(step);
      continue;
    }
    std::int64_t frame = 0;
    std::uint64_t h = 0;
    if ((w[0] == "check" || w[0] == "end") &&
        (w.size() != 3 || !number(w[1], frame) || !hash(w[2], h))) {
      return fail(lines, "\"" + std::string(w[0]) + " <frame> <16 hex digits>\" expected");
    }
    if (w[0] == "check" || w[0] == "end") {
      // The number repeats what the frame lines above already say, so a lost or added line shows
      // at the next check: after three frame lines only "check 3" is accepted.
      if (frame != movie.frames) {
        return fail(lines, std::string(w[0]) + " at frame " + std::to_string(frame) + " after " +
                               std::to_string(movie.frames) + " frames");
      }
      if (w[0] == "end") {
        movie.finalHash = h;
        // Comments and blank lines may still follow, since Lines passes over them.
        if (nextWords()) return fail(lines, "a line after \"end\"");
        MovieRead read;
        read.movie = std::move(movie);
        return read;
      }
      // The frame number is not kept; the step's position among the frames gives it, and movieText
      // counts it again.
      movie.steps.push_back({MovieStep::Kind::check, 0, h});
      continue;
    }
    return fail(lines, quoted(lines.line()) + " is no frame, event or check");
  }
  // Success is returned only at "end", so a file that was not written to its last line never reads
  // as a shorter movie.
  MovieRead read;
  read.fault = "no \"end\" line: the movie is cut short";
  return read;
}

std::string movieText(const Movie& movie) {
  std::string text;
  // An estimate that avoids most regrowth, not a limit: base64 takes 4 characters for 3 bytes, and
  // a step is counted as one frame line.
  text.reserve(96 + movie.state.size() * 4 / 3 +
               movie.steps.size() * (movieColumns(movie.format) + 1));
  text += std::string(kMagic) + " " + std::to_string(movie.format) + "\n";
  text += "program " + movie.program + "\n";
  text += "roms " + hashText(movie.romSetHash) + "\n";
  if (movie.fromPowerOn) {
    text += "start power-on " + std::to_string(movie.seed) + " " + std::to_string(movie.frameSkip) +
            "\n";
  } else {
    text += "start state\n";
    const std::string encoded = toBase64(movie.state);
    for (std::size_t i = 0; i < encoded.size(); i += kStateLine) {
      text += "state " + encoded.substr(i, kStateLine) + "\n";
    }
  }
  const std::size_t columns = movieColumns(movie.format);
  // A legend for human readers. The leading "#" makes the parser skip it, so its wording may
  // change without a new format.
  text += "# one line per frame: the controls held (";
  for (std::size_t i = 0; i < columns; ++i) text += kMovieControls[i].letter;
  text += ":";
  for (std::size_t i = 0; i < columns; ++i) {
    for (const CabinetControl& control : kCabinetControls) {
      if (control.column == i) text += std::string(i == 0 ? " " : ", ") + control.key;
    }
  }
  text += "), '.' for one not held\n";
  // Counted from the steps and not taken from movie.frames, so the numbers written are the ones
  // parseMovie will count.
  std::int64_t frames = 0;
  for (const MovieStep& step : movie.steps) {
    switch (step.kind) {
      case MovieStep::Kind::frame:
        ++frames;
        text += controlsText(step.controls, movieColumns(movie.format));
        break;
      case MovieStep::Kind::reset:
        text += "reset";
        break;
      case MovieStep::Kind::frameSkip:
        text += "frame-skip " + std::to_string(step.controls);
        break;
      case MovieStep::Kind::check:
        text += "check " + std::to_string(frames) + " " + hashText(step.hash);
        break;
    }
    text += '\n';
  }
  text += "end " + std::to_string(frames) + " " + hashText(movie.finalHash) + "\n";
  return text;
}

MovieRead readMovieFile(const std::filesystem::path& file) {
  const FileRead read = readFileBytes(file, kMaxMovieFile);
  if (read.fault) {
    MovieRead failed;
    failed.fault = read.fault;
    return failed;
  }
  // The view ends with read.bytes at the return; the Movie is unaffected, as it keeps its own
  // copies of the text and the decoded state.
  return parseMovie({reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()});
}

std::optional<std::string> writeMovieFile(const Movie& movie, const std::filesystem::path& file) {
  const std::string text = movieText(movie);
  return writeFileBytes(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

ScriptRead parseInputScript(std::string_view text) {
  ScriptRead read;
  if (auto indented = indentedLine(text)) {
    read.fault = std::move(indented);
    return read;
  }
  Lines lines(text);
  std::int64_t frames = 0;
  while (lines.next()) {
    MovieStep step;
    bool matched = false;
    std::int64_t repeat = 1;
    const std::vector<std::string_view> w = words(lines.line());
    // The width is worked out for every line by itself, so one script may mix frame lines of
    // different formats. Event lines ignore it.
    std::optional<std::string> fault =
        eventOrFrame(w, step, scriptColumns(w[0].size()), matched, &repeat);
    if (!fault && !matched) fault = quoted(lines.line()) + " is no frame line or event";
    if (!fault && step.kind != MovieStep::Kind::frame) repeat = 1;
    // Compared by subtraction because repeat can be as large as its type allows and frames +
    // repeat could overflow; frames never exceeds the limit, so the difference is not negative.
    // The test precedes the insert, so a huge count allocates nothing.
    if (!fault && repeat > kMaxScriptFrames - frames) {
      fault = "more than " + std::to_string(kMaxScriptFrames) + " frames";
    }
    if (fault) {
      read.fault = lines.at(*fault);
      // A faulty script yields no steps at all, not the ones before the fault.
      read.steps.clear();
      return read;
    }
    if (step.kind == MovieStep::Kind::frame) frames += repeat;
    // Repeats are expanded here: a frame line with the count 60 becomes 60 equal steps, and users
    // of the script see no counts.
    read.steps.insert(read.steps.end(), static_cast<std::size_t>(repeat), step);
  }
  return read;
}

// --- Recording -----------------------------------------------------------------------------------

MovieRecorder::MovieRecorder(const Machine& machine, int every)
    : checkEvery(std::max(every, 1)), lastFrameSkip(machine.frameSkip) {
  movie.program = kVersion;
  movie.romSetHash = machine.romSetHash();
  // An hour of frames with their hashes, so that a recording's frames allocate nothing.
  movie.steps.reserve(60 * 60 * 60 + 60 * 60 * 60 / static_cast<std::size_t>(checkEvery));
}

MovieRecorder MovieRecorder::fromPowerOn(Machine& machine, PictureSurface& surface,
                                         std::uint64_t seed, int checkEvery) {
  // Must come before the recorder is built, whose constructor takes the ROM set's hash and the
  // frame skip from the machine as it stands.
  machine.powerOn(seed, surface);
  MovieRecorder recorder(machine, checkEvery);
  recorder.movie.seed = seed;
  recorder.movie.frameSkip = machine.frameSkip;
  return recorder;
}

MovieRecorder MovieRecorder::fromHere(const Machine& machine, int checkEvery) {
  MovieRecorder recorder(machine, checkEvery);
  recorder.movie.fromPowerOn = false;
  // The movie begins at this very state, so the machine must not run or change between this call
  // and the first recorded frame other than through the recorder.
  recorder.movie.state = saveState(machine);
  return recorder;
}

void MovieRecorder::noteFrameSkip(const Machine& machine) {
  // Only changes become steps. The first value compared with is the one the machine had when the
  // recorder was built.
  if (machine.frameSkip == lastFrameSkip) return;
  lastFrameSkip = machine.frameSkip;
  movie.steps.push_back(
      {MovieStep::Kind::frameSkip, static_cast<std::uint8_t>(machine.frameSkip), 0});
}

void MovieRecorder::runFrame(Machine& machine, PictureSurface& surface) {
  // The order mirrors playback: the skip step stands before its frame, and the keys are read
  // before the machine runs, just as the player sets both before running the frame.
  noteFrameSkip(machine);
  movie.steps.push_back({MovieStep::Kind::frame, heldControls(machine.board), 0});
  machine.runFrame(surface);
  ++movie.frames;
  // The hash is of the state after the frame. The constructor raises checkEvery to at least 1, so
  // the remainder is defined; with 60, checks follow frames 60, 120 and so on.
  if (movie.frames % checkEvery == 0)
    movie.steps.push_back({MovieStep::Kind::check, 0, movieCheck(machine, movie.format)});
}

void MovieRecorder::reset(Machine& machine, PictureSurface& surface) {
  machine.reset(surface);
  movie.steps.push_back({MovieStep::Kind::reset, 0, 0});
}

Movie MovieRecorder::finish(const Machine& machine) {
  // A skip changed after the last frame is part of what the final hash covers, so it must become a
  // step first; the player runs such trailing events before it compares.
  noteFrameSkip(machine);
  // A copy, so the recorder keeps its movie: recording can go on and finish can be called again
  // later.
  Movie done = movie;
  done.finalHash = movieCheck(machine, done.format);
  return done;
}

std::uint64_t movieCheck(const Machine& machine, int format) {
  // The hash depends on the movie's format, not on the build's, so movies of format 1 are still
  // checked by the hash they were recorded with.
  return format == 1 ? stateHash(machine) : futureHash(machine);
}

// --- Playing -------------------------------------------------------------------------------------

MoviePlayer::MoviePlayer(Movie played) : movie(std::move(played)) {
  // Counted anew rather than believed, because runFrame relies on it: while ran is below frames,
  // another frame step must exist in steps.
  movie.frames = std::count_if(movie.steps.begin(), movie.steps.end(), [](const MovieStep& step) {
    return step.kind == MovieStep::Kind::frame;
  });
}

std::optional<std::string> MoviePlayer::begin(Machine& machine, PictureSurface& surface) {
  // Both refusals come before anything is changed, and loadState leaves the machine alone when it
  // fails, so a movie that cannot start has no effect on the machine.
  if (!machine.ready()) return "the machine has not started";
  if (movie.romSetHash != machine.romSetHash()) {
    return "recorded with another ROM set (" + hashText(movie.romSetHash) + "; this one is " +
           hashText(machine.romSetHash()) + ")";
  }
  if (movie.fromPowerOn) {
    machine.powerOn(movie.seed, surface);
    // Set after powerOn, so the movie's value is the one in force when the first frame runs.
    machine.frameSkip = movie.frameSkip;
  } else {
    if (auto fault = loadState(machine, movie.state)) return "the movie's state: " + *fault;
    machine.board.redrawSurface(surface);
  }
  // All progress is reset here, so the same player can play its movie again from the start.
  next = 0;
  ran = 0;
  diverged.reset();
  done = false;
  // A movie without frames ends right here: its events run, the final hash is compared and
  // runFrame has nothing left to do.
  finishIfLast(machine, surface);
  return std::nullopt;
}

void MoviePlayer::runEvents(Machine& machine, PictureSurface& surface) {
  // Stops at the next frame step without consuming it, or at the end of the steps; runFrame takes
  // the frame itself.
  for (; next < movie.steps.size(); ++next) {
    const MovieStep& step = movie.steps[next];
    if (step.kind == MovieStep::Kind::reset) {
      machine.reset(surface);
    } else if (step.kind == MovieStep::Kind::frameSkip) {
      machine.frameSkip = step.controls;
    } else if (step.kind == MovieStep::Kind::check) {
      check(step.hash, machine);
    } else {
      return;
    }
  }
}

void MoviePlayer::check(std::uint64_t expected, const Machine& machine) {
  // Only the first mismatch is kept, as the number of frames run by then. With checks every 60
  // frames, 120 means that frame 60 still agreed and the difference arose after it.
  if (!diverged && movieCheck(machine, movie.format) != expected) diverged = ran;
}

void MoviePlayer::finishIfLast(Machine& machine, PictureSurface& surface) {
  if (ran < movie.frames) return;
  // Events after the last frame come before the final hash, since the recorder took that hash with
  // them applied.
  runEvents(machine, surface);
  check(movie.finalHash, machine);
  done = true;
}

void MoviePlayer::runFrame(Machine& machine, PictureSurface& surface) {
  if (done) return;
  // Not being done means ran < frames, so the events stop at a frame step and steps[next] below is
  // within the vector.
  runEvents(machine, surface);
  holdControls(machine.board, movie.steps[next].controls);
  ++next;
  machine.runFrame(surface);
  ++ran;
  // The hashes recorded right after this frame are compared now, so that a divergence is known
  // as soon as it shows.
  for (; next < movie.steps.size() && movie.steps[next].kind == MovieStep::Kind::check; ++next) {
    check(movie.steps[next].hash, machine);
  }
  // Called after every frame, so the verdict is ready as soon as the last one has run, without a
  // further call to runFrame.
  finishIfLast(machine, surface);
}

std::string MoviePlayer::verdict() const {
  // Empty text means that the movie is still playing, even if a divergence is already known.
  if (!done) return {};
  return diverged ? "diverged at frame " + std::to_string(*diverged) : "verified";
}

}  // namespace vorlix
