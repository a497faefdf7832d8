// The board module vorlix: the Zarnoket board's address space and memory map, ROM loading,
// graphics decoding and rendering (Board), and the headless machine that owns a board and its
// processor and runs frames (Machine). No window type is known here: the picture is drawn on a
// PictureSurface that each client supplies.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BoardMap.h"   // the board's addresses, video memory shape and cabinet keys
#include "Generator.h"  // the board's pseudo-random generator
#include "Options.h"    // the frame skip, the machine's choice
#include "m6502.h"

namespace vorlix {

// --- Picture surface: what the renderer draws on -------------------------------------------------

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 256;

class PictureSurface {
 public:
  virtual ~PictureSurface() = default;
  // Sets pixel (x, y) to a colour packed as red + 256 * green + 65536 * blue.
  virtual void plot(int x, int y, std::uint32_t colour) = 0;
  // Makes what was plotted visible; called once per rendered frame.
  virtual void refresh() = 0;
  // Erases the whole picture to black.
  virtual void clearToBlack() = 0;
};

// An in-memory picture of 240 x 256 packed colours, black at first (ImageSurface.cpp). For tests,
// benchmarks and tools; counts the calls it receives so tests can see what the renderer did.
class ImageSurface : public PictureSurface {
 public:
  ImageSurface();
  void plot(int x, int y, std::uint32_t colour) override;  // ignores points off the picture
  void refresh() override { ++refreshes; }
  void clearToBlack() override;

  std::uint32_t pixel(int x, int y) const;  // 0 for points off the picture
  std::int64_t plotCount() const { return plots; }
  std::int64_t refreshCount() const { return refreshes; }
  std::int64_t clearCount() const { return clears; }
  void resetCounters() { plots = refreshes = clears = 0; }

 private:
  std::vector<std::uint32_t> pixels;  // row-major, allocated once
  std::int64_t plots = 0;
  std::int64_t refreshes = 0;
  std::int64_t clears = 0;
};

// --- ROM images ----------------------------------------------------------------------------------

enum class RomTarget : std::uint8_t { memory, gfxRom };

struct RomFile {
  const char* name;    // bare file name, looked up in the folder given to initMachine
  RomTarget target;    // which array the image fills
  std::int32_t start;  // first position
  std::int32_t end;    // position after the last
  std::int32_t size() const { return end - start; }
};

// The six images in loading order; the highest-numbered program file sits lowest.
inline constexpr std::array<RomFile, 6> kRomFiles{{
    {"zarnoket.104", RomTarget::memory, 0x4000, 0x5000},
    {"zarnoket.103", RomTarget::memory, 0x5000, 0x6000},
    {"zarnoket.102", RomTarget::memory, 0x6000, 0x7000},
    {"zarnoket.101", RomTarget::memory, 0x7000, 0x8000},
    {"zarnoket.106", RomTarget::gfxRom, 0x000, 0x800},
    {"zarnoket.107", RomTarget::gfxRom, 0x800, 0x1000},
}};

// The six images as bytes, in the order of kRomFiles (for clients that build images in memory).
using RomImages = std::array<std::span<const std::uint8_t>, 6>;

// What start-up found wrong with the ROM files: one entry per faulty file, e.g.
// "zarnoket.103: 1000 bytes, 4096 expected", or the one fault of a folder that cannot hold them,
// e.g. "no such folder" (StartupReport.cpp).
struct StartupReport {
  std::filesystem::path folder;     // the folder searched, made absolute where possible
  std::vector<std::string> faults;  // empty when every image was loaded in full
  bool ok() const { return faults.empty(); }
  // Every fault and the folder searched, one per line; empty when ok().
  std::string message() const;
};

// What reading a ROM file gave: how many of its first bytes, or why it could not be read.
struct RomRead {
  std::size_t size = 0;              // bytes read: the buffer's size, or all a shorter file has
  std::optional<std::string> fault;  // "not found", "not a regular file", "cannot be read: ..."
};

// Reads the first out.size() bytes of a ROM file into out (all of them if the file is shorter)
// without ever opening anything but a regular file (RomFile.cpp).
RomRead readRomFile(const std::filesystem::path& file, std::span<std::uint8_t> out);
// Why the ROM files cannot be looked up in folder: "no such folder", "not a folder" or "not
// readable"; nothing when they can (RomFile.cpp).
std::optional<std::string> romFolderFault(const std::filesystem::path& folder);

// --- Board ---------------------------------------------------------------------------------------

// A source of pseudo-random values in [0, 1) that replaces the board's own generator (tests).
using RandomSource = double (*)(void* context);

using FramePlane = std::array<std::array<std::uint8_t, 257>, 257>;  // [x][y]

class Board {
 public:
  // --- The board's fixed state -------------------------------------------------------------------
  m6502::Memory memory{};                        // the address space, indexed by the address
  std::array<std::uint8_t, 256> keyState{};      // 1 while the host key of that code is held
  std::array<std::uint8_t, 4097> gfxRom{};       // raw graphics ROM; cleared once decoded
  std::array<std::uint8_t, 16385> tilePixels{};  // 64t + 8r + c: colour index of tile t
  std::array<FramePlane, 3> frameBuffer{};       // [plane][x][y]: 0 composed, 1 on the surface
  std::array<std::uint32_t, 18> palette{};       // packed colours; 0 to 11 set at start-up

