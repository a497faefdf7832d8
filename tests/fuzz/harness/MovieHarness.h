// One fuzz run of the movie reader: the input is a movie's text (and an input script's). A movie
// that is read must write out to text that reads back the same; one that cannot start must leave
// the machine exactly as it was; one that starts plays a few frames. Shared by the fuzz target
// and the robustness tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorlix::fuzz {

// Frames of a movie played per input: enough to cross its first checks.
inline constexpr int kMovieInputFrames = 6;

std::optional<std::string> runMovieInput(std::span<const std::uint8_t> data);

}  // namespace vorlix::fuzz
