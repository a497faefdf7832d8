/*
 * Turns the inputs that can hold a cabinet control into three other forms and back where needed: a
 * slot number, the text form that is kept, and a name to show. The name tables at the top serve
 * both directions, so text written from an input reads back as the same input. Text is split into
 * entries, each is parsed, and each result passes through bind, where window keys are refused and
 * repeats dropped. The default bindings take the same path, keys first and pad entries after them.
 * A compile-time check ties the kept keys, the board's key table and the controls together.
 */
#include "Bindings.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "KeyMap.h"

namespace vorlix {

namespace {

// --- Keys that keep their meaning ----------------------------------------------------------------

struct KeptKey {
  // A key code as keyCodeFromScanCode gives it, not the physical key number that an Input holds.
  int code;
  // Completes the sentence refusalOf builds after a colon, so it has no capital and no full stop.
  const char* what;  // what the key does, for the refusal
};

// clang-format off
constexpr KeptKey kKeptKeys[] = {
    {kKeyEscape, "it stops emulation"},
    {kF10KeyCode, "it turns real time on and off"},
    {kF11KeyCode, "it turns full screen on and off"},
    {kF12KeyCode, "it saves a screenshot"},
    {kPKeyCode, "it pauses and resumes"},
    {kPauseKeyCode, "it pauses and resumes"},
    {kQuickSaveKeyCode, "it saves the state"},
    {kQuickLoadKeyCode, "it loads the state"},
    {kRewindKeyCode, "it rewinds"},
    {kFastForwardKeyCode, "it runs fast forward"},
    {kFrameAdvanceKeyCode, "it runs one frame while paused"},
};
// clang-format on

constexpr bool kept(int code) {
  return std::any_of(std::begin(kKeptKeys), std::end(kKeptKeys),
                     [code](const KeptKey& key) { return key.code == code; });
}

// The board's key table and the controls name the same codes, and none of them is a kept key, so
// the default bindings hold no window key.
constexpr bool controlsMatchCabinetKeys() {
  // First direction: a row of the key table must lead to a control and must not be a kept key.
  for (const CabinetKey& row : kCabinetKeys) {
    if (!isCabinetCode(row.code) || kept(row.code)) return false;
  }
  // Other direction: a control that no key row mentions would have no key to drive it by default.
  for (const ControlInfo& info : kControls) {
    if (std::none_of(kCabinetKeys.begin(), kCabinetKeys.end(),
                     [&](const CabinetKey& row) { return row.code == info.code; })) {
      return false;
    }
    if (infoOf(info.control).code != info.code) return false;  // the table in Control's order
  }
  return true;
}
static_assert(controlsMatchCabinetKeys(),
              "a cabinet key row on a window key, or controls that differ from the key table");

// --- Names ---------------------------------------------------------------------------------------

struct Named {
  // A button or axis number, a hat bit, a physical key or a key code, depending on the table.
  int value;
  const char* text;  // in the text form
  const char* name;  // as shown
};

// clang-format off
constexpr Named kPadButtonNames[kPadButtons] = {
    {0, "south", "south button"}, {1, "east", "east button"}, {2, "west", "west button"},
    {3, "north", "north button"}, {4, "back", "Back"}, {5, "guide", "Guide"},
    {6, "start", "Start"}, {7, "leftstick", "left stick button"},
    {8, "rightstick", "right stick button"}, {9, "leftshoulder", "left shoulder"},
    {10, "rightshoulder", "right shoulder"}, {11, "dpup", "d-pad up"},
    {12, "dpdown", "d-pad down"}, {13, "dpleft", "d-pad left"}, {14, "dpright", "d-pad right"},
    {15, "misc1", "extra button"}, {16, "paddle1", "paddle 1"}, {17, "paddle2", "paddle 2"},
    {18, "paddle3", "paddle 3"}, {19, "paddle4", "paddle 4"}, {20, "touchpad", "touchpad"},
};
// Rows stand in the order of their values, because inputText and inputName index this table
// directly by axis number. The x and y axis of a stick share one shown name; inputName adds the
// direction word that tells them apart.
constexpr Named kPadAxisNames[kPadAxes] = {
    {0, "leftx", "left stick"}, {1, "lefty", "left stick"}, {2, "rightx", "right stick"},
    {3, "righty", "right stick"}, {4, "lefttrigger", "left trigger"},
    {5, "righttrigger", "right trigger"},
};
// The values are bits (1, 2, 4, 8), not positions, so this table is searched with byValue and
// never indexed.
constexpr Named kHatNames[] = {
    {kHatUp, "up", "up"}, {kHatRight, "right", "right"}, {kHatDown, "down", "down"},
    {kHatLeft, "left", "left"},
};
// Keys whose two sides give one code, and the keypad's Enter.
constexpr Named kSidedKeys[] = {
    {37, "", "Left Ctrl"}, {105, "", "Right Ctrl"}, {50, "", "Left Shift"},
    {62, "", "Right Shift"}, {64, "", "Left Alt"}, {108, "", "Right Alt"},
    {133, "", "Left Super"}, {134, "", "Right Super"}, {104, "", "Keypad Enter"},
};
// Virtual-key codes with no character of their own, and the punctuation of a US keyboard.
constexpr Named kCodeNames[] = {
    {8, "", "Backspace"}, {9, "", "Tab"}, {13, "", "Enter"}, {16, "", "Shift"},
    {17, "", "Ctrl"}, {18, "", "Alt"}, {19, "", "Pause"}, {20, "", "Caps Lock"},
    {27, "", "Escape"}, {32, "", "Space"}, {33, "", "Page Up"}, {34, "", "Page Down"},
    {35, "", "End"}, {36, "", "Home"}, {37, "", "Left arrow"}, {38, "", "Up arrow"},
    {39, "", "Right arrow"}, {40, "", "Down arrow"}, {44, "", "Print"}, {45, "", "Insert"},
    {46, "", "Delete"},
    {93, "", "Menu"}, {106, "", "Keypad *"}, {107, "", "Keypad +"}, {109, "", "Keypad -"},
    {110, "", "Keypad ."}, {111, "", "Keypad /"}, {144, "", "Num Lock"},
    {145, "", "Scroll Lock"}, {186, "", ";"}, {187, "", "="}, {188, "", ","}, {189, "", "-"},
    {190, "", "."}, {191, "", "/"}, {192, "", "`"}, {219, "", "["}, {220, "", "\\"},
    {221, "", "]"}, {222, "", "'"}, {226, "", "< >"},
};
// clang-format on

template <std::size_t N>
const Named* byValue(const Named (&table)[N], int value) {
  // Gives the first row with the value, or null when there is none; keyName relies on the null to
  // go on to its next way of naming a key.
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [value](const Named& entry) { return entry.value == value; });
  return found == std::end(table) ? nullptr : found;
}

template <std::size_t N>
const Named* byText(const Named (&table)[N], std::string_view text) {
  // The string_view on the right makes this compare characters, not pointers. The match is exact,
  // case included.
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [text](const Named& entry) { return entry.text == text; });
  return found == std::end(table) ? nullptr : found;
}