  // --- Memory map (MemoryMap.h, MemoryMap.cpp) ---------------------------------------------------
  std::uint8_t boardRead(std::int32_t address, m6502::CpuState& cpu);
  void write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState& cpu);
  bool writeProtected(std::int32_t address) const;  // the program ROM, 0x4000-0x7FFF
  std::uint8_t portRead(std::int32_t address);      // the ports and pseudo-random blocks
  std::uint8_t port2000();  // composes the port byte and stores it at 0x2000
  std::uint8_t port2001() const;
  std::uint8_t port2010() const;
  std::uint8_t port2011() const;
  std::uint8_t keyPort(std::int32_t port) const;  // a port's bits from kCabinetKeys, others 1
  // The keys change only between frames, so runFrame composes the four ports' key bytes once
  // before its batch, and keyPort gives them as latched until the batch is over; outside a frame
  // (single steps, tests) it composes them from keyState at every read.
  void latchPorts();
  void unlatchPorts() { portsLatched = false; }
  std::uint8_t randomBlockA();  // 0x0400-0x040F: round(r * 256 - 1) mod 256
  std::uint8_t randomBlockB();  // 0x0800-0x0808: round(r * 255 - 1) mod 256

  // --- Pseudo-random generator (MemoryMap.cpp) ---------------------------------------------------
  void seedRandom(std::uint64_t seed);  // by init6502, from the clock
  double nextRandom();                  // the next r in [0, 1)
  // Replaces the generator by source(context) for every following r; nullptr restores it.
  void setRandomSource(RandomSource source, void* context);

  // --- Loading (Loading.cpp): the first end - start bytes of image go to start .. end - 1 --------
  // Each returns the fault and loads nothing when the range is not inside its array (memory up
  // to 0x202A0, gfxRom up to 0x1001), when the image or file is shorter than the range ("1000
  // bytes, 4096 expected") or when the file cannot be read.
  [[nodiscard]] std::optional<std::string> loadProgramRom(std::span<const std::uint8_t> image,
                                                          std::int32_t start, std::int32_t end);
  [[nodiscard]] std::optional<std::string> loadGfxRom(std::span<const std::uint8_t> image,
                                                      std::int32_t start, std::int32_t end);
  // The same from a file, for tests only: initMachine reads every file with readRomFile and
  // loads the bytes through the two above, so that one start-up names every fault. The test
  // Loaders.RefuseRangesOutsideTheArrayOrLongerThanTheImage holds each pair equal.
  [[nodiscard]] std::optional<std::string> loadProgramRom(const std::filesystem::path& fileName,
                                                          std::int32_t start, std::int32_t end);
  [[nodiscard]] std::optional<std::string> loadGfxRom(const std::filesystem::path& fileName,
                                                      std::int32_t start, std::int32_t end);
  void storeInitialPorts();  // 0x80 at 0x2000, 0x20 at 0x0408, 0x02 at 0x0808
  void setPalette();         // entries 0 to 11

  // --- Graphics decoding (Tiles.cpp) -------------------------------------------------------------
  void decodeTiles();  // then tilesChanged()
  bool gfxBit(std::int16_t n) const;

  // --- Rendering (Render.cpp) --------------------------------------------------------------------
  // frameBuffer is the renderer's: only these routines write it. A render whose playfield codes,
  // sprite entries and tiles are those of the last render, with nothing drawn or cleared since,
  // would plot nothing, and returns after the refresh.
  void renderScreen(PictureSurface& surface);
  // One playfield cell, for tests only: renderScreen composes the playfield with a faster
  // equivalent of drawTile for every cell (composePlayfield). The test
  // Plotting.ComposedFrameMatchesCellByCellDrawing holds the two equal.
  void drawTile(std::int16_t tile, std::int16_t u, std::int16_t v);
  void drawSprite(std::int16_t c, std::int16_t p, std::int16_t q);
  // Rebuilds the renderer's copy of the tiles: call it after changing tilePixels.
  void tilesChanged();
  void clearFrameBuffer();  // all three planes 0, as a cleared picture shows; nothing rendered
  // Plots all of plane 1 and refreshes: the surface shows what plane 1 holds again, after a state
  // was loaded into the board or the surface was replaced.
  void redrawSurface(PictureSurface& surface) const;

