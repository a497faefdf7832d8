#include "MachineHarness.h"

#include <bitset>
#include <memory>

#include "ByteReader.h"

namespace vorlix::fuzz {

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;

std::string at(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// An image surface that also notes which pixels one render plots, and fails on a plot off the
// picture or a pixel plotted twice in the same render. It keeps a plain copy of the picture for
// the per-render checks; the image surface itself is compared once, at the end of a run.
class CheckingSurface final : public PictureSurface {
 public:
  ImageSurface image;
  std::array<std::uint32_t, kPixels> picture{};  // row-major, as plotted
  std::bitset<kPixels> plotted;
  std::optional<std::string> failure;

  void plot(int x, int y, std::uint32_t colour) override {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) {
      fail("plot off the picture at " + at(x, y));
      return;
    }
    const auto i = static_cast<std::size_t>(y * kScreenWidth + x);
    if (plotted[i]) fail("pixel " + at(x, y) + " plotted twice in one render");
    plotted.set(i);
    picture[i] = colour;
    image.plot(x, y, colour);
  }
  void refresh() override { image.refresh(); }
  void clearToBlack() override {
    picture.fill(0);
    image.clearToBlack();
  }

 private:
  void fail(std::string what) {
    if (!failure) failure = std::move(what);
  }
};

// After a render: the plotted pixels are exactly those whose colour index changed, every index
// has a palette entry, and the picture shows plane 1 in the palette's colours. Raw pointers keep
// this loop free of per-subscript checks.
std::optional<std::string> checkRender(const Board& board, const FramePlane& before,
                                       const CheckingSurface& surface) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const std::uint8_t* shown = board.frameBuffer[1][static_cast<std::size_t>(x)].data();
    const std::uint8_t* old = before[static_cast<std::size_t>(x)].data();
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t index = shown[y];
      if (index >= board.palette.size()) {
        return "colour index " + std::to_string(index) + " at " + at(x, y);
      }
      const auto i = static_cast<std::size_t>(y * kScreenWidth + x);
      const bool changed = index != old[y];
      if (changed != surface.plotted[i]) {
        return std::string(changed ? "changed pixel not plotted" : "unchanged pixel plotted") +
               " at " + at(x, y);
      }
      if (surface.picture.data()[i] != board.palette.data()[index]) {
        return "picture differs from plane 1 at " + at(x, y);
      }
    }
  }
  return std::nullopt;
}

// The image surface holds what was plotted on it.
std::optional<std::string> checkImage(const CheckingSurface& surface) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (surface.image.pixel(x, y) !=
          surface.picture[static_cast<std::size_t>(y * kScreenWidth + x)]) {
        return "image surface differs from what was plotted at " + at(x, y);
      }
    }
  }
  return std::nullopt;
}

void apply(const ScriptEvent& event, Machine& machine, PictureSurface& surface) {
  switch (event.action) {
    case Action::keyDown:
      machine.board.keyState[event.arg] = 1;
      break;
    case Action::keyUp:
      machine.board.keyState[event.arg] = 0;
      break;
    case Action::reset:
      machine.reset(surface);
      break;
    case Action::frameSkip:
      machine.frameSkip = 1 + event.arg % 3;
      break;
    case Action::releaseAll:
      machine.board.keyState.fill(0);
      break;
    case Action::count:
      break;
  }
}

}  // namespace

MachineInput decodeMachineInput(std::span<const std::uint8_t> data) {
  ByteReader in(data);
  MachineInput input;
  input.frames = 1 + in.u16() % kMaxFrames;
  input.seed = in.u64();
  input.setRegisters = (in.u8() & 1) != 0;
  input.a = in.u8();
  input.x = in.u8();
  input.y = in.u8();
  input.sp = in.u8();
  input.p = in.u8();
  input.pc = static_cast<std::int32_t>(in.u24() % m6502::kMemorySize);
  input.cycleCount = in.u16() % m6502::kInterruptThreshold;
  const int events = in.u8();
  for (int i = 0; i < events; ++i) {
    const std::uint8_t delta = in.u8();
    const auto action = static_cast<Action>(in.u8() % static_cast<int>(Action::count));
    input.script.push_back({delta, action, in.u8()});
  }
  in.fill(input.programRom);
  in.fill(input.graphicsRom);
  return input;
}

