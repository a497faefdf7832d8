#include "MachineHarness.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "ByteReader.h"
#include "Describe.h"

namespace vorlix::fuzz {

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;

std::string at(int x, int y) {
  return describe("(", x, ", ", y, ")");
}

// Index of a pixel in the checking surface's arrays: by column, as frameBuffer is laid out, so
// that the per-render check walks all of them in order.
std::size_t cell(int x, int y) {
  return static_cast<std::size_t>(x * kScreenHeight + y);
}

// A set of pixels, one bit each, by column: column x is words kWords * x on, so that a column with
// none set is found with a few tests. Raw pointers keep the per-pixel calls free of subscript
// checks.
struct PixelSet {
  static constexpr int kWords = kScreenHeight / 64;
  std::array<std::uint64_t, std::size_t{kScreenWidth} * kWords> words{};

  const std::uint64_t* column(int x) const { return words.data() + kWords * x; }
  bool test(int x, int y) const { return (column(x)[y / 64] >> (y % 64) & 1) != 0; }
  void set(int x, int y) { words.data()[kWords * x + y / 64] |= std::uint64_t{1} << (y % 64); }
  bool columnEmpty(int x) const {
    const std::uint64_t* w = column(x);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
  }
  bool any() const {
    return std::any_of(words.begin(), words.end(), [](std::uint64_t w) { return w != 0; });
  }
  void reset() { words.fill(0); }
};
static_assert(PixelSet::kWords == 4);

// An image surface that also notes which pixels one render plots, and fails on a plot off the
// picture or a pixel plotted twice in the same render. It keeps a plain copy of the picture for
// the per-render checks; the image surface itself is compared once, at the end of a run, where
// anything was ever plotted (elsewhere both have only ever been cleared to black).
class CheckingSurface final : public PictureSurface {
 public:
  ImageSurface image;
  std::array<std::uint32_t, kPixels> picture{};  // by column, as plotted
  PixelSet plotted;                              // in the current render
  std::array<bool, kScreenWidth> columnEverPlotted{};
  std::optional<std::string> failure;

  // Back to the state of a new surface: black, nothing plotted, nothing counted.
  void restart() {
    if (image.plotCount() > 0) {  // else both are black still
      image.clearToBlack();
      picture.fill(0);
    }
    image.resetCounters();
    plotted.reset();
    columnEverPlotted.fill(false);
    failure.reset();
  }

  void plot(int x, int y, std::uint32_t colour) override {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) {
      fail(describe("plot off the picture at ", at(x, y)));
      return;
    }
    if (plotted.test(x, y)) fail(describe("pixel ", at(x, y), " plotted twice in one render"));
    plotted.set(x, y);
    columnEverPlotted[static_cast<std::size_t>(x)] = true;
    picture.data()[cell(x, y)] = colour;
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
// has a palette entry, and the picture shows plane 1 in the palette's colours. A column in which
// nothing changed and nothing was plotted is as the previous check left it (a run starts, and a
// Reset leaves, picture and plane 1 all zero, and palette entry 0 is black), so it is passed over.
// Raw pointers keep this loop free of per-subscript checks.
std::optional<std::string> checkRender(const Board& board, const FramePlane& before,
                                       const CheckingSurface& surface) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const std::uint8_t* shown = board.frameBuffer[1][static_cast<std::size_t>(x)].data();
    const std::uint8_t* old = before[static_cast<std::size_t>(x)].data();
    if (surface.plotted.columnEmpty(x) && std::memcmp(shown, old, kScreenHeight) == 0) continue;
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t index = shown[y];
      if (index >= board.palette.size()) {
        return describe("colour index ", index, " at ", at(x, y));
      }
      const std::size_t i = cell(x, y);
      const bool changed = index != old[y];
      if (changed != surface.plotted.test(x, y)) {
        return describe(changed ? "changed pixel not plotted" : "unchanged pixel plotted", " at ",
                        at(x, y));
      }
      if (surface.picture.data()[i] != board.palette.data()[index]) {
        return describe("picture differs from plane 1 at ", at(x, y));
      }
    }
  }
  return std::nullopt;
}

