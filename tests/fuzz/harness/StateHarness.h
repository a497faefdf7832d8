// One fuzz run of the state reader: the input becomes a state file, which is loaded into a machine
// that has run a while. A refused file must leave the machine exactly as it was; an accepted one
// must save again into the same state and run on. Shared by the fuzz target and the robustness
// tests, which replay fixed inputs through exactly this code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "MachineState.h"

namespace vorlix::fuzz {

// How the input makes the file, by its first byte (modulo 4):
enum class StateInputKind : std::uint8_t {
  file,            // the rest of the input, as it is
  editedFile,      // the harness machine's own file, then (u16 offset, byte) pairs written into it;
                   // the first u16 of the rest, when it is not 0, cuts the file to that length
  editedSections,  // its sections, then (u24 offset, byte) pairs written into them, wrapped in a
                   // file with a sound header and compression
  sections,        // the rest of the input as the sections, wrapped so
};

// The machine every state input is loaded into: the busy image started with a fixed seed and run
// for some frames, keys held; its state file is small enough for a fuzz input. The seeds are made
// from its state.
std::unique_ptr<Machine> harnessMachine();

std::vector<std::uint8_t> stateFileOfInput(const Machine& machine,
                                           std::span<const std::uint8_t> data);

// Runs the input; returns a description of the first broken check, or nothing.
std::optional<std::string> runStateInput(std::span<const std::uint8_t> data);

}  // namespace vorlix::fuzz
