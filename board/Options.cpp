#include "Options.h"

namespace vorlix {

std::string Range::valuesText() const {
  // Short ranges are spelled out, as a player reads them in a menu.
  if (last - first > 4) return std::to_string(first) + " to " + std::to_string(last);
  std::string text;
  for (int value = first; value <= last; ++value) {
    if (value > first) text += value == last ? " or " : ", ";
    text += std::to_string(value);
  }
  return text;
}

std::string Range::refusal(std::string_view given) const {
  return "the " + std::string(words) + " must be " + valuesText() + ", not '" + std::string(given) +
         "'.";
}

}  // namespace vorlix