 private:
  friend struct MachineStateAccess;  // saved states read and restore the private fields
  MersenneTwister64 generator;
  RandomSource randomSource = nullptr;
  void* randomContext = nullptr;
  // The key bytes of ports 0x2000, 0x2001, 0x2010 and 0x2011 while portsLatched (latchPorts).
  std::array<std::uint8_t, 4> latchedPorts{};
  bool portsLatched = false;

  // Tiles by column (64t + 8c + r), so that a playfield column of 8 pixels is one copy into
  // frameBuffer's [x][y] layout; rebuilt by tilesChanged.
  std::array<std::uint8_t, 16384> tileColumns{};
  // The playfield codes and sprite entries of the last render, and whether planes 0 and 1 still
  // hold what it composed from them and the current tiles.
  std::array<std::uint8_t, kSpriteTableEnd - kPlayfield> renderedVideo{};
  bool screenCurrent = false;
  bool tileColumnsMatch() const;
  void composePlayfield();
  void plotChanges(PictureSurface& surface);
};

static_assert(m6502::Bus<Board>);

}  // namespace vorlix

// The core over the board is compiled once, in BoardCpu.cpp.
extern template class m6502::Cpu6502<vorlix::Board>;

namespace vorlix {

// --- Machine (Machine.cpp) -----------------------------------------------------------------------

// The board and its processor, started from a ROM folder and run frame by frame. A few hundred
// KB: create it with std::make_unique.
class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;  // cpu refers to this object's board
  Machine& operator=(const Machine&) = delete;

  Board board;
  m6502::Cpu6502<Board> cpu{board};
  std::int32_t frameSkip = kFrameSkip.byDefault;  // render every frameSkip-th frame (Options.h)
  std::int64_t frameCount = 0;                    // frames run since start-up; Reset keeps it

  static constexpr int kStepsPerFrame = 4000;

  // Reads the six ROM files of folder into images and loads those (waitCursor(true) before the
  // reads, waitCursor(false) after the loads), then decodes the tiles, runs init6502 and sets
  // the port bytes and the palette. Every faulty file is reported, or the folder's fault alone
  // when no file can be looked up in it; after any fault the machine stays not ready.
  StartupReport initMachine(const std::filesystem::path& folder,
                            const std::function<void(bool busy)>& waitCursor = {});
  // The same from images in memory; a short image is a fault as a short file is.
  StartupReport initMachine(const RomImages& images);

  bool ready() const { return started; }
  void reset6502() { cpu.reset6502(); }
  // One frame: 4000 steps, 0x80 stored at 0x2000, a render when frameCount % frameSkip == 0,
  // then the frame is counted. Does nothing while the machine is not ready.
  void runFrame(PictureSurface& surface);
  // The Reset command: processor reset, frameBuffer and surface cleared; all else kept.
  void reset(PictureSurface& surface);
  // Another ROM set in place of this one: the board and the processor of fresh, a machine
  // that initMachine made ready, while keyState (the keys held now), frameSkip and frameCount
  // (the window's) stay. Everything that refers to this machine keeps working with the new set;
  // reset6502 follows, as after start-up.
  void takeOver(const Machine& fresh);

  // The host's keys in keyState: the entry at code is 1 while down. A code outside 0 to 255 has
  // no entry and changes nothing.
  void setKey(int code, bool down);
  void releaseKeys() { board.keyState.fill(0); }  // every entry 0, as at start

  // --- Power-on, for runs that must repeat exactly (saved states and movies) ---------------------
  // The generator's seed of the last start-up (from the clock) or powerOn.
  std::uint64_t seed() const { return startSeed; }
  // A hash of the six ROM images of the last start-up, in loading order (FNV-1a, 64 bits); 0
  // before one.
  std::uint64_t romSetHash() const { return romHash; }
  // Back to where start-up and reset6502 leave a new machine, with the generator seeded by seed:
  // memory as loaded, registers, frame counter, keyState and frameBuffer as a new machine has
  // them, the surface cleared. frameSkip is kept. Does nothing while the machine is not ready.
  void powerOn(std::uint64_t seed, PictureSurface& surface);

 private:
  friend struct MachineStateAccess;
  // What start-up made of the ROM set; takeOver copies each of them.
  bool started = false;
  std::uint64_t startSeed = 0;
  std::uint64_t romHash = 0;
  std::array<std::uint8_t, kProgramRomEnd - kProgramRom> programRom{};  // as loaded, for powerOn
  using ReadFaults = std::array<std::optional<std::string>, kRomFiles.size()>;
  // Loads every image that was read, in loading order, and reports each one that was not.
  StartupReport loadImages(const RomImages& images, const ReadFaults& readFaults);
  void finishStartup();
};

}  // namespace vorlix

#include "MemoryMap.h"  // the inline memory-map handlers
