/*
 * Turns input bytes into six folder entries, lays them out and starts a machine from them. While
 * they are laid out, the bytes each should load as and the fault text it should cause are worked
 * out in the order of kRomFiles, and the start-up report is held against these. A case with a
 * fault ends after checking the message and that no frame runs; only a full load goes on to
 * compare memory and tiles.
 */
#include "RomLoaderHarness.h"

#include <algorithm>
#include <memory>

#include "ByteReader.h"
#include "Describe.h"

namespace vorlix::fuzz {

namespace {

// compare clamps the length to what text has, so a text shorter than start gives false.
bool startsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

FolderCase decodeFolderCase(std::span<const std::uint8_t> data) {
  ByteReader in(data);
  FolderCase folderCase;
  // Kinds and lengths of all six come before any contents, so the first bytes of an input settle
  // the whole shape of the folder.
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    folderCase.kinds[i] = static_cast<Entry>(in.u8() % static_cast<int>(Entry::count));
    const auto size = static_cast<std::size_t>(kRomFiles[i].size());
    std::size_t length = size;
    // Remainders 0 and 5 keep the exact size. For a size of 4096, 1 gives 4095, 3 gives 4097 to
    // 8192 and 4 gives 0 to 4095; both size - 1 and the modulo need a size above zero.
    switch (in.u8() % 6) {
      case 1:
        length = size - 1;
        break;
      case 2:
        length = 0;
        break;
      case 3:
        length = size + 1 + in.u16() % 4096;
        break;
      case 4:
        length = in.u16() % size;
        break;
      default:
        break;
    }
    folderCase.contents[i].resize(length);
  }
  for (auto& content : folderCase.contents) in.fill(content);
  return folderCase;
}

std::optional<std::string> runFolderCase(RomFolder& folder, const FolderCase& folderCase) {
  std::array<std::vector<std::uint8_t>, 6> loaded;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const RomFile& file = kRomFiles[i];
    const Entry kind = folderCase.kinds[i];
    folder.make(file.name, kind, folderCase.contents[i]);
    loaded[i] = loadedBytes(kind, folderCase.contents[i], file);
    const std::string fault = RomFolder::expectedFault(kind, folderCase.contents[i].size(), file);
    if (!fault.empty()) expected.push_back(describe(file.name, ": ", fault));
  }

  std::vector<bool> cursor;
  auto machine = std::make_unique<Machine>();
  const StartupReport report =
      machine->initMachine(folder.folder(), [&](bool busy) { cursor.push_back(busy); });

  if (cursor != std::vector<bool>{true, false}) return "wait cursor not set once and cleared once";
  // Checked first, as the loop below indexes both lists by the same i.
  if (report.faults.size() != expected.size()) {
    return describe(report.faults.size(), " faults reported, ", expected.size(),
                    " expected: ", report.message());
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A fault whose expected text ends in ": " is fixed only up to there.
    const bool prefixOnly = expected[i].ends_with(": ");
    if (prefixOnly ? !startsWith(report.faults[i], expected[i]) : report.faults[i] != expected[i]) {
      return describe("fault \"", report.faults[i], "\", expected \"", expected[i], "\"");
    }
  }
  if (report.ok() != machine->ready()) return "ready() differs from the report";
  if (!report.ok()) {
    const std::string message = report.message();
    if (message.find(folder.folder().string()) == std::string::npos) {
      return describe("message does not name the folder: ", message);
    }
    for (const std::string& fault : report.faults) {
      if (message.find(fault) == std::string::npos)
        return describe("message lacks \"", fault, "\"");
    }
    // A machine that is not ready must ignore runFrame: no frame counted and nothing plotted.
    ImageSurface surface;
    machine->runFrame(surface);
    if (machine->frameCount != 0 || surface.plotCount() != 0) return "a frame ran after a fault";
    return std::nullopt;
  }

  // Loaded in full: each program file's bytes at its place, and the same tiles as start-up from
  // the same bytes in memory (gfxRom itself is cleared once decoded).
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const RomFile& file = kRomFiles[i];
    // Graphics files are left to the tile comparison below, which covers them through what they
    // decode to.
    if (file.target != RomTarget::memory) continue;
    if (!std::equal(loaded[i].begin(), loaded[i].end(),
                    machine->board.memory.begin() + file.start)) {
      return describe(file.name, ": memory differs from the file's bytes");
    }
  }
  RomImages images;
  for (std::size_t i = 0; i < images.size(); ++i) images[i] = loaded[i];
  auto fromMemory = std::make_unique<Machine>();
  if (!fromMemory->initMachine(images).ok()) return "start-up from the same bytes in memory failed";
  if (machine->board.tilePixels != fromMemory->board.tilePixels) {
    return "tiles differ from those of the files' bytes";
  }
  return std::nullopt;
}

std::optional<std::string> runRomLoaderInput(std::span<const std::uint8_t> data) {
  static RomFolder folder;  // made once per process, laid out afresh per input
  return runFolderCase(folder, decodeFolderCase(data));
}

}  // namespace vorlix::fuzz
