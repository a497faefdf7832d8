/*
 * Builds a state file from the input, loads it into a machine kept for the whole process and
 * checks the outcome. That machine is set back to its saved sections before each run, because both
 * the files made by editing and the comparison after a refusal start from its state. A refused
 * file ends the run there; an accepted one is saved, loaded into a second machine and compared,
 * and then the first machine runs on.
 */
#include "StateHarness.h"

#include "BusyRom.h"
#include "ByteReader.h"
#include "Describe.h"
#include "StateBytes.h"

namespace vorlix::fuzz {

namespace {

// Everything a run needs, made once per process: the harness machine's state as sections and as
// a file, the machine the inputs are loaded into, and one to load it into again.
struct Fixture {
  std::unique_ptr<Machine> machine = harnessMachine();
  // Members are initialised in order of declaration, so machine must stay above the two that are
  // read from it.
  std::vector<std::uint8_t> sections = test::rawState(*machine);
  std::vector<std::uint8_t> file = saveState(*machine);
  std::unique_ptr<Machine> again = harnessMachine();
  ImageSurface surface;
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

}  // namespace

std::unique_ptr<Machine> harnessMachine() {
  auto machine = std::make_unique<Machine>();
  (void)machine->initMachine(test::busyRom().images());
  ImageSurface surface;
  machine->powerOn(1, surface);
  machine->frameSkip = 2;
  machine->board.keyState[kKeyLeft] = 1;
  machine->board.keyState[kKey1] = 1;
  for (int frame = 0; frame < 9; ++frame) machine->runFrame(surface);
  return machine;
}

std::vector<std::uint8_t> stateFileOfInput(const Machine& machine,
                                           std::span<const std::uint8_t> data) {
  ByteReader in(data);
  const auto kind = static_cast<StateInputKind>(in.u8() % 4);
  // subspan(1) on an empty span is undefined, so an empty input keeps its empty rest.
  const std::span<const std::uint8_t> rest = data.empty() ? data : data.subspan(1);
  switch (kind) {
    case StateInputKind::file:
      return {rest.begin(), rest.end()};
    case StateInputKind::editedFile: {
      std::vector<std::uint8_t> file = saveState(machine);
      // The cut is read first but applied last, so edits may fall in the part dropped. In a file
      // of 1000 bytes an offset of 1005 changes byte 5, and a cut of 300 keeps 300 bytes; a cut of
      // 0, or of 1000 and more, keeps all.
      const std::uint16_t cut = in.u16();
      while (in.remaining() >= 3) {
        const std::uint16_t at = in.u16();
        const std::uint8_t byte = in.u8();
        if (!file.empty()) file[at % file.size()] = byte;
      }
      if (cut != 0 && cut < file.size()) file.resize(cut);
      return file;
    }
    case StateInputKind::editedSections: {
      std::vector<std::uint8_t> sections = test::rawState(machine);
      while (in.remaining() >= 4) {
        const std::uint32_t at = in.u24();
        sections[at % sections.size()] = in.u8();
      }
      return stateFile(machine.romSetHash(), sections);
    }
    case StateInputKind::sections:
      return stateFile(machine.romSetHash(), rest);
  }
  return {};
}

std::optional<std::string> runStateInput(std::span<const std::uint8_t> data) {
  Fixture& f = fixture();
  Machine& machine = *f.machine;
  if (auto fault = readRawState(machine, f.sections)) {
    return describe("the harness machine's own sections were refused: ", *fault);
  }
  const std::vector<std::uint8_t> file = stateFileOfInput(machine, data);
  const std::vector<std::uint8_t> before = test::everything(machine);

  // The information read without a machine, which slot menus show: no crash, and a thumbnail of
  // the whole picture or none.
  const StateInfoRead info = readStateInfo(file);
  if (!info.fault && !info.info.thumbnail.empty() &&
      info.info.thumbnail.size() != std::size_t{kScreenWidth * kScreenHeight}) {
    return describe("a thumbnail of ", info.info.thumbnail.size(), " pixels");
  }

  if (const auto fault = loadState(machine, file)) {
    if (const std::string changed = test::difference(test::everything(machine), before);
        !changed.empty()) {
      return describe("the refused file (", *fault, ") changed the machine: ", changed);
    }
    return std::nullopt;
  }
  if (info.fault) return describe("a loaded file's information was refused: ", *info.fault);

  // Accepted: saved again it loads into another machine in the same state, which runs on.
  const std::vector<std::uint8_t> loaded = test::rawState(machine);
  // The second machine still holds what an earlier input left, so a part of the sections that
  // loadState did not overwrite can show up in the comparison below.
  if (auto fault = loadState(*f.again, saveState(machine))) {
    return describe("the loaded state, saved again, was refused: ", *fault);
  }
  if (const std::string changed = test::difference(test::rawState(*f.again), loaded);
      !changed.empty()) {
    return describe("the loaded state, saved and loaded again, differs: ", changed);
  }
  // The surface is shared by all inputs and a render plots only changed pixels, so the picture is
  // drawn in full first.
  machine.board.redrawSurface(f.surface);
  for (int frame = 0; frame < 2; ++frame) machine.runFrame(f.surface);
  return std::nullopt;
}

}  // namespace vorlix::fuzz
