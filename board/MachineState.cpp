// Saved states: the machine written and read field by field as tagged sections, and the state file
// around them.
#include "MachineState.h"

#include <zstd.h>

#define XXH_INLINE_ALL  // the header alone: no library to link, in every build of the board
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Files.h"
#include "Hash.h"
#include "Version.h"

namespace vorlix {

// The private fields a state holds: the generator, what the renderer keeps between renders, and
// what start-up noted of the ROM set.
struct MachineStateAccess {
  static const MersenneTwister64& generator(const Board& board) { return board.generator; }
  static MersenneTwister64& generator(Board& board) { return board.generator; }
  static const auto& renderedVideo(const Board& board) { return board.renderedVideo; }
  static auto& renderedVideo(Board& board) { return board.renderedVideo; }
  static bool screenCurrent(const Board& board) { return board.screenCurrent; }
  static void setScreenCurrent(Board& board, bool current) { board.screenCurrent = current; }
  static bool started(const Machine& machine) { return machine.started; }
};

namespace {

using Access = MachineStateAccess;

using Tag = std::array<char, 4>;
constexpr Tag kCpuTag{'C', 'P', 'U', ' '};
constexpr Tag kMemoryTag{'M', 'E', 'M', 'O'};
constexpr Tag kRandomTag{'R', 'A', 'N', 'D'};
constexpr Tag kFramesTag{'F', 'R', 'A', 'M'};
constexpr Tag kKeysTag{'K', 'E', 'Y', 'S'};
constexpr Tag kPlanesTag{'V', 'I', 'D', 'E'};
constexpr Tag kRenderTag{'R', 'E', 'N', 'D'};
constexpr Tag kPictureTag{'P', 'I', 'C', 'T'};  // the thumbnail, in files only

// What the file's sections leave after the machine's own and one section head. saveState fills it
// with two 16-bit sizes and three bytes for each pixel.
constexpr std::size_t kPictureSection = kStateFileSections - kRawStateSize - kSectionHead;

// The sections that movies of format 1 check, as that format wrote them.
constexpr std::array<Tag, 6> kFormat1Checked{kCpuTag,    kMemoryTag, kRandomTag,
                                             kFramesTag, kPlanesTag, kRenderTag};

// The machine's sections in the order they are written: each one's tag, its length and the state
// format that brought it (a state of an older format lacks it and loads defaultSection's values
// instead). Every section's fields are described once, in serializeSection below, which both the
// writer and the reader run. KEYS holds as many pairs as the writer had controls: a state written
// before a control was added lacks that control's pair, and the control is then released.
enum class Section : std::uint8_t { cpu, memory, random, frames, keys, planes, render };
struct SectionKind {
  Section id;
  Tag tag;
  std::size_t length;  // KEYS: at most this, two bytes a pair
  std::uint16_t since;
};
constexpr std::array<SectionKind, 7> kSections{{
    {Section::cpu, kCpuTag, kCpuSection, 1},
    {Section::memory, kMemoryTag, kMemorySection, 1},
    {Section::random, kRandomTag, kRandomSection, 1},
    {Section::frames, kFramesTag, kFramesSection, 1},
    {Section::keys, kKeysTag, kKeysSection, 1},
    {Section::planes, kPlanesTag, kPlanesSection, 1},
    {Section::render, kRenderTag, kRenderSection, 1},
}};
static_assert(kSections[static_cast<std::size_t>(Section::render)].id == Section::render);

// Gathers the distinct key codes, so that two controls on one key are saved once: codes 5, 6, 5
// give 5, 6. More distinct codes than kCabinetCodes would index past the array, which stops the
// build, as kCodes is a constant expression.
constexpr std::array<std::uint8_t, kCabinetCodes> cabinetCodes() {
  std::array<std::uint8_t, kCabinetCodes> codes{};
  std::size_t n = 0;
  for (const CabinetKey& key : kCabinetKeys) {
    if (std::find(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(n), key.code) ==
        codes.begin() + static_cast<std::ptrdiff_t>(n))
      codes[n++] = key.code;
  }
  return codes;
}
constexpr auto kCodes = cabinetCodes();

// Makes a tag fit for a message: bytes that are not printable ASCII become '?', and trailing
// spaces go, so 'CPU ' reads as CPU.
std::string tagText(const Tag& tag) {
  std::string text;
  for (char c : tag) text += (c >= 0x20 && c < 0x7F) ? c : '?';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// --- Writing -------------------------------------------------------------------------------------

// Little-endian numbers and byte runs into a sink, which is told where each section starts.
template <class Sink>
class Writer {
 public:
  explicit Writer(Sink& out) : sink(out) {}
  // The sink hears of the section before the head's bytes arrive, so HashSink can leave out the
  // head along with the contents. The length is written as given; the calls that follow must put
  // exactly that many bytes.
  void section(const Tag& tag, std::size_t length) {
    sink.section(tag);
    bytes({reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()});
    u32(static_cast<std::uint32_t>(length));
  }
  void u8(std::uint8_t v) { sink.put(&v, 1); }
  void u16(std::uint16_t v) { number(v, 2); }
  void u32(std::uint32_t v) { number(v, 4); }
  void u64(std::uint64_t v) { number(v, 8); }
  void bytes(std::span<const std::uint8_t> b) { sink.put(b.data(), b.size()); }

 private:
  Sink& sink;
  // Puts the low byte first whatever the host's own byte order: 0x1234 with size 2 goes out as
  // 0x34, 0x12.
  void number(std::uint64_t v, int size) {
    std::array<std::uint8_t, 8> b{};
    for (int i = 0; i < size; ++i)
      b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    sink.put(b.data(), static_cast<std::size_t>(size));
  }
};

// --- Each section described once ----------------------------------------------------------------

// A machine's state between the section routines and the machine: its small fields staged here,
// its large byte runs (memory, the frame buffer, the renderer's record) named by where they lie in
// the machine and, once read, in the file. Writing stages the machine's values first; reading
// stages the file's, checks them all, and only then puts them into the machine (commit), so that
// a refused state changes nothing. Nothing here allocates.
struct StagedKeys {
  struct Pair {
    std::uint8_t code = 0;
    std::uint8_t held = 0;
  };
  std::array<Pair, kCabinetCodes> pairs{};
  std::size_t count = 0;
};

struct Run {
  std::span<std::uint8_t> machine;     // the machine's bytes: what is written, where reading goes
  std::span<const std::uint8_t> file;  // once read: the section's bytes for them
};

struct Staged {
  m6502::CpuState cpu;
  std::array<std::uint64_t, MersenneTwister64::kWords> words{};
  std::uint16_t randomIndex = 0;
  std::uint64_t frameCount = 0;
  std::uint8_t frameSkip = 0;
  StagedKeys keys;
  std::uint8_t screenCurrent = 0;
  Run memory;
  std::array<Run, 3> planes;  // frameBuffer's planes, each 257 columns of 257 bytes
  Run rendered;
};

std::span<std::uint8_t> planeBytes(FramePlane& plane) {
  // A plane is an array of arrays of bytes: one run of side * side bytes without gaps.
  static_assert(sizeof(FramePlane) ==
                std::tuple_size_v<FramePlane> * sizeof(FramePlane::value_type));
  return {plane.front().data(), sizeof(FramePlane)};
}

// The staging of a machine for writing; the runs name its bytes.
void stage(const Machine& given, Staged& out) {
  // Writing reads the runs only; they are spans of the machine's own bytes for reading too.
  Machine& machine = const_cast<Machine&>(given);
  Board& board = machine.board;
  out.cpu = machine.cpu;
  const MersenneTwister64& generator = Access::generator(board);
  out.words = generator.words;
  out.randomIndex = static_cast<std::uint16_t>(generator.index);
  out.frameCount = static_cast<std::uint64_t>(machine.frameCount);
  out.frameSkip = static_cast<std::uint8_t>(machine.frameSkip);
  out.keys.count = kCabinetCodes;
  for (std::size_t i = 0; i < kCabinetCodes; ++i) {
    out.keys.pairs[i] = {kCodes[i], board.keyState[kCodes[i]]};
  }
  out.screenCurrent = Access::screenCurrent(board) ? 1 : 0;
  out.memory.machine = std::span(board.memory).first(kMemorySection);
  for (std::size_t p = 0; p < out.planes.size(); ++p) {
    out.planes[p].machine = planeBytes(board.frameBuffer[p]);
  }
  out.rendered.machine = Access::renderedVideo(board);
}

// Io: a WriteIo or a ReadIo. Numbers are little-endian; the field's type gives its width.
template <class Io>
void serializeSection(Io& io, Section section, Staged& s) {
  switch (section) {
    case Section::cpu:
      io.number(s.cpu.a), io.number(s.cpu.x), io.number(s.cpu.y), io.number(s.cpu.sp);
      io.number(s.cpu.p), io.number(s.cpu.pc), io.number(s.cpu.ea), io.number(s.cpu.value);
      io.number(s.cpu.sum), io.number(s.cpu.savedCarry), io.number(s.cpu.pointer);
      io.number(s.cpu.opcode), io.number(s.cpu.cycleCount);
      break;
    case Section::memory:
      io.run(s.memory);
      break;
    case Section::random:
      for (std::uint64_t& word : s.words) io.number(word);
      io.number(s.randomIndex);
      break;
    case Section::frames:
      io.number(s.frameCount), io.number(s.frameSkip);
      break;
    case Section::keys:
      io.pairs(s.keys.count, s.keys.pairs.size());
      for (std::size_t i = 0; i < s.keys.count; ++i) {
        io.number(s.keys.pairs[i].code), io.number(s.keys.pairs[i].held);
      }
      break;
    case Section::planes:
      for (Run& plane : s.planes) io.run(plane);
      break;
    case Section::render:
      io.number(s.screenCurrent);
      io.run(s.rendered);
      break;
  }
}

// What a state of a format older than a section loads in its place. Every section but KEYS has
// been there since format 1; a section added later says here what a state without it means.
void defaultSection(Section section, Staged& s) {
  if (section == Section::keys) s.keys.count = 0;  // every control released
}

// Writes through a Writer: the staged values and the machine's runs.
template <class Sink>
class WriteIo {
 public:
  explicit WriteIo(Writer<Sink>& out) : writer(out) {}
  template <class T>
  void number(T& value) {
    using U = std::make_unsigned_t<T>;
    const auto v = static_cast<std::uint64_t>(static_cast<U>(value));
    if constexpr (sizeof(T) == 1) writer.u8(static_cast<std::uint8_t>(v));
    if constexpr (sizeof(T) == 2) writer.u16(static_cast<std::uint16_t>(v));
    if constexpr (sizeof(T) == 4) writer.u32(static_cast<std::uint32_t>(v));
    if constexpr (sizeof(T) == 8) writer.u64(v);
  }
  void run(Run& run) { writer.bytes(run.machine); }
  void pairs(std::size_t&, std::size_t) {}  // as many as are staged

 private:
  Writer<Sink>& writer;
};

template <class Sink>
void writeSections(const Machine& machine, Sink& sink) {
  Staged staged;
  stage(machine, staged);
  Writer out(sink);
  WriteIo<Sink> io(out);
  for (const SectionKind& kind : kSections) {
    out.section(kind.tag, kind.id == Section::keys ? 2 * staged.keys.count : kind.length);
    serializeSection(io, kind.id, staged);
  }
}

// Fills a buffer from its start and ignores section marks. The caller sizes the buffer for the
// whole output, because put does not compare n with the room left.
class BufferSink {
 public:
  explicit BufferSink(std::span<std::uint8_t> buffer) : out(buffer) {}
  void section(const Tag&) {}
  void put(const std::uint8_t* data, std::size_t n) {
    std::memcpy(out.data() + pos, data, n);
    pos += n;
  }
  std::size_t size() const { return pos; }

 private:
  std::span<std::uint8_t> out;
  std::size_t pos = 0;
};

// Hashes every section but the keys.
// The check of movies of format 1: the sections as format 1 wrote them, all but the held keys. A
// section added since is no part of it, so that those movies still verify.
class HashSink {
 public:
  void section(const Tag& tag) {
    skipping =
        std::find(kFormat1Checked.begin(), kFormat1Checked.end(), tag) == kFormat1Checked.end();
  }
  void put(const std::uint8_t* data, std::size_t n) {
    if (!skipping) hash.add({data, n});
  }
  std::uint64_t value() const { return hash.value(); }

 private:
  Fnv1a64 hash;
  bool skipping = false;
};

// The check of movies of format 2 on: XXH3 (64 bits) of a fixed list of fields, fed as
// little-endian numbers and byte runs by the Writer, whatever the sections hold.
class FutureSink {
 public:
  FutureSink() { XXH3_64bits_reset(&state); }
  void section(const Tag&) {}
  void put(const std::uint8_t* data, std::size_t n) { XXH3_64bits_update(&state, data, n); }
  std::uint64_t value() const { return XXH3_64bits_digest(&state); }

 private:
  XXH3_state_t state;  // on the stack: XXH3_createState would allocate
};

// --- Reading -------------------------------------------------------------------------------------

// Little-endian numbers from a section whose length has been checked.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : data(bytes) {}
  // No read here tests for the end of the data: callers hand over a section or header whose length
  // they have checked, and read no more than that.
  std::uint8_t u8() { return data[pos++]; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::uint64_t u64() { return number(8); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    const auto run = data.subspan(pos, n);
    pos += n;
    return run;
  }

 private:
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::uint64_t number(int size) {
    std::uint64_t v = 0;
    // The byte is widened to 64 bits before the shift, since an int could not be shifted by the 56
    // that the last byte of a u64 needs. Bytes 0x34, 0x12 give 0x1234.
    for (int i = 0; i < size; ++i) v |= std::uint64_t{data[pos++]} << (8 * i);
    return v;
  }
};

// Reads a section whose length has been checked into the staged values; runs are only noted,
// for commit to copy once everything has been checked.
class ReadIo {
 public:
  explicit ReadIo(std::span<const std::uint8_t> section) : in(section), left(section.size()) {}
  template <class T>
  void number(T& value) {
    using U = std::make_unsigned_t<T>;
    std::uint64_t v = 0;
    if constexpr (sizeof(T) == 1) v = in.u8();
    if constexpr (sizeof(T) == 2) v = in.u16();
    if constexpr (sizeof(T) == 4) v = in.u32();
    if constexpr (sizeof(T) == 8) v = in.u64();
    value = static_cast<T>(static_cast<U>(v));
    left -= sizeof(T);
  }
  void run(Run& run) {
    run.file = in.bytes(run.machine.size());
    left -= run.machine.size();
  }
  void pairs(std::size_t& count, std::size_t room) { count = std::min(left / 2, room); }

 private:
  Reader in;
  std::size_t left;
};

// Needs at least four bytes; findSections makes sure of a whole section head before it calls this.
Tag tagAt(std::span<const std::uint8_t> bytes) {
  Tag tag{};
  std::memcpy(tag.data(), bytes.data(), tag.size());
  return tag;
}

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return Reader(bytes.subspan(at, 4)).u32();
}

// The contents of the known sections, found with their lengths checked. Unknown tags are
// skipped, so that a later format may add sections that this one need not read.
struct FoundSections {
  // Position i belongs to kSections[i]. The spans point into the bytes given to findSections and
  // are valid no longer than those.
  std::array<std::span<const std::uint8_t>, kSections.size()> machine{};
  std::array<bool, kSections.size()> present{};
  std::span<const std::uint8_t> picture;
  bool hasPicture = false;
};

std::optional<std::string> findSections(std::span<const std::uint8_t> bytes, FoundSections& found) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < kSectionHead) return "a section's head is cut short";
    const Tag tag = tagAt(bytes.subspan(pos));
    const std::size_t length = u32At(bytes, pos + 4);
    pos += kSectionHead;
    if (length > bytes.size() - pos) {
      return "section " + tagText(tag) + " runs past the end (" + std::to_string(length) +
             " bytes, " + std::to_string(bytes.size() - pos) + " left)";
    }
    const auto contents = bytes.subspan(pos, length);
    pos += length;
    const auto known = std::find_if(kSections.begin(), kSections.end(),
                                    [&](const SectionKind& kind) { return kind.tag == tag; });
    std::size_t expected = 0;
    bool* present = nullptr;
    std::span<const std::uint8_t>* slot = nullptr;
    bool pairs = false;
    if (known != kSections.end()) {
      const auto i = static_cast<std::size_t>(known - kSections.begin());
      expected = known->length;
      pairs = known->id == Section::keys;
      present = &found.present[i];
      slot = &found.machine[i];
    } else if (tag == kPictureTag) {
      expected = kPictureSection;
      present = &found.hasPicture;
      slot = &found.picture;
    } else {
      continue;
    }
    if (*present) return "two " + tagText(tag) + " sections";
    if (pairs ? length > expected || length % 2 != 0 : length != expected) {
      return "section " + tagText(tag) + " is " + std::to_string(length) + " bytes, " +
             (pairs ? "an even number up to " : "") + std::to_string(expected) + " expected";
    }
    *present = true;
    *slot = contents;
  }
  return std::nullopt;
}

