// The player's bindings as values (defaults, text form, refusals) and the controls they drive in a
// machine's keyState, without a window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Bindings.h"
#include "CaseName.h"
#include "Controls.h"
#include "KeyMap.h"

namespace vorlix::test {
namespace {

// --- Bindings ------------------------------------------------------------------------------------

// The defaults: every key of a control's code (both Ctrl keys for fire), then the pads.
TEST(Bindings, DefaultsDriveTheBoardAsTheKeyboardAlwaysDid) {
  const Bindings defaults = Bindings::defaults();
  const std::vector<std::pair<Control, std::string>> expected = {
      {Control::Start1, "key:10 pad:button:start"},
      {Control::Start2, "key:11 pad:button:back"},
      {Control::Start3, "key:12"},
      {Control::Fire, "key:37 key:105 pad:button:south pad:button:east joy:button:0 joy:button:1"},
      {Control::Left, "key:113 pad:button:dpleft pad:axis:leftx- joy:axis:0- joy:hat:left"},
      {Control::Up, "key:111 pad:button:dpup pad:axis:lefty- joy:axis:1- joy:hat:up"},
      {Control::Right, "key:114 pad:button:dpright pad:axis:leftx+ joy:axis:0+ joy:hat:right"},
      {Control::Down, "key:116 pad:button:dpdown pad:axis:lefty+ joy:axis:1+ joy:hat:down"},
  };
  for (const auto& [control, text] : expected) {
    EXPECT_EQ(defaults.text(control), text) << infoOf(control).key;
  }
  // Each physical key gives its control's code, and no key of that code is left out.
  for (std::uint32_t physical = 0; physical < 256; ++physical) {
    for (const ControlInfo& info : kControls) {
      const auto& keys = defaults.of(info.control);
      const bool bound = std::find(keys.begin(), keys.end(), Input::key(physical)) != keys.end();
      EXPECT_EQ(bound, keyCodeFromScanCode(physical) == info.code) << physical;
    }
  }
}

// Every input there is: its text reads back as itself, and each pad input has a slot of its own.
TEST(Bindings, EveryInputsTextReadsBack) {
  std::vector<Input> all;
  for (std::uint32_t key = 8; key < 256; ++key) {
    if (refusalOf(Input::key(key)).empty()) all.push_back(Input::key(key));
  }
  for (int b = 0; b < kPadButtons; ++b) all.push_back(Input::pad(static_cast<PadButton>(b)));
  for (int a = 0; a < kPadAxes; ++a) {
    if (a < 4) all.push_back(Input::pad(static_cast<PadAxis>(a), -1));
    all.push_back(Input::pad(static_cast<PadAxis>(a), 1));
  }
  for (int b = 0; b < kJoyButtons; ++b) all.push_back(Input::joyButton(b));
  for (int a = 0; a < kJoyAxes; ++a) {
    all.push_back(Input::joyAxis(a, -1));
    all.push_back(Input::joyAxis(a, 1));
  }
  for (std::uint8_t bit : {kHatUp, kHatRight, kHatDown, kHatLeft})
    all.push_back(Input::joyHat(bit));

  std::set<int> taken;
  Bindings everything;
  for (const Input& input : all) {
    std::string fault;
    const std::optional<Input> back = inputFromText(inputText(input), fault);
    ASSERT_TRUE(back) << inputText(input) << ": " << fault;
    EXPECT_EQ(*back, input) << inputText(input);
    EXPECT_FALSE(inputName(input).empty()) << inputText(input);
    if (const int slot = padSlot(input); slot >= 0) {
      EXPECT_LT(slot, kPadSlots);
      EXPECT_TRUE(taken.insert(slot).second) << inputText(input) << " shares slot " << slot;
      EXPECT_EQ(padInputAt(slot), input) << inputText(input);
    }
    EXPECT_EQ(everything.bind(Control::Fire, input), Bindings::Outcome::Bound);
  }

  // Whole bindings, each control's text read into fresh bindings, give the same bindings.
  for (const Bindings& kept : {Bindings::defaults(), everything, Bindings{}}) {
    Bindings read;
    for (const ControlInfo& info : kControls) {
      EXPECT_TRUE(read.setText(info.control, kept.text(info.control)).empty());
    }
    EXPECT_EQ(read, kept);
  }
}

struct BadEntry {
  const char* what;
  const char* entry;
  const char* fault;  // a part of the reported fault
};

class BadEntries : public ::testing::TestWithParam<BadEntry> {};

// A bad entry among good ones is reported, naming the control and the entry; the good ones stay.
TEST_P(BadEntries, AreReportedAndSkippedTheRestKept) {
  const BadEntry& bad = GetParam();
  Bindings bindings;
  const auto faults =
      bindings.setText(Control::Up, std::string("key:111  ") + bad.entry + "\tpad:button:dpup");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rfind(std::string("up: ") + bad.entry + ": ", 0), 0u) << faults[0];
  EXPECT_NE(faults[0].find(bad.fault), std::string::npos) << faults[0];
  EXPECT_EQ(bindings.text(Control::Up), "key:111 pad:button:dpup");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bindings, BadEntries, ::testing::Values(
    BadEntry{"key code below the X range", "key:7", "from 8 to 255"},
    BadEntry{"key code above 255", "key:256", "from 8 to 255"},
    BadEntry{"key code not a number", "key:x", "from 8 to 255"},
    BadEntry{"key code with a sign", "key:+40", "from 8 to 255"},
    BadEntry{"key code missing", "key:", "from 8 to 255"},
    BadEntry{"unknown pad button", "pad:button:select", "no such pad button"},
    BadEntry{"pad axis without a direction", "pad:axis:leftx", "a pad axis"},
    BadEntry{"trigger pulled back", "pad:axis:lefttrigger-", "a trigger +"},
    BadEntry{"joystick button 32", "joy:button:32", "from 0 to 31"},
    BadEntry{"joystick axis 8", "joy:axis:8+", "from 0 to 7"},
    BadEntry{"joystick axis without a direction", "joy:axis:1", "with - or +"},
    BadEntry{"unknown hat direction", "joy:hat:north", "up, right, down or left"},
    BadEntry{"not an input", "mouse:1", "not a key, pad or joystick input"},
    BadEntry{"Escape", "key:9", "Escape cannot be bound: it stops emulation."},
    BadEntry{"F10", "key:76", "F10 cannot be bound"},
    BadEntry{"P", "key:33", "P cannot be bound"}),
    CaseNameOf{});
// clang-format on

// Escape and the window's keys keep their meaning: binding one is refused, with the reason.
TEST(Bindings, WindowKeysAndEscapeAreRefused) {
  const std::vector<std::pair<std::uint32_t, std::string>> refused = {
      {9, "Escape cannot be bound: it stops emulation."},
      {76, "F10 cannot be bound: it turns real time on and off."},
      {95, "F11 cannot be bound: it turns full screen on and off."},
      {96, "F12 cannot be bound: it saves a screenshot."},
      {33, "P cannot be bound: it pauses and resumes."},
      {127, "Pause cannot be bound: it pauses and resumes."},
      {71, "F5 cannot be bound: it saves the state."},
      {74, "F8 cannot be bound: it loads the state."},
      {22, "Backspace cannot be bound: it rewinds."},
      {23, "Tab cannot be bound: it runs fast forward."},
      {51, "\\ cannot be bound: it runs one frame while paused."},
  };
  Bindings bindings = Bindings::defaults();
  for (const auto& [physical, message] : refused) {
    EXPECT_EQ(refusalOf(Input::key(physical)), message);
    EXPECT_EQ(bindings.bind(Control::Fire, Input::key(physical)), Bindings::Outcome::Refused);
  }
  EXPECT_EQ(bindings, Bindings::defaults());
  EXPECT_EQ(bindings.bind(Control::Fire, Input::key(37)), Bindings::Outcome::AlreadyBound);
  EXPECT_EQ(bindings.bind(Control::Fire, Input::key(65)), Bindings::Outcome::Bound);  // Space
}

// Keys are shown by the physical key, sides told apart; pad inputs by what they are.
TEST(Bindings, InputsAreNamed) {
  const std::vector<std::pair<Input, std::string>> names = {
      {Input::key(37), "Left Ctrl"},
      {Input::key(105), "Right Ctrl"},
      {Input::key(87), "Keypad 1"},
      {Input::key(10), "1"},
      {Input::key(24), "Q"},
      {Input::key(113), "Left arrow"},
      {Input::key(250), "Key 250"},
      {Input::pad(PadButton::South), "Pad south button"},
      {Input::pad(PadAxis::LeftY, -1), "Pad left stick up"},
      {Input::pad(PadAxis::RightTrigger, 1), "Pad right trigger"},
      {Input::joyAxis(1, 1), "Joystick axis 1 +"},
      {Input::joyHat(kHatLeft), "Joystick hat left"},
  };
  for (const auto& [input, name] : names) EXPECT_EQ(inputName(input), name) << inputText(input);
}

// --- Controls ------------------------------------------------------------------------------------

// A script of inputs and what keyState holds after each. Actions: "+key:37" and "-key:37" press
// and release a physical key (its code from the key table), "+pad:button:south" and
// "-pad:button:south" a pad input as the pads report it, "bind fire key:38" replaces a control's
// bindings, "release" is a focus loss. Expectations: "17=1 65=0", entries of keyState.
struct Step {
  const char* action;
  const char* expect;
};

struct ControlsCase {
  const char* what;
  std::vector<Step> steps;
};

class ControlsFollow : public ::testing::TestWithParam<ControlsCase> {};

TEST_P(ControlsFollow, TheirInputs) {
  auto machine = std::make_unique<Machine>();
  Controls controls(*machine);
  for (const Step& step : GetParam().steps) {
    const std::string action = step.action;
    std::string fault;
    if (action == "release") {
      controls.releaseAll();
    } else if (action.rfind("bind ", 0) == 0) {
      std::istringstream words(action.substr(5));
      std::string control, text;
      words >> control;
      std::getline(words >> std::ws, text);
      Bindings bindings = controls.bindings();
      for (const ControlInfo& info : kControls) {
        if (control == info.key) {
          ASSERT_TRUE(bindings.setText(info.control, text).empty());
        }
      }
      controls.setBindings(bindings);
    } else {
      const bool down = action[0] == '+';
      const std::optional<Input> input = inputFromText(action.substr(1), fault);
      ASSERT_TRUE(input) << action << ": " << fault;
      if (input->kind == Input::Kind::Key) {
        const HostKey key{keyCodeFromScanCode(input->index), input->index, false};
        down ? static_cast<void>(controls.keyDown(key)) : controls.keyUp(key);
      } else {
        controls.padInput(*input, down);
      }
    }
    std::istringstream expected(step.expect);
    std::string entry;
    while (expected >> entry) {
      const int code = std::stoi(entry.substr(0, entry.find('=')));
      const int value = std::stoi(entry.substr(entry.find('=') + 1));
      EXPECT_EQ(machine->board.keyState[static_cast<std::size_t>(code)], value)
          << "keyState[" << code << "] after " << action;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Controls, ControlsFollow, ::testing::Values(
    ControlsCase{"either Ctrl fires until both are let go", {
        {"+key:37", "17=1"}, {"+key:105", "17=1"}, {"-key:37", "17=1"}, {"-key:105", "17=0"}}},
    ControlsCase{"a pad button and a key on one control combine", {
        {"+pad:button:south", "17=1"}, {"+key:37", "17=1"}, {"-pad:button:south", "17=1"},
        {"-key:37", "17=0"}}},
    ControlsCase{"the stick and the d-pad hold left", {
        {"+pad:axis:leftx-", "37=1 39=0"}, {"+pad:button:dpleft", "37=1"},
        {"-pad:axis:leftx-", "37=1"}, {"-pad:button:dpleft", "37=0"}}},
    ControlsCase{"a key of no control is recorded at its own code", {
        {"+key:38", "65=1 17=0"}, {"-key:38", "65=0"}, {"+key:9", "27=1"}, {"-key:9", "27=0"}}},
    ControlsCase{"rebound: A fires, Ctrl no longer does", {
        {"bind fire key:38", "17=0"}, {"+key:37", "17=0"}, {"+key:38", "17=1 65=1"},
        {"-key:38", "17=0 65=0"}, {"-key:37", "17=0"}}},
    ControlsCase{"a right-handed stick on the keypad, the arrows kept", {
        {"bind left key:113 key:83", ""}, {"+key:83", "37=1 100=1"}, {"-key:83", "37=0 100=0"},
        {"+key:113", "37=1"}}},
    ControlsCase{"a key bound while held holds its control at once", {
        {"+key:65", "17=0 32=1"}, {"bind fire key:65", "17=1"}, {"bind fire", "17=0 32=1"}}},
    ControlsCase{"a focus loss lets go of everything, and a new press counts", {
        {"+key:37", "17=1"}, {"+pad:button:dpup", "38=1"}, {"+key:38", "65=1"},
        {"release", "17=0 38=0 65=0"}, {"-key:37", "17=0"}, {"+key:37", "17=1"}}},
    ControlsCase{"restored defaults drive the board again", {
        {"bind fire pad:button:north", "17=0"}, {"+key:37", "17=0"},
        {"bind fire key:37 key:105", "17=1"}}}),
    CaseNameOf{});
// clang-format on

// A window key acts on its first press only: keyDown tells a press from a repeat.
TEST(Controls, TellAFirstPressFromARepeat) {
  auto machine = std::make_unique<Machine>();
  Controls controls(*machine);
  const HostKey f10{kF10KeyCode, 76, false};
  EXPECT_TRUE(controls.keyDown(f10));
  EXPECT_FALSE(controls.keyDown(f10));
  controls.keyUp(f10);
  EXPECT_TRUE(controls.keyDown(f10));
  controls.releaseAll();
  EXPECT_TRUE(controls.keyDown(f10));
  EXPECT_EQ(machine->board.keyState[kF10KeyCode], 1);
}

}  // namespace
}  // namespace vorlix::test
