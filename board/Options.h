// The machine's choice, the frame skip, and the two shapes of a choice (on or off, a whole number
// in a range) that it shares with the player's choices (session/Choices.h).
#pragma once

#include <string>
#include <string_view>

namespace vorlix {

// A choice that is on or off.
struct Switch {
  std::string_view key;    // its name when saved, and its command-line option without "--" if any
  std::string_view words;  // how messages name it
  bool byDefault;
};

// A whole number from first to last.
struct Range {
  std::string_view key;
  std::string_view words;
  int first;
  int last;
  int byDefault;

  constexpr bool holds(int value) const { return value >= first && value <= last; }
  // The values for a message: "1, 2 or 3" (Options.cpp).
  std::string valuesText() const;
  // "the frame skip must be 1, 2 or 3, not 'x'." (Options.cpp)
  std::string refusal(std::string_view given) const;
};

// Render every frameSkip-th frame: the machine's one choice (Machine::frameSkip). The player's
// choices, this one's menu entries among them, are the session's (session/Choices.h).
inline constexpr Range kFrameSkip{"frame-skip", "frame skip", 1, 3, 3};
static_assert(kFrameSkip.holds(kFrameSkip.byDefault));

}  // namespace vorlix
