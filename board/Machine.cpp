// The headless machine: start-up (a folder's files read into images, and images loaded), and the
// timed part of a frame.
#include <algorithm>
#include <chrono>

#include "Hash.h"
#include "vorlix.h"

namespace vorlix {

namespace {

// Gives the folder a start-up report names. Under /games, "roms/." normalises to "/games/roms/"
// and then loses the separator to give "/games/roms"; the root has no relative path and stays "/".
std::filesystem::path absoluteOrAsGiven(const std::filesystem::path& folder) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(folder, error);
  if (error) return folder;
  absolute = absolute.lexically_normal();
  // "." normalises to a trailing separator; name the folder itself.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

StartupReport Machine::initMachine(const std::filesystem::path& folder,
                                   const std::function<void(bool busy)>& waitCursor) {
  // Cleared first, so that after a failed start-up powerOn and runFrame return without doing
  // anything.
  started = false;
  if (waitCursor) waitCursor(true);
  if (std::optional<std::string> fault = romFolderFault(folder)) {
    if (waitCursor) waitCursor(false);
    return {absoluteOrAsGiven(folder), {*fault}};
  }
  // Every file is read, so that one start-up names all the faults at once.
  std::array<std::vector<std::uint8_t>, kRomFiles.size()> bytes;
  ReadFaults readFaults;
  RomImages images;
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    bytes[i].resize(static_cast<std::size_t>(kRomFiles[i].size()));
    const RomRead read = readRomFile(folder / kRomFiles[i].name, bytes[i]);
    readFaults[i] = read.fault;
    // Cut to the bytes really read, so that a short file reaches copyImage at its true length and
    // is reported there. The span points into bytes, which must outlive loadImages.
    images[i] = std::span<const std::uint8_t>(bytes[i]).first(read.size);
  }
  StartupReport report = loadImages(images, readFaults);
  if (waitCursor) waitCursor(false);
  report.folder = absoluteOrAsGiven(folder);
  if (report.ok()) finishStartup();
  return report;
}

StartupReport Machine::initMachine(const RomImages& images) {
  started = false;
  StartupReport report = loadImages(images, {});
  if (report.ok()) finishStartup();
  return report;
}

// A fault does not end the loop: images that fit are copied into the board even when another is
// refused. An image whose read failed is not loaded, and its read fault is reported instead.
StartupReport Machine::loadImages(const RomImages& images, const ReadFaults& readFaults) {
  StartupReport report;
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const RomFile& file = kRomFiles[i];
    std::optional<std::string> fault = readFaults[i];
    if (!fault) {
      fault = file.target == RomTarget::memory
                  ? board.loadProgramRom(images[i], file.start, file.end)
                  : board.loadGfxRom(images[i], file.start, file.end);
    }
    if (fault) report.faults.push_back(std::string(file.name) + ": " + *fault);
  }
  return report;
}

// Runs only once the ROM images are in the board, since the hash, the program copy and the tiles
// are all taken from there.
void Machine::finishStartup() {
  Fnv1a64 hash;
  // The hash depends on the order of the bytes, so reordering kRomFiles would change romHash for
  // the same ROM set.
  for (const RomFile& file : kRomFiles) {
    const auto start = static_cast<std::size_t>(file.start);
    const auto size = static_cast<std::size_t>(file.size());
    hash.add(file.target == RomTarget::memory ? std::span(board.memory).subspan(start, size)
                                              : std::span(board.gfxRom).subspan(start, size));
  }
  romHash = hash.value();
  // Kept so that powerOn can clear all of memory and put the program back without the files.
  std::copy_n(board.memory.begin() + kProgramRom, programRom.size(), programRom.begin());
  board.decodeTiles();
  // The clock's reading, as the processor's own start-up takes it, kept so that it can be told.
  startSeed =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  cpu.init6502(startSeed);
  board.storeInitialPorts();
  board.setPalette();
  started = true;
}

void Machine::powerOn(std::uint64_t seed, PictureSurface& surface) {
  if (!started) return;
  board.memory.fill(0);
  std::copy(programRom.begin(), programRom.end(), board.memory.begin() + kProgramRom);
  releaseKeys();
  static_cast<m6502::CpuState&>(cpu) = m6502::CpuState{};
  startSeed = seed;
  cpu.init6502(seed);
  // Must follow the fill above, which would leave these port bytes at 0.
  board.storeInitialPorts();
  board.clearFrameBuffer();
  surface.clearToBlack();
  frameCount = 0;
  // Last, because a 6502 reset takes its start address from the vector at 0x7FFC, inside the
  // program ROM restored above.
  cpu.reset6502();
}

void Machine::runFrame(PictureSurface& surface) {
  if (!started) return;
  board.latchPorts();           // no key changes while the frame runs
  cpu.run6502(kStepsPerFrame);  // step6502, 4000 times
  board.unlatchPorts();
  board.memory[kPortIn0] = kFrameEnd;  // straight into the array, not through write6502
  // With frameSkip 3, frames 0, 3 and 6 are drawn; frameSkip must not be 0.
  if (frameCount % frameSkip == 0) board.renderScreen(surface);
  ++frameCount;
}

void Machine::takeOver(const Machine& fresh) {
  // Set aside because the board is replaced whole; keys held now stay held.
  const auto keys = board.keyState;
  board = fresh.board;
  board.keyState = keys;
  static_cast<m6502::CpuState&>(cpu) = fresh.cpu;
  cpu.cycleTable = fresh.cpu.cycleTable;
  started = fresh.started;
  startSeed = fresh.startSeed;
  romHash = fresh.romHash;
  programRom = fresh.programRom;
}

void Machine::reset(PictureSurface& surface) {
  cpu.reset6502();
  surface.clearToBlack();
  board.clearFrameBuffer();
}

// Codes outside keyState are ignored. A change made during a frame counts from the next
// latchPorts.
void Machine::setKey(int code, bool down) {
  if (code < 0 || code >= static_cast<int>(board.keyState.size())) return;
  board.keyState[static_cast<std::size_t>(code)] = down ? 1 : 0;
}

}  // namespace vorlix
