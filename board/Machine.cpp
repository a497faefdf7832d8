// The headless machine: start-up from a ROM folder or from images, and the timed part of a frame.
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

std::string expectedSize(const RomFile& file, std::size_t got) {
  return std::string(file.name) + ": " + std::to_string(got) + " bytes, " +
         std::to_string(file.size()) + " expected";
}

}  // namespace

StartupReport Machine::initMachine(const std::filesystem::path& folder,
                                   const std::function<void(bool busy)>& waitCursor) {
  started = false;
  StartupReport report{absoluteOrAsGiven(folder), {}};
  if (waitCursor) waitCursor(true);
  // Every file is tried, so that one start-up names all the faults at once.
  for (const RomFile& file : kRomFiles) {
    const auto path = folder / file.name;
    const auto fault = file.target == RomTarget::memory
                           ? board.loadProgramRom(path, file.start, file.end)
                           : board.loadGfxRom(path, file.start, file.end);
    if (fault) report.faults.push_back(std::string(file.name) + ": " + *fault);
  }
  if (waitCursor) waitCursor(false);
  if (report.ok()) finishStartup();
  return report;
}

StartupReport Machine::initMachine(const RomImages& images) {
  started = false;
  StartupReport report{{}, {}};
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const RomFile& file = kRomFiles[i];
    const auto image = images[i];
    if (image.size() < static_cast<std::size_t>(file.size())) {
      report.faults.push_back(expectedSize(file, image.size()));
      continue;
    }
    if (file.target == RomTarget::memory) {
      board.loadProgramRom(image, file.start, file.end);
    } else {
      board.loadGfxRom(image, file.start, file.end);
    }
  }
  if (report.ok()) finishStartup();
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
  for (FramePlane& plane : board.frameBuffer) {
    for (auto& column : plane) column.fill(0);
  }
}

}  // namespace vorlix