// Whether some byte of the planes is not what the renderer writes (colour indices 0 to 3, and
// only on the screen): a pass over whole columns that the compiler turns into wide operations,
// since each step back of the rewind ring checks its state.
bool strayInPlanes(std::span<const std::uint8_t> planes) {
  constexpr std::size_t kSide = std::tuple_size_v<FramePlane>;
  constexpr auto kWidth = static_cast<std::size_t>(kScreenWidth);
  constexpr auto kHeight = static_cast<std::size_t>(kScreenHeight);
  std::uint8_t stray = 0;
  // The columns are counted through the planes without a break, so column % kSide is x within its
  // plane. Beyond the screen's width screenRows is 0, and the whole column must then be zero.
  for (std::size_t column = 0; column * kSide < planes.size(); ++column) {
    const std::uint8_t* cell = planes.data() + column * kSide;
    const std::size_t screenRows = column % kSide < kWidth ? kHeight : 0;
    // The mask keeps the bits that a colour index of 0 to 3 leaves clear: 3 & 0xFC is 0, while 4 &
    // 0xFC is 4. Gathering them with |= avoids a branch for each byte.
    for (std::size_t y = 0; y < screenRows; ++y) stray |= cell[y] & 0xFC;
    for (std::size_t y = screenRows; y < kSide; ++y) stray |= cell[y];
  }
  return stray != 0;
}

