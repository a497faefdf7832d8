/*
 * Builds one string from scratch in two sections: first the cabinet controls, in the order of
 * kControls, with the inputs the given bindings hold for them, then the fixed table of window
 * keys. Nothing is kept between calls, so a text shown earlier does not follow a later change of
 * the bindings.
 */
#include "KeysText.h"

namespace vorlix {

namespace {

// The window's keys, the same on every ROM set; none of them can be bound.
constexpr const char* kWindowKeys[][2] = {
    {"Escape (held)", "stops emulation; File \u203A Reset 6502 starts it again"},
    {"F10", "real time on or off"},
    {"P, Pause", "pause or resume"},
    {"F11", "full screen on or off"},
    {"F12", "save a screenshot"},
    {"F5", "save the state in the current slot"},
    {"F8", "load the state of the current slot"},
    {"Backspace (held)", "rewind, once Options \u203A Rewind is on"},
    {"Tab (held)", "fast forward in real time"},
    {"\\", "frame advance: pause, then one frame per press"},
};

}  // namespace

std::string keysText(const Bindings& bindings) {
  std::string text =
      "The cabinet's controls, and what drives them now (Options \u203A Controls\u2026 "
      "binds them):\n";
  for (const ControlInfo& info : kControls) {
    text += "  ";
    text += info.name;
    text += ": ";
    const std::vector<Input>& inputs = bindings.of(info.control);
    // An unbound control reads "nothing". The separator goes before an input, from the second on:
    // two inputs give "A, B", with no comma left over at the end.
    if (inputs.empty()) text += "nothing";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (i > 0) text += ", ";
      text += inputName(inputs[i]);
    }
    text += '\n';
  }
  text += "\nThe window's keys:\n";
  for (const auto& [key, what] : kWindowKeys) {
    text += "  ";
    text += key;
    text += ": ";
    text += what;
    text += '\n';
  }
  return text;
}

}  // namespace vorlix
