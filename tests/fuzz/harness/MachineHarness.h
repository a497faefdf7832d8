// One fuzz run of the whole machine: the input becomes the ROM images, the processor's starting
// registers and a script of key events and menu commands, and the machine runs a bounded number
// of frames while every frame's rendering is checked. Shared by the fuzz target and by the
// regression tests, which replay saved inputs through exactly this code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "RomSet.h"
#include "vorlix.h"

namespace vorlix::fuzz {

// The frame budget of a fuzz input: a handful, so that the fuzzer tries hundreds of inputs a second
// (states that take longer to reach come from the seeds, which start programs that already run).
inline constexpr int kMaxInputFrames = 4;
// How long a run that a test builds lasts unless it says otherwise.
inline constexpr int kDefaultFrames = 300;

enum class Action : std::uint8_t {
  keyDown,     // keyState[arg] = 1
  keyUp,       // keyState[arg] = 0
  reset,       // the Reset command
  frameSkip,   // frame skip becomes 1 + arg % 3
  releaseAll,  // every key up
  count
};

struct ScriptEvent {
  std::uint8_t frameDelta;  // frames after the previous event (0: before the same frame)
  Action action;
  std::uint8_t arg;
};

// What an input decodes into. Its byte layout (see encodeMachineInput) puts the short fields
// first, so that small inputs still vary the script and the registers.
struct MachineInput {
  int frames = kDefaultFrames;  // decoded inputs: 1 to kMaxInputFrames
  std::uint64_t seed = 0;       // the board's pseudo-random generator
  bool setRegisters = false;    // false: start from the reset vector as the machine does
  std::uint8_t a = 0, x = 0, y = 0, sp = 0, p = 0;
  std::int32_t pc = 0;              // 0 to 131744
  std::int32_t cycleCount = 0;      // 0 to 7999
  std::vector<ScriptEvent> script;  // at most 255 events
  test::RomSet roms;                // the program and graphics images
};

MachineInput decodeMachineInput(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> encodeMachineInput(const MachineInput& input);

// A program that rewrites all of video memory (playfield and sprites) from the pseudo-random
// registers, about once per frame, over graphics bytes drawn from seed: every tile code, sprite
// position and mirroring comes up within a few frames.
MachineInput randomVideoInput(std::uint64_t seed);

// Runs the input; returns a description of the first broken check, or nothing. Memory errors and
// undefined behaviour are left to the sanitizers of the build.
std::optional<std::string> runMachineInput(std::span<const std::uint8_t> data);
std::optional<std::string> runMachine(const MachineInput& input);

}  // namespace vorlix::fuzz