std::optional<std::string> checkPlanes(std::span<const std::uint8_t> planes, bool screenCurrent) {
  constexpr std::size_t kSide = std::tuple_size_v<FramePlane>;
  constexpr std::size_t kPlane = kSide * kSide;
  // The walk below names the first stray byte; it runs only when there is one.
  const bool stray = strayInPlanes(planes);
  // With no stray byte the loop ends before its first turn, so sound planes cost one pass.
  for (std::size_t p = 0; stray && p < std::tuple_size_v<decltype(Board::frameBuffer)>; ++p) {
    for (std::size_t x = 0; x < kSide; ++x) {
      for (std::size_t y = 0; y < kSide; ++y) {
        const std::uint8_t index = planes[p * kPlane + x * kSide + y];
        const bool onScreen = x < static_cast<std::size_t>(kScreenWidth) &&
                              y < static_cast<std::size_t>(kScreenHeight);
        // The renderer writes colour indices 0 to 3, and only on the screen.
        if (index > 3 || (!onScreen && index != 0)) {
          return "frame buffer plane " + std::to_string(p) + " holds " + std::to_string(index) +
                 " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
    }
  }
  // The mark claims that planes 0 and 1 hold the same picture, so a state whose first two planes
  // differ contradicts itself and is refused.
  if (screenCurrent &&
      !std::equal(planes.begin(), planes.begin() + kPlane, planes.begin() + kPlane)) {
    return "the renderer is marked current but the composed and the shown plane differ";
  }
  return std::nullopt;
}

}  // namespace

// --- Sections ------------------------------------------------------------------------------------

void writeRawState(const Machine& machine, std::span<std::uint8_t, kRawStateSize> out) {
  // The fixed size of the span stands in for a check in BufferSink: kRawStateSize has to equal the
  // lengths in kSections plus a head for each.
  BufferSink sink(out);
  writeSections(machine, sink);
}

// Needs no buffer, as the bytes go straight into the hash. Section heads are hashed too, so a
// changed tag or length alters the hash even where the machine is the same.
std::uint64_t stateHash(const Machine& machine) {
  HashSink sink;
  writeSections(machine, sink);
  return sink.value();
}

// In this order, each field once; docs/saved-files.md lists them. A field added here is a new
// movie format.
std::uint64_t futureHash(const Machine& machine) {
  FutureSink sink;
  Writer out(sink);
  const m6502::CpuState& cpu = machine.cpu;
  for (std::uint8_t r : {cpu.a, cpu.x, cpu.y, cpu.sp, cpu.p}) out.u8(r);
  out.u32(static_cast<std::uint32_t>(cpu.pc));
  out.u32(static_cast<std::uint32_t>(cpu.ea));
  out.u8(cpu.value);
  out.u16(static_cast<std::uint16_t>(cpu.sum));
  out.u16(static_cast<std::uint16_t>(cpu.savedCarry));
  out.u16(cpu.pointer);
  out.u8(cpu.opcode);
  out.u32(static_cast<std::uint32_t>(cpu.cycleCount));
  const Board& board = machine.board;
  out.bytes(std::span(board.memory).first(kMemorySection));
  const MersenneTwister64& generator = Access::generator(board);
  std::array<std::uint8_t, 8 * MersenneTwister64::kWords> words{};
  for (std::size_t i = 0; i < MersenneTwister64::kWords; ++i) {
    for (std::size_t b = 0; b < 8; ++b) {
      words[8 * i + b] = static_cast<std::uint8_t>(generator.words[i] >> (8 * b));
    }
  }
  out.bytes(words);
  out.u16(static_cast<std::uint16_t>(generator.index));
  out.u64(static_cast<std::uint64_t>(machine.frameCount));
  out.u8(static_cast<std::uint8_t>(machine.frameSkip));
  return sink.value();
}

namespace {

// Every staged value the machine could hold between frames, or the fault that says why not.
std::optional<std::string> checkStaged(const Staged& s) {
  // Between frames the counter has always been brought below the interrupt's threshold.
  if (s.cpu.cycleCount < 0 || s.cpu.cycleCount >= m6502::kInterruptThreshold) {
    return "cycle count " + std::to_string(s.cpu.cycleCount) + " is not below " +
           std::to_string(m6502::kInterruptThreshold);
  }
  if (s.randomIndex > MersenneTwister64::kWords) {
    return "generator position " + std::to_string(s.randomIndex) + " is past its " +
           std::to_string(MersenneTwister64::kWords) + " words";
  }
  if (static_cast<std::int64_t>(s.frameCount) < 0) return "negative frame count";
  if (!kFrameSkip.holds(s.frameSkip)) {
    return "frame skip " + std::to_string(s.frameSkip) + " (" + kFrameSkip.valuesText() + ")";
  }
  for (std::size_t i = 0; i < s.keys.count; ++i) {
    const auto [code, held] = s.keys.pairs[i];
    if (std::find(kCodes.begin(), kCodes.end(), code) == kCodes.end()) {
      return "key " + std::to_string(code) + " is no cabinet control";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (s.keys.pairs[j].code == code) return "key " + std::to_string(code) + " given twice";
    }
    if (held > 1)
      return "key " + std::to_string(code) + " is " + std::to_string(held) + ", not 0 or 1";
  }
  if (s.screenCurrent > 1) return "the renderer's mark is " + std::to_string(s.screenCurrent);
  return std::nullopt;
}

// The staged state into the machine: nothing here can fail.
void commit(const Staged& s, Machine& machine) {
  static_cast<m6502::CpuState&>(machine.cpu) = s.cpu;
  Board& board = machine.board;
  MersenneTwister64& generator = Access::generator(board);
  generator.words = s.words;
  generator.index = s.randomIndex;
  machine.frameCount = static_cast<std::int64_t>(s.frameCount);
  machine.frameSkip = s.frameSkip;
  // A control that the state names no pair for (one added since it was written) is released.
  for (const std::uint8_t code : kCodes) board.keyState[code] = 0;
  for (std::size_t i = 0; i < s.keys.count; ++i) {
    board.keyState[s.keys.pairs[i].code] = s.keys.pairs[i].held;
  }
  Access::setScreenCurrent(board, s.screenCurrent == 1);
  for (const Run* run : {&s.memory, &s.planes[0], &s.planes[1], &s.planes[2], &s.rendered}) {
    std::copy(run->file.begin(), run->file.end(), run->machine.begin());
  }
}

}  // namespace

std::optional<std::string> readRawState(Machine& machine, std::span<const std::uint8_t> sections,
                                        std::uint16_t format) {
  if (!Access::started(machine)) return "the machine has not started";
  FoundSections found;
  if (auto fault = findSections(sections, found)) return fault;
  // Everything is read and checked before anything is changed.
  Staged staged;
  stage(machine, staged);  // names the runs; every staged value is read below or defaulted
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    const SectionKind& kind = kSections[i];
    if (!found.present[i]) {
      if (format >= kind.since) return "no " + tagText(kind.tag) + " section";
      defaultSection(kind.id, staged);
      continue;
    }
    ReadIo io(found.machine[i]);
    serializeSection(io, kind.id, staged);
  }
  if (auto fault = checkStaged(staged)) return fault;
  const std::span<const std::uint8_t> planes =
      found.machine[static_cast<std::size_t>(Section::planes)];
  if (auto fault = checkPlanes(planes, staged.screenCurrent == 1)) return fault;
  commit(staged, machine);
  return std::nullopt;
}

