// The player's bindings: which keys and pad inputs hold each cabinet control. A value type with a
// plain text form, one string per control ("key:37 key:105 pad:button:south"), so that it can be
// kept and read back; setText reports and skips an entry that cannot be read back (the window
// then gives that control its default bindings instead).
// Keys are named by the physical key (HostKey::physical), so layouts and Shift change nothing and
// the left and right modifiers are told apart.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BoardMap.h"

namespace vorlix {

// --- Cabinet controls ----------------------------------------------------------------------------

enum class Control : std::uint8_t { Start1, Start2, Start3, Fire, Left, Up, Right, Down };
inline constexpr int kControlCount = 8;

struct ControlInfo {
  Control control;
  std::uint8_t code;  // the keyState entry that follows the control
  const char* name;   // as the Controls dialog shows it
  const char* key;    // its name where bindings are kept ("fire")
};

// The controls in Control's order, from the board's one table of them (BoardMap.h).
static_assert(kControlCount == kCabinetControls.size(), "a control row without its Control");
constexpr std::array<ControlInfo, kControlCount> controlInfos() {
  std::array<ControlInfo, kControlCount> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const CabinetControl& row = kCabinetControls[i];
    infos[i] = {static_cast<Control>(i), row.code, row.name, row.key};
  }
  return infos;
}
inline constexpr std::array<ControlInfo, kControlCount> kControls = controlInfos();

constexpr bool sameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
// Control's names follow the rows' order.
static_assert(sameText(kControls[static_cast<std::size_t>(Control::Start1)].key, "start1") &&
                  sameText(kControls[static_cast<std::size_t>(Control::Fire)].key, "fire") &&
                  sameText(kControls[static_cast<std::size_t>(Control::Down)].key, "down"),
              "Control's names and the rows of kCabinetControls differ in order");

constexpr const ControlInfo& infoOf(Control control) {
  return kControls[static_cast<std::size_t>(control)];
}

// Whether keyState's entry at code follows a control rather than the key of that code.
constexpr bool isCabinetCode(int code) {
  for (const ControlInfo& info : kControls) {
    if (info.code == code) return true;
  }
  return false;
}

// --- Inputs --------------------------------------------------------------------------------------

// A game controller's buttons and axes, numbered as SDL numbers them (Gamepads.cpp checks it).
enum class PadButton : std::uint8_t {
  South,
  East,
  West,
  North,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Misc1,
  Paddle1,
  Paddle2,
  Paddle3,
  Paddle4,
  Touchpad
};
inline constexpr int kPadButtons = 21;
enum class PadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
inline constexpr int kPadAxes = 6;

// What a pad that SDL cannot map offers: its buttons, axes and first hat by number.
inline constexpr int kJoyButtons = 32;
inline constexpr int kJoyAxes = 8;
inline constexpr std::uint8_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;  // SDL's bits

struct Input {
  enum class Kind : std::uint8_t { Key, PadButton, PadAxis, JoyButton, JoyAxis, JoyHat };
  Kind kind = Kind::Key;
  std::uint8_t index = 0;     // physical key, button or axis number; a hat's direction bit
  std::int8_t direction = 0;  // axes: -1 or +1; otherwise 0
  friend bool operator==(const Input&, const Input&) = default;

  static constexpr Input key(std::uint32_t physical) {
    return {Kind::Key, static_cast<std::uint8_t>(physical), 0};
  }
  static constexpr Input pad(PadButton button) {
    return {Kind::PadButton, static_cast<std::uint8_t>(button), 0};
  }
  static constexpr Input pad(PadAxis axis, int sign) {
    return {Kind::PadAxis, static_cast<std::uint8_t>(axis), static_cast<std::int8_t>(sign)};
  }
  static constexpr Input joyButton(int n) {
    return {Kind::JoyButton, static_cast<std::uint8_t>(n), 0};
  }
  static constexpr Input joyAxis(int n, int sign) {
    return {Kind::JoyAxis, static_cast<std::uint8_t>(n), static_cast<std::int8_t>(sign)};
  }
  static constexpr Input joyHat(std::uint8_t bit) { return {Kind::JoyHat, bit, 0}; }
};

// Every pad input has a slot in a set of held pad inputs; keys have none (-1).
inline constexpr int kPadSlots = 128;
using PadInputs = std::bitset<kPadSlots>;
int padSlot(const Input& input);
Input padInputAt(int slot);  // the pad input of a slot that padSlot gives

std::string inputText(const Input& input);  // "key:37", "pad:axis:lefty-", "joy:hat:up"
// The input that text names, or why there is none.
std::optional<Input> inputFromText(std::string_view text, std::string& fault);
std::string inputName(const Input& input);  // "Left Ctrl", "Pad south button"
// Why the input cannot be bound: Escape and the window's keys (KeyMap.h) keep their meaning.
// Empty when it can.
std::string refusalOf(const Input& input);

// --- Bindings ------------------------------------------------------------------------------------

class Bindings {
 public:
  Bindings() = default;  // nothing bound
  // Every key that gives a control's code, as the keyboard always drove the board; on pads the
  // d-pad and left stick as the arrows, the south and east buttons as fire, Start as start 1
  // and Back as start 2; on pads SDL cannot map, the first two axes and the first hat as the
  // arrows, buttons 0 and 1 as fire.
  static Bindings defaults();

  const std::vector<Input>& of(Control control) const {
    return inputs[static_cast<std::size_t>(control)];
  }
  enum class Outcome { Bound, AlreadyBound, Refused };
  // Adds input after the control's others; refusalOf says why one is refused.
  Outcome bind(Control control, const Input& input);
  void unbind(Control control, const Input& input);
  friend bool operator==(const Bindings&, const Bindings&) = default;

  // The text form of one control, inputs in their order, separated by spaces.
  std::string text(Control control) const;
  // Replaces the control's inputs by those of text. Returns one fault per entry skipped, each
  // naming the control and the entry.
  std::vector<std::string> setText(Control control, std::string_view text);
  // The same after the control's inputs, which stay.
  std::vector<std::string> addText(Control control, std::string_view text);

 private:
  std::array<std::vector<Input>, kControlCount> inputs;
};

}  // namespace vorlix
