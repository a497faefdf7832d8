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

constexpr std::size_t kPictureSection = kStateFileSections - kRawStateSize - kSectionHead;

// The sections that movies of format 1 check, as that format wrote them.
constexpr std::array<Tag, 6> kFormat1Checked{kCpuTag,    kMemoryTag, kRandomTag,
                                             kFramesTag, kPlanesTag, kRenderTag};

// The machine's sections in the order they are written, with their lengths.
struct SectionKind {
  Tag tag;
  std::size_t length;
};
constexpr std::array<SectionKind, 7> kSections{{
    {kCpuTag, kCpuSection},
    {kMemoryTag, kMemorySection},
    {kRandomTag, kRandomSection},
    {kFramesTag, kFramesSection},
    {kKeysTag, kKeysSection},
    {kPlanesTag, kPlanesSection},
    {kRenderTag, kRenderSection},
}};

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
  void number(std::uint64_t v, int size) {
    std::array<std::uint8_t, 8> b{};
    for (int i = 0; i < size; ++i)
      b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    sink.put(b.data(), static_cast<std::size_t>(size));
  }
};

template <class Sink>
void writeSections(const Machine& machine, Sink& sink) {
  Writer out(sink);
  const m6502::CpuState& cpu = machine.cpu;
  out.section(kCpuTag, kCpuSection);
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
  out.section(kMemoryTag, kMemorySection);
  out.bytes(std::span(board.memory).first(kMemorySection));

  const MersenneTwister64& generator = Access::generator(board);
  out.section(kRandomTag, kRandomSection);
  for (std::uint64_t word : generator.words) out.u64(word);
  out.u16(static_cast<std::uint16_t>(generator.index));

  out.section(kFramesTag, kFramesSection);
  out.u64(static_cast<std::uint64_t>(machine.frameCount));
  out.u8(static_cast<std::uint8_t>(machine.frameSkip));

  out.section(kKeysTag, kKeysSection);
  for (std::uint8_t code : kCodes) {
    out.u8(code);
    out.u8(board.keyState[code]);
  }

  out.section(kPlanesTag, kPlanesSection);
  for (const FramePlane& plane : board.frameBuffer) {
    for (const auto& column : plane) out.bytes(column);
  }

  out.section(kRenderTag, kRenderSection);
  out.u8(Access::screenCurrent(board) ? 1 : 0);
  out.bytes(Access::renderedVideo(board));
}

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
    for (int i = 0; i < size; ++i) v |= std::uint64_t{data[pos++]} << (8 * i);
    return v;
  }
};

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
    if (known != kSections.end()) {
      const auto i = static_cast<std::size_t>(known - kSections.begin());
      expected = known->length;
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
    if (length != expected) {
      return "section " + tagText(tag) + " is " + std::to_string(length) + " bytes, " +
             std::to_string(expected) + " expected";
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
  for (std::size_t column = 0; column * kSide < planes.size(); ++column) {
    const std::uint8_t* cell = planes.data() + column * kSide;
    const std::size_t screenRows = column % kSide < kWidth ? kHeight : 0;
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
  if (screenCurrent &&
      !std::equal(planes.begin(), planes.begin() + kPlane, planes.begin() + kPlane)) {
    return "the renderer is marked current but the composed and the shown plane differ";
  }
  return std::nullopt;
}

}  // namespace

// --- Sections ------------------------------------------------------------------------------------

void writeRawState(const Machine& machine, std::span<std::uint8_t, kRawStateSize> out) {
  BufferSink sink(out);
  writeSections(machine, sink);
}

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

std::optional<std::string> readRawState(Machine& machine, std::span<const std::uint8_t> sections) {
  if (!Access::started(machine)) return "the machine has not started";
  FoundSections found;
  if (auto fault = findSections(sections, found)) return fault;
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    if (!found.present[i]) return "no " + tagText(kSections[i].tag) + " section";
  }
  const auto& [cpuBytes, memoryBytes, randomBytes, framesBytes, keysBytes, planeBytes,
               renderBytes] = found.machine;

  // Everything is checked before anything is changed.
  Reader cpuIn(cpuBytes);
  m6502::CpuState cpu;
  cpu.a = cpuIn.u8();
  cpu.x = cpuIn.u8();
  cpu.y = cpuIn.u8();
  cpu.sp = cpuIn.u8();
  cpu.p = cpuIn.u8();
  cpu.pc = static_cast<std::int32_t>(cpuIn.u32());
  cpu.ea = static_cast<std::int32_t>(cpuIn.u32());
  cpu.value = cpuIn.u8();
  cpu.sum = static_cast<std::int16_t>(cpuIn.u16());
  cpu.savedCarry = static_cast<std::int16_t>(cpuIn.u16());
  cpu.pointer = cpuIn.u16();
  cpu.opcode = cpuIn.u8();
  cpu.cycleCount = static_cast<std::int32_t>(cpuIn.u32());
  // Between frames the counter has always been brought below the interrupt's threshold.
  if (cpu.cycleCount < 0 || cpu.cycleCount >= m6502::kInterruptThreshold) {
    return "cycle count " + std::to_string(cpu.cycleCount) + " is not below " +
           std::to_string(m6502::kInterruptThreshold);
  }

  Reader randomIn(randomBytes);
  randomIn.bytes(8 * MersenneTwister64::kWords);
  const std::uint16_t randomIndex = randomIn.u16();
  if (randomIndex > MersenneTwister64::kWords) {
    return "generator position " + std::to_string(randomIndex) + " is past its " +
           std::to_string(MersenneTwister64::kWords) + " words";
  }

  Reader framesIn(framesBytes);
  const auto frameCount = static_cast<std::int64_t>(framesIn.u64());
  const std::uint8_t frameSkip = framesIn.u8();
  if (frameCount < 0) return "negative frame count";
  if (!kFrameSkip.holds(frameSkip)) {
    return "frame skip " + std::to_string(frameSkip) + " (" + kFrameSkip.valuesText() + ")";
  }

  for (std::size_t i = 0; i < kCabinetCodes; ++i) {
    const std::uint8_t code = keysBytes[2 * i];
    const std::uint8_t held = keysBytes[2 * i + 1];
    const auto* at = std::find(kCodes.begin(), kCodes.end(), code);
    if (at == kCodes.end()) return "key " + std::to_string(code) + " is no cabinet control";
    for (std::size_t j = 0; j < i; ++j) {
      if (keysBytes[2 * j] == code) return "key " + std::to_string(code) + " given twice";
    }
    if (held > 1)
      return "key " + std::to_string(code) + " is " + std::to_string(held) + ", not 0 or 1";
  }

  const std::uint8_t screenCurrent = renderBytes[0];
  if (screenCurrent > 1) return "the renderer's mark is " + std::to_string(screenCurrent);
  if (auto fault = checkPlanes(planeBytes, screenCurrent == 1)) return fault;

  // --- Nothing below can fail.
  static_cast<m6502::CpuState&>(machine.cpu) = cpu;
  Board& board = machine.board;
  std::copy(memoryBytes.begin(), memoryBytes.end(), board.memory.begin());
  MersenneTwister64& generator = Access::generator(board);
  Reader wordsIn(randomBytes);
  for (std::uint64_t& word : generator.words) word = wordsIn.u64();
  generator.index = randomIndex;
  machine.frameCount = frameCount;
  machine.frameSkip = frameSkip;
  for (std::size_t i = 0; i < kCabinetCodes; ++i)
    board.keyState[keysBytes[2 * i]] = keysBytes[2 * i + 1];
  std::size_t at = 0;
  for (FramePlane& plane : board.frameBuffer) {
    for (auto& column : plane) {
      std::copy_n(planeBytes.begin() + static_cast<std::ptrdiff_t>(at), column.size(),
                  column.begin());
      at += column.size();
    }
  }
  Access::setScreenCurrent(board, screenCurrent == 1);
  auto& rendered = Access::renderedVideo(board);
  std::copy(renderBytes.begin() + 1, renderBytes.end(), rendered.begin());
  return std::nullopt;
}