// --- State files ---------------------------------------------------------------------------------

namespace {

// The file: magic, format, oldest format that reads it, ROM set hash, the sections' length
// before and after compression, the program's version (a length byte and its text), then the
// compressed sections.
constexpr std::array<char, 8> kMagic{'V', 'O', 'R', 'L', 'I', 'X', 'S', 'T'};
// Adds up to 29 bytes: magic, two format numbers, ROM set hash, two lengths and the length byte of
// the version. The version's text therefore starts at byte 29.
constexpr std::size_t kFixedHead = 8 + 2 + 2 + 8 + 4 + 4 + 1;
constexpr std::size_t kMaxSections = kMaxStateFile;  // unpacked: far above what any build writes

struct OpenedFile {
  std::optional<std::string> fault;
  std::uint16_t format = 0;
  std::uint64_t romSetHash = 0;
  std::string program;
  std::vector<std::uint8_t> sections;
};

// Checks the header from front to back before it unpacks anything. The sections may be used only
// when fault is empty; their contents are not looked at here, which is left to findSections and
// readRawState.
OpenedFile openStateFile(std::span<const std::uint8_t> file) {
  OpenedFile opened;
  if (file.size() < kFixedHead || !std::equal(kMagic.begin(), kMagic.end(), file.begin())) {
    opened.fault = "not a Vorlix state file";
    return opened;
  }
  Reader head(file.subspan(kMagic.size(), kFixedHead - kMagic.size()));
  opened.format = head.u16();
  const std::uint16_t readableFrom = head.u16();
  opened.romSetHash = head.u64();
  const std::uint32_t rawLength = head.u32();
  const std::uint32_t packedLength = head.u32();
  const std::uint8_t programLength = head.u8();
  const std::string reads = " (this build reads formats " + std::to_string(kOldestStateFormat) +
                            " to " + std::to_string(kStateFormat) + ")";
  // The file's own statement of its oldest reader decides, not its format: a file one format newer
  // still opens if it names kStateFormat or lower here, and findSections skips the sections it
  // does not know.
  if (readableFrom > kStateFormat) {
    opened.fault = "made by a newer Vorlix: state format " + std::to_string(opened.format) + reads;
    return opened;
  }
  if (opened.format < kOldestStateFormat) {
    opened.fault = "state format " + std::to_string(opened.format) + " is no longer read" + reads;
    return opened;
  }
  // The subtraction cannot wrap, since a file shorter than kFixedHead was turned away at the top.
  if (file.size() - kFixedHead < programLength) {
    opened.fault = "damaged: the header is cut short";
    return opened;
  }
  const auto program = file.subspan(kFixedHead, programLength);
  if (!std::all_of(program.begin(), program.end(),
                   [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; })) {
    opened.fault = "damaged: the program's version is not plain text";
    return opened;
  }
  opened.program.assign(program.begin(), program.end());
  const auto packed = file.subspan(kFixedHead + programLength);
  // The sizes must match exactly, so bytes added at the end are refused as well as a file cut
  // short.
  if (packed.size() != packedLength) {
    opened.fault = "damaged: " + std::to_string(packed.size()) + " bytes of compressed sections, " +
                   std::to_string(packedLength) + " expected" +
                   (packed.size() < packedLength ? " (the file is truncated)" : "");
    return opened;
  }
  // Comes before the resize, so that a damaged length cannot ask for up to 4 GiB of memory.
  if (rawLength > kMaxSections) {
    opened.fault = "damaged: sections of " + std::to_string(rawLength) + " bytes";
    return opened;
  }
  opened.sections.resize(rawLength);
  // The return value is either a size or an error code, so it goes through ZSTD_isError before it
  // is compared. The output size passed in keeps zstd from writing past rawLength bytes.
  const std::size_t unpacked =
      ZSTD_decompress(opened.sections.data(), opened.sections.size(), packed.data(), packed.size());
  if (ZSTD_isError(unpacked) != 0) {
    opened.fault = std::string("damaged: the compressed sections: ") + ZSTD_getErrorName(unpacked);
  } else if (unpacked != rawLength) {
    opened.fault = "damaged: the sections unpack to " + std::to_string(unpacked) + " bytes, " +
                   std::to_string(rawLength) + " expected";
  }
  return opened;
}

}  // namespace