std::vector<std::uint8_t> encodeMachineInput(const MachineInput& input) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(static_cast<std::uint64_t>(input.frames - 1), 2);
  put(input.seed, 8);
  put(input.setRegisters ? 1 : 0, 1);
  for (std::uint8_t r : {input.a, input.x, input.y, input.sp, input.p}) put(r, 1);
  put(static_cast<std::uint64_t>(input.pc), 3);
  put(static_cast<std::uint64_t>(input.cycleCount), 2);
  const std::size_t events = std::min<std::size_t>(input.script.size(), 255);
  put(events, 1);
  for (std::size_t i = 0; i < events; ++i) {
    const ScriptEvent& event = input.script[i];
    put(event.frameDelta, 1);
    put(static_cast<std::uint64_t>(event.action), 1);
    put(event.arg, 1);
  }
  out.insert(out.end(), input.programRom.begin(), input.programRom.end());
  out.insert(out.end(), input.graphicsRom.begin(), input.graphicsRom.end());
  return out;
}

std::optional<MachineInput> machineInputFromFolder(const std::filesystem::path& folder) {
  MachineInput input;
  for (const RomFile& file : kRomFiles) {
    const std::span<std::uint8_t> target = file.target == RomTarget::memory
                                               ? std::span<std::uint8_t>(input.programRom)
                                               : std::span<std::uint8_t>(input.graphicsRom);
    const auto offset =
        static_cast<std::size_t>(file.start - (file.target == RomTarget::memory ? 0x4000 : 0));
    if (readRomFile(folder / file.name,
                    target.subspan(offset, static_cast<std::size_t>(file.size())))) {
      return std::nullopt;
    }
  }
  return input;
}

std::optional<std::string> runMachineInput(std::span<const std::uint8_t> data) {
  return runMachine(decodeMachineInput(data));
}

std::optional<std::string> runMachine(const MachineInput& input) {
  auto machine = std::make_unique<Machine>();
  const std::span<const std::uint8_t> program(input.programRom), graphics(input.graphicsRom);
  const RomImages images{program.subspan(0x0000, 0x1000), program.subspan(0x1000, 0x1000),
                         program.subspan(0x2000, 0x1000), program.subspan(0x3000, 0x1000),
                         graphics.subspan(0x000, 0x800),  graphics.subspan(0x800, 0x800)};
  if (const StartupReport report = machine->initMachine(images); !report.ok()) {
    return "start-up from complete images failed: " + report.message();
  }
  machine->cpu.init6502(input.seed);  // start-up seeded from the clock; runs must repeat
  machine->reset6502();
  if (input.setRegisters) {
    auto& cpu = machine->cpu;
    cpu.a = input.a;
    cpu.x = input.x;
    cpu.y = input.y;
    cpu.sp = input.sp;
    cpu.p = input.p;
    cpu.pc = input.pc;
    cpu.cycleCount = input.cycleCount;
  }

  auto surface = std::make_unique<CheckingSurface>();
  auto before = std::make_unique<FramePlane>();
  std::size_t next = 0;
  int eventFrame = input.script.empty() ? 0 : input.script[0].frameDelta;
  for (int frame = 0; frame < input.frames; ++frame) {
    while (next < input.script.size() && eventFrame == frame) {
      apply(input.script[next], *machine, *surface);
      if (++next < input.script.size()) eventFrame += input.script[next].frameDelta;
    }
    const std::string when = " in frame " + std::to_string(frame);
    const std::int64_t count = machine->frameCount;
    const bool renders = count % machine->frameSkip == 0;
    const std::int64_t refreshes = surface->image.refreshCount();
    if (renders) *before = machine->board.frameBuffer[1];
    surface->plotted.reset();

    machine->runFrame(*surface);

    if (surface->failure) return *surface->failure + when;
    if (machine->frameCount != count + 1) return "frameCount not advanced by one" + when;
    if (machine->board.memory[0x2000] != 0x80) return "0x2000 not 0x80 after the frame" + when;
    if (surface->image.refreshCount() != refreshes + (renders ? 1 : 0)) {
      return std::string(renders ? "render skipped" : "render out of turn") + when;
    }
    if (!renders && surface->plotted.any()) return "plot outside a render" + when;
    if (renders) {
      if (auto failure = checkRender(machine->board, *before, *surface)) return *failure + when;
    }
  }
  return checkImage(*surface);
}

}  // namespace vorlix::fuzz