// The image surface holds what was plotted on it.
std::optional<std::string> checkImage(const CheckingSurface& surface) {
  for (int x = 0; x < kScreenWidth; ++x) {
    if (!surface.columnEverPlotted[static_cast<std::size_t>(x)]) continue;
    for (int y = 0; y < kScreenHeight; ++y) {
      if (surface.image.pixel(x, y) != surface.picture[cell(x, y)]) {
        return describe("image surface differs from what was plotted at ", at(x, y));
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
  input.frames = 1 + in.u16() % kMaxInputFrames;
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
  in.fill(input.roms.program);
  in.fill(input.roms.gfx);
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
  out.insert(out.end(), input.roms.program.begin(), input.roms.program.end());
  out.insert(out.end(), input.roms.gfx.begin(), input.roms.gfx.end());
  return out;
}

MachineInput randomVideoInput(std::uint64_t seed) {
  MachineInput input;
  input.seed = seed;
  // 4000  LDX #$00
  // 4002  LDA $0400 / STA $1000,X, the same from $0401 to $1100,X, $0402 to $1200,X and
  //       $0403 to $1300,X (the sprite table is 0x13C0-0x13EF)
  // 401A  INX / BNE $4002 / JMP $4000
  // 4020  RTI, the interrupt's handler
  constexpr std::array<std::uint8_t, 33> kProgram{
      0xA2, 0x00, 0xAD, 0x00, 0x04, 0x9D, 0x00, 0x10, 0xAD, 0x01, 0x04,
      0x9D, 0x00, 0x11, 0xAD, 0x02, 0x04, 0x9D, 0x00, 0x12, 0xAD, 0x03,
      0x04, 0x9D, 0x00, 0x13, 0xE8, 0xD0, 0xE5, 0x4C, 0x00, 0x40, 0x40};
  input.roms.put(0x4000, kProgram).vectors(0x4000, 0x4020);
  std::uint64_t state = seed;
  for (std::uint8_t& byte : input.roms.gfx) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    byte = static_cast<std::uint8_t>(state >> 56);
  }
  return input;
}

std::optional<std::string> runMachineInput(std::span<const std::uint8_t> data) {
  return runMachine(decodeMachineInput(data));
}

std::optional<std::string> runMachine(const MachineInput& input) {
  // A new machine and a restarted surface for every run, in storage kept for the whole process:
  // fresh allocations of their size would spend much of a fuzz run in page faults.
  static std::optional<Machine> storage;
  static CheckingSurface checking;
  static FramePlane plane;
  storage.emplace();
  checking.restart();
  Machine* const machine = &*storage;
  CheckingSurface* const surface = &checking;
  FramePlane* const before = &plane;
  if (const StartupReport report = machine->initMachine(input.roms.images()); !report.ok()) {
    return describe("start-up from complete images failed: ", report.message());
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

  std::size_t next = 0;
  int eventFrame = input.script.empty() ? 0 : input.script[0].frameDelta;
  for (int frame = 0; frame < input.frames; ++frame) {
    while (next < input.script.size() && eventFrame == frame) {
      apply(input.script[next], *machine, *surface);
      if (++next < input.script.size()) eventFrame += input.script[next].frameDelta;
    }
    const auto when = [frame] { return describe(" in frame ", frame); };
    const std::int64_t count = machine->frameCount;
    const bool renders = count % machine->frameSkip == 0;
    const std::int64_t refreshes = surface->image.refreshCount();
    if (renders) *before = machine->board.frameBuffer[1];
    surface->plotted.reset();

    machine->runFrame(*surface);

    if (surface->failure) return describe(*surface->failure, when());
    if (machine->frameCount != count + 1) return describe("frameCount not advanced by one", when());
    if (machine->board.memory[kPortIn0] != kFrameEnd)
      return describe("the frame signal not reset after the frame", when());
    if (surface->image.refreshCount() != refreshes + (renders ? 1 : 0)) {
      return describe(renders ? "render skipped" : "render out of turn", when());
    }
    if (!renders && surface->plotted.any()) return describe("plot outside a render", when());
    if (renders) {
      if (auto failure = checkRender(machine->board, *before, *surface))
        return describe(*failure, when());
    }
  }
  return checkImage(*surface);
}

}  // namespace vorlix::fuzz