// Turns plane 1 into colours through the palette. The plane is indexed by x and then y, while the
// picture is stored row by row, hence the swapped order of the indices.
std::vector<std::uint32_t> thumbnail(const Board& board) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
  for (std::size_t y = 0; y < static_cast<std::size_t>(kScreenHeight); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(kScreenWidth); ++x) {
      picture[y * static_cast<std::size_t>(kScreenWidth) + x] =
          board.palette[board.frameBuffer[1][x][y]];
    }
  }
  return picture;
}

// Allocates for the worst case that zstd states for this input, writes the header and the
// compressed sections into it, and cuts the buffer to the length used at the end.
std::vector<std::uint8_t> stateFile(std::uint64_t romSetHash,
                                    std::span<const std::uint8_t> sections) {
  const std::string_view program = kVersion;
  std::vector<std::uint8_t> file(kFixedHead + program.size() + ZSTD_compressBound(sections.size()));
  BufferSink headSink(file);
  Writer head(headSink);
  head.bytes({reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()});
  head.u16(kStateFormat);
  head.u16(kOldestStateFormat);
  head.u64(romSetHash);
  head.u32(static_cast<std::uint32_t>(sections.size()));
  // Remembers where the compressed length belongs, because the header is written before the
  // sections are compressed.
  const std::size_t lengthAt = headSink.size();
  head.u32(0);  // the compressed length, known below
  // One byte holds the length, so the version's text may have 255 bytes at most, and openStateFile
  // accepts printable ASCII alone.
  head.u8(static_cast<std::uint8_t>(program.size()));
  head.bytes({reinterpret_cast<const std::uint8_t*>(program.data()), program.size()});
  const std::size_t start = headSink.size();
  // With zstd's checksum of the sections, so that a damaged byte is found when they unpack.
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  if (context == nullptr) throw std::bad_alloc();  // never an empty file reported as written
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  const std::size_t packed = ZSTD_compress2(context, file.data() + start, file.size() - start,
                                            sections.data(), sections.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(packed) != 0) return {};  // cannot happen with a buffer of the bound's size
  // Fills in the length low byte first, as Writer::u32 would: 300 becomes 0x2C, 0x01, 0, 0.
  for (std::size_t i = 0; i < 4; ++i) {
    file[lengthAt + i] = static_cast<std::uint8_t>(packed >> (8 * i));
  }
  file.resize(start + packed);
  return file;
}

