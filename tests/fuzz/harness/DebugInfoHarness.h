// One fuzz run of the debugger's readers: the input's first byte says which, the rest is the
// text. Even: a debug-info file, which is read or refused with a line number, and whose answers
// agree with each other when read; odd: a condition, which parses or is refused with its column,
// and evaluates the same twice. Shared by the fuzz target and the robustness tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorlix::fuzz {

std::optional<std::string> runDebugInput(std::span<const std::uint8_t> data);

}  // namespace vorlix::fuzz