// --- State files ---------------------------------------------------------------------------------

namespace {

// The file: magic, format, oldest format that reads it, ROM set hash, the sections' length
// before and after compression, the program's version (a length byte and its text), then the
// compressed sections.
constexpr std::array<char, 8> kMagic{'V', 'O', 'R', 'L', 'I', 'X', 'S', 'T'};
constexpr std::size_t kFixedHead = 8 + 2 + 2 + 8 + 4 + 4 + 1;
constexpr std::size_t kMaxSections = kMaxStateFile;  // unpacked: far above what any build writes

struct OpenedFile {
  std::optional<std::string> fault;
  std::uint16_t format = 0;
  std::uint64_t romSetHash = 0;
  std::string program;
  std::vector<std::uint8_t> sections;
};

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
  if (readableFrom > kStateFormat) {
    opened.fault = "made by a newer Vorlix: state format " + std::to_string(opened.format) + reads;
    return opened;
  }
  if (opened.format < kOldestStateFormat) {
    opened.fault = "state format " + std::to_string(opened.format) + " is no longer read" + reads;
    return opened;
  }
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
  if (packed.size() != packedLength) {
    opened.fault = "damaged: " + std::to_string(packed.size()) + " bytes of compressed sections, " +
                   std::to_string(packedLength) + " expected" +
                   (packed.size() < packedLength ? " (the file is truncated)" : "");
    return opened;
  }
  if (rawLength > kMaxSections) {
    opened.fault = "damaged: sections of " + std::to_string(rawLength) + " bytes";
    return opened;
  }
  opened.sections.resize(rawLength);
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
  const std::size_t lengthAt = headSink.size();
  head.u32(0);  // the compressed length, known below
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
  for (std::size_t i = 0; i < 4; ++i) {
    file[lengthAt + i] = static_cast<std::uint8_t>(packed >> (8 * i));
  }
  file.resize(start + packed);
  return file;
}

std::vector<std::uint8_t> saveState(const Machine& machine) {
  std::vector<std::uint8_t> sections(kStateFileSections);
  writeRawState(machine, std::span(sections).first<kRawStateSize>());
  BufferSink picture{std::span(sections).subspan(kRawStateSize)};
  Writer out(picture);
  out.section(kPictureTag, kPictureSection);
  out.u16(static_cast<std::uint16_t>(kScreenWidth));
  out.u16(static_cast<std::uint16_t>(kScreenHeight));
  for (std::uint32_t colour : thumbnail(machine.board)) {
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
  if (auto fault = readRawState(machine, opened.sections)) return "damaged: " + *fault;
  return std::nullopt;
}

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
    read.info.frameCount = static_cast<std::int64_t>(Reader(found.machine[framesAt]).u64());
  }
  if (found.hasPicture) {
    Reader in(found.picture);
    const std::uint16_t width = in.u16();
    const std::uint16_t height = in.u16();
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

std::optional<std::string> loadStateFile(Machine& machine, const std::filesystem::path& file) {
  const FileRead read = readFileBytes(file, kMaxStateFile);
  if (read.fault) return read.fault;
  return loadState(machine, read.bytes);
}

}  // namespace vorlix