// Does not ask whether the machine has started; saveStateFile does that before it calls this.
std::vector<std::uint8_t> saveState(const Machine& machine) {
  std::vector<std::uint8_t> sections(kStateFileSections);
  writeRawState(machine, std::span(sections).first<kRawStateSize>());
  // Starts right behind the machine's sections, so the picture follows them as one more section,
  // which readRawState does not need.
  BufferSink picture{std::span(sections).subspan(kRawStateSize)};
  Writer out(picture);
  out.section(kPictureTag, kPictureSection);
  out.u16(static_cast<std::uint16_t>(kScreenWidth));
  out.u16(static_cast<std::uint16_t>(kScreenHeight));
  for (std::uint32_t colour : thumbnail(machine.board)) {
    // Red lies in the lowest byte of a colour, so this writes red, green, blue: palette entry 1,
    // 0xD80094, goes out as 148, 0, 216.
    for (int shift : {0, 8, 16}) out.u8(static_cast<std::uint8_t>(colour >> shift));
  }
  return stateFile(machine.romSetHash(), sections);
}

std::optional<std::string> loadState(Machine& machine, std::span<const std::uint8_t> file) {
  if (!Access::started(machine)) return "the machine has not started";
  OpenedFile opened = openStateFile(file);
  if (opened.fault) return opened.fault;
  if (opened.romSetHash != machine.romSetHash()) {
    return "saved with another ROM set (" + hashText(opened.romSetHash) + "; this one is " +
           hashText(machine.romSetHash()) + ")";
  }
  if (auto fault = readRawState(machine, opened.sections, opened.format))
    return "damaged: " + *fault;
  return std::nullopt;
}