// A name and its number: built up in place, which also keeps GCC 12 from a false alarm about
// string concatenation.
std::string numbered(const char* name, int number) {
  std::string text(name);
  text += std::to_string(number);
  return text;
}

// Tries the most specific name first and ends with a bare number, so that every key gets some
// name.
std::string keyName(std::uint32_t physical) {
  // Must come before the lookup by code: both sides of a modifier give one code, and the numbers
  // overlap. Physical key 37 is Left Ctrl, while code 37 is the left arrow.
  if (const Named* sided = byValue(kSidedKeys, static_cast<int>(physical))) return sided->name;
  const int code = keyCodeFromScanCode(physical);
  // These codes equal the ASCII characters, so code 65 becomes "A" by a plain cast.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
    return std::string(1, static_cast<char>(code));
  }
  // Code 101 gives "Keypad 5"; on the next line code 112 gives "F1" and 135 gives "F24".
  if (code >= 96 && code <= 105) return numbered("Keypad ", code - 96);
  if (code >= 112 && code <= 135) return numbered("F", code - 111);
  if (const Named* named = byValue(kCodeNames, code)) return named->name;
  // Shows the physical number rather than the code, the same number that the text form has after
  // "key:".
  return numbered("Key ", static_cast<int>(physical));
}

// A whole decimal number from min to max, nothing else.
std::optional<int> number(std::string_view text, int min, int max) {
  int value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "12x". Empty text and values too large for
  // an int come back from from_chars as a fault, and a negative number falls to the range check.
  if (fault != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// An axis direction's sign from its last character: "-" or "+".
std::optional<int> signOf(std::string_view& text) {
  // On failure text is left whole; on success the sign is cut off, so "lefty-" gives -1 and leaves
  // "lefty" for the name lookup.
  if (text.empty() || (text.back() != '-' && text.back() != '+')) return std::nullopt;
  const int sign = text.back() == '-' ? -1 : 1;
  text.remove_suffix(1);
  return sign;
}

// Triggers move one way only, so they take no minus direction and their shown name has no
// direction word.
bool isTrigger(int axis) {
  return axis == static_cast<int>(PadAxis::LeftTrigger) ||
         axis == static_cast<int>(PadAxis::RightTrigger);
}

bool startsWith(std::string_view text, std::string_view start, std::string_view& rest) {
  // substr stops at the end of a text shorter than start, so a short text simply does not match.
  // rest is written only on a match.
  if (text.substr(0, start.size()) != start) return false;
  rest = text.substr(start.size());
  return true;
}

}  // namespace

// Each kind has its own range and each axis two neighbouring slots, minus then plus, so both
// directions of one axis can be told apart in the set. The ranges must stay apart and below
// kPadSlots, and padInputAt must change with them.
int padSlot(const Input& input) {
  const int plus = input.direction > 0 ? 1 : 0;
  switch (input.kind) {
    case Input::Kind::Key:
      return -1;
    case Input::Kind::PadButton:
      return input.index;  // 0 to 20
    case Input::Kind::PadAxis:
      // Left stick y is axis 1: its minus direction is slot 32 + 2 + 0 = 34 and its plus direction
      // slot 35.
      return 32 + input.index * 2 + plus;  // 32 to 43
    case Input::Kind::JoyButton:
      return 48 + input.index;  // 48 to 79
    case Input::Kind::JoyAxis:
      return 80 + input.index * 2 + plus;  // 80 to 95
    case Input::Kind::JoyHat:
      // The index is a single bit, and the count of zeros below it is its position: left, 8, gives
      // 3 and so slot 99.
      return 96 + std::countr_zero(input.index);  // 96 to 99
  }
  return -1;
}

// The inverse of padSlot. The slot is not checked, so it has to be one that padSlot can give; 21
// to 31, for instance, belong to no button.
Input padInputAt(int slot) {
  // Parity gives the sign because both axis ranges start at an even slot. Slot 35 is odd, so plus,
  // and (35 - 32) / 2 is axis 1. The other kinds ignore it.
  const int sign = slot % 2 == 0 ? -1 : 1;
  if (slot < 32) return Input::pad(static_cast<PadButton>(slot));
  if (slot < 48) return Input::pad(static_cast<PadAxis>((slot - 32) / 2), sign);
  if (slot < 80) return Input::joyButton(slot - 48);
  if (slot < 96) return Input::joyAxis((slot - 80) / 2, sign);
  return Input::joyHat(static_cast<std::uint8_t>(1u << (slot - 96)));
}

// Writes what inputFromText reads, so the prefixes and table texts of the two must change
// together; bindings already kept depend on them too.
std::string inputText(const Input& input) {
  const char* const sign = input.direction < 0 ? "-" : "+";
  switch (input.kind) {
    case Input::Kind::Key:
      return numbered("key:", input.index);
    case Input::Kind::PadButton:
      // Indexes the table by button number, so index must be below kPadButtons.
      return std::string("pad:button:") + kPadButtonNames[input.index].text;
    case Input::Kind::PadAxis:
      return std::string("pad:axis:") + kPadAxisNames[input.index].text + sign;
    case Input::Kind::JoyButton:
      return numbered("joy:button:", input.index);
    case Input::Kind::JoyAxis:
      return numbered("joy:axis:", input.index) + sign;
    case Input::Kind::JoyHat:
      // The index must be exactly one of the four hat bits; a combination of bits has no row, and
      // the lookup would give null.
      return std::string("joy:hat:") + byValue(kHatNames, input.index)->text;
  }
  return {};
}

// The prefix picks the kind, and the rest must then match completely. fault is set only when
// nothing is returned.
std::optional<Input> inputFromText(std::string_view text, std::string& fault) {
  std::string_view rest;
  if (startsWith(text, "key:", rest)) {
    // The upper limit also keeps the number within the eight bits of Input::index.
    if (const auto key = number(rest, 8, 255)) return Input::key(static_cast<std::uint32_t>(*key));
    fault = "a key is a key code from 8 to 255";
  } else if (startsWith(text, "pad:button:", rest)) {
    if (const Named* button = byText(kPadButtonNames, rest)) {
      return Input::pad(static_cast<PadButton>(button->value));
    }
    fault = "no such pad button";
  } else if (startsWith(text, "pad:axis:", rest)) {
    // The sign has to come off before the lookup, since the table's texts have none.
    const auto sign = signOf(rest);
    const Named* axis = byText(kPadAxisNames, rest);
    if (sign && axis && !(isTrigger(axis->value) && *sign < 0)) {
      return Input::pad(static_cast<PadAxis>(axis->value), *sign);
    }
    fault = "a pad axis is a stick's leftx, lefty, rightx or righty with - or +, or a trigger +";
  } else if (startsWith(text, "joy:button:", rest)) {
    if (const auto button = number(rest, 0, kJoyButtons - 1)) return Input::joyButton(*button);
    fault = numbered("a joystick button is a number from 0 to ", kJoyButtons - 1);
  } else if (startsWith(text, "joy:axis:", rest)) {
    const auto sign = signOf(rest);
    // number runs only when a sign was found and then sees the digits alone: "joy:axis:1-" gives
    // axis 1 with direction -1.
    if (const auto axis = sign ? number(rest, 0, kJoyAxes - 1) : std::nullopt) {
      return Input::joyAxis(*axis, *sign);
    }
    fault = numbered("a joystick axis is a number from 0 to ", kJoyAxes - 1) + " with - or +";
  } else if (startsWith(text, "joy:hat:", rest)) {
    if (const Named* direction = byText(kHatNames, rest)) {
      return Input::joyHat(static_cast<std::uint8_t>(direction->value));
    }
    fault = "a joystick hat's direction is up, right, down or left";
  } else {
    fault = "not a key, pad or joystick input";
  }
  return std::nullopt;
}

std::string inputName(const Input& input) {
  switch (input.kind) {
    case Input::Kind::Key:
      return keyName(input.index);
    case Input::Kind::PadButton:
      return std::string("Pad ") + kPadButtonNames[input.index].name;
    case Input::Kind::PadAxis: {
      const std::string axis = std::string("Pad ") + kPadAxisNames[input.index].name;
      if (isTrigger(input.index)) return axis;
      // Even axis numbers are the x axes. Axis 1 with direction -1 is therefore "Pad left stick
      // up".
      const bool across = input.index % 2 == 0;  // x axes; the y axes point down
      return axis + (across ? (input.direction < 0 ? " left" : " right")
                            : (input.direction < 0 ? " up" : " down"));
    }
    case Input::Kind::JoyButton:
      return numbered("Joystick button ", input.index);
    case Input::Kind::JoyAxis:
      return numbered("Joystick axis ", input.index) + (input.direction < 0 ? " -" : " +");
    case Input::Kind::JoyHat:
      return std::string("Joystick hat ") + byValue(kHatNames, input.index)->name;
  }
  return {};
}

std::string refusalOf(const Input& input) {
  if (input.kind != Input::Kind::Key) return {};
  // Compares by code, so every physical key that gives a kept code is refused, whichever one it
  // is.
  const int code = keyCodeFromScanCode(input.index);
  for (const KeptKey& key : kKeptKeys) {
    if (key.code == code) return keyName(input.index) + " cannot be bound: " + key.what + ".";
  }
  return {};
}

Bindings Bindings::defaults() {
  Bindings bindings;
  for (const ControlInfo& info : kControls) {
    std::uint32_t keys[8] = {};
    // Caps the count at the array's size, so the loop below stays inside keys even if a larger
    // count is returned.
    const int found = std::min(physicalKeysOf(info.code, keys, 8), 8);
    for (int i = 0; i < found; ++i) bindings.bind(info.control, Input::key(keys[i]));
  }
  // Uses addText rather than setText, which would clear the keys bound just above.
  for (const ControlInfo& info : kControls) {
    // A row's pads that did not read back would be missing here: BindingsTest checks every one.
    static_cast<void>(bindings.addText(
        info.control, kCabinetControls[static_cast<std::size_t>(info.control)].pads));
  }
  return bindings;
}

// Repeats are looked for within this control only, so one input may hold several controls at once.
Bindings::Outcome Bindings::bind(Control control, const Input& input) {
  if (!refusalOf(input).empty()) return Outcome::Refused;
  auto& bound = inputs[static_cast<std::size_t>(control)];
  if (std::find(bound.begin(), bound.end(), input) != bound.end()) return Outcome::AlreadyBound;
  bound.push_back(input);
  return Outcome::Bound;
}

void Bindings::unbind(Control control, const Input& input) {
  auto& bound = inputs[static_cast<std::size_t>(control)];
  // bind keeps an input from appearing twice, so at most one goes; the others keep their order,
  // and an input that is not bound changes nothing.
  bound.erase(std::remove(bound.begin(), bound.end(), input), bound.end());
}

// Gives an empty string for a control with nothing bound. Otherwise addText splits the result at
// the same spaces.
std::string Bindings::text(Control control) const {
  std::string text;
  for (const Input& input : of(control)) {
    if (!text.empty()) text += ' ';
    text += inputText(input);
  }
  return text;
}

std::vector<std::string> Bindings::setText(Control control, std::string_view text) {
  // Cleared before anything is parsed, so entries that fail do not bring the earlier bindings
  // back.
  inputs[static_cast<std::size_t>(control)].clear();
  return addText(control, text);
}

// Takes one entry off the front of text per round. A faulty entry is reported and the rest are
// still read.
std::vector<std::string> Bindings::addText(Control control, std::string_view text) {
  std::vector<std::string> faults;
  const std::string prefix = std::string(infoOf(control).key) + ": ";
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(" \t");
    // Only blanks are left. Without this stop, remove_prefix would be called with npos.
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    // For the last entry find_first_of gives npos, and substr then takes all that remains.
    const std::string_view entry = text.substr(0, text.find_first_of(" \t"));
    text.remove_prefix(entry.size());
    std::string fault;
    const std::optional<Input> input = inputFromText(entry, fault);
    if (!input) {
      faults.push_back(prefix + std::string(entry) + ": " + fault);
    } else if (bind(control, *input) == Outcome::Refused) {
      faults.push_back(prefix + std::string(entry) + ": " + refusalOf(*input));
    }
  }
  return faults;
}

}  // namespace vorlix
