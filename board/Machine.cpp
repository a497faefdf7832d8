// The headless machine: start-up (a folder's files read into images, and images loaded), and the
// timed part of a frame.
#include "vorlix.h"

namespace vorlix {

namespace {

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
  started = false;
  if (waitCursor) waitCursor(true);
  // Every file is read, so that one start-up names all the faults at once.
  std::array<std::vector<std::uint8_t>, kRomFiles.size()> bytes;
  ReadFaults readFaults;
  RomImages images;
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    bytes[i].resize(static_cast<std::size_t>(kRomFiles[i].size()));
    const RomRead read = readRomFile(folder / kRomFiles[i].name, bytes[i]);
    readFaults[i] = read.fault;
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

void Machine::finishStartup() {
  board.decodeTiles();
  cpu.init6502();
  board.storeInitialPorts();
  board.setPalette();
  started = true;
}

void Machine::runFrame(PictureSurface& surface) {
  if (!started) return;
  cpu.run6502(kStepsPerFrame);         // step6502, 4000 times
  board.memory[kPortIn0] = kFrameEnd;  // straight into the array, not through write6502
  if (frameCount % frameSkip == 0) board.renderScreen(surface);
  ++frameCount;
}

void Machine::reset(PictureSurface& surface) {
  cpu.reset6502();
  surface.clearToBlack();
  board.clearFrameBuffer();
}

void Machine::setKey(int code, bool down) {
  if (code < 0 || code >= static_cast<int>(board.keyState.size())) return;
  board.keyState[static_cast<std::size_t>(code)] = down ? 1 : 0;
}

}  // namespace vorlix
