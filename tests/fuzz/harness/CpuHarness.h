// One fuzz run of the processor alone over a flat address space: the input gives the registers
// and the memory contents, and the core runs a bounded number of single steps, then the same
// number again from the same start in batches of run6502, which must end in the same state.
// Shared by the fuzz target and the regression tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorlix::fuzz {

// The step budget of one input: half a frame's worth. The input sets every register and byte, so
// any state is a short run away; a budget ten times larger found no more coverage and ran a tenth
// as many inputs.
inline constexpr int kCpuSteps = 2000;

// Runs the input; returns a description of the first broken check, or nothing.
std::optional<std::string> runCpuInput(std::span<const std::uint8_t> data);

}  // namespace vorlix::fuzz