// Describes a file without a machine, so it can be shown whatever ROM set is loaded. A file
// without a frame or picture section still reads, with those fields left at their defaults.
StateInfoRead readStateInfo(std::span<const std::uint8_t> file) {
  StateInfoRead read;
  OpenedFile opened = openStateFile(file);
  if (opened.fault) {
    read.fault = opened.fault;
    return read;
  }
  FoundSections found;
  if (auto fault = findSections(opened.sections, found)) {
    read.fault = "damaged: " + *fault;
    return read;
  }
  read.info.format = opened.format;
  read.info.program = opened.program;
  read.info.romSetHash = opened.romSetHash;
  const auto frames = std::find_if(kSections.begin(), kSections.end(),
                                   [](const SectionKind& kind) { return kind.tag == kFramesTag; });
  const auto framesAt = static_cast<std::size_t>(frames - kSections.begin());
  if (found.present[framesAt]) {
    // The frame count comes first in its section, so one read from the start is enough.
    read.info.frameCount = static_cast<std::int64_t>(Reader(found.machine[framesAt]).u64());
  }
  if (found.hasPicture) {
    Reader in(found.picture);
    const std::uint16_t width = in.u16();
    const std::uint16_t height = in.u16();
    // The section's length was checked for a picture of the screen's size, so other dimensions
    // would make the loop below read past its end.
    if (width != kScreenWidth || height != kScreenHeight) {
      read.fault =
          "damaged: a thumbnail of " + std::to_string(width) + " x " + std::to_string(height);
      return read;
    }
    read.info.thumbnail.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t& colour : read.info.thumbnail) {
      const std::uint32_t r = in.u8();
      const std::uint32_t g = in.u8();
      const std::uint32_t b = in.u8();
      // Puts the bytes together as setPalette does, with red lowest: 148, 0, 216 gives 0xD80094
      // again.
      colour = r + 256 * g + 65536 * b;
    }
  }
  return read;
}

std::optional<std::string> saveStateFile(const Machine& machine,
                                         const std::filesystem::path& file) {
  if (!Access::started(machine)) return "the machine has not started";
  return writeFileBytes(file, saveState(machine));
}

// A fault in reading, in the header or in the sections comes back as text, and the machine is then
// unchanged.
std::optional<std::string> loadStateFile(Machine& machine, const std::filesystem::path& file) {
  const FileRead read = readFileBytes(file, kMaxStateFile);
  if (read.fault) return read.fault;
  return loadState(machine, read.bytes);
}

}  // namespace vorlix
