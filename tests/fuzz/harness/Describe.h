// Builds the text of a failed check from pieces of text and numbers.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace vorlix::fuzz {

inline void appendPart(std::string& text, std::string_view part) {
  text += part;
}
inline void appendPart(std::string& text, std::integral auto part) {
  text += std::to_string(part);
}

template <class... Parts>
std::string describe(const Parts&... parts) {
  std::string text;
  (appendPart(text, parts), ...);
  return text;
}

}  // namespace vorlix::fuzz
