/*
 * Turns SDL's pad events into presses and releases of inputs, merged over the open pads. poll
 * drains the event queue; button, axis and hat events end in set, which notes the state for the
 * pad and calls inputChanged only when the merged state in held changes. plugged and unplugged
 * keep the list of open pads, and held must stay the union of what those pads hold. A pointer from
 * find leads into that list, so it lasts only until a pad is added or removed.
 */
#include "Gamepads.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace vorlix {

// poll casts SDL's button numbers straight to PadButton, so the two numberings must agree, or one
// button would arrive as another.
static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::South) &&
              SDL_CONTROLLER_BUTTON_B == static_cast<int>(PadButton::East) &&
              SDL_CONTROLLER_BUTTON_X == static_cast<int>(PadButton::West) &&
              SDL_CONTROLLER_BUTTON_Y == static_cast<int>(PadButton::North) &&
              SDL_CONTROLLER_BUTTON_BACK == static_cast<int>(PadButton::Back) &&
              SDL_CONTROLLER_BUTTON_START == static_cast<int>(PadButton::Start) &&
              SDL_CONTROLLER_BUTTON_DPAD_UP == static_cast<int>(PadButton::DpadUp) &&
              SDL_CONTROLLER_BUTTON_DPAD_RIGHT == static_cast<int>(PadButton::DpadRight) &&
              SDL_CONTROLLER_BUTTON_TOUCHPAD == static_cast<int>(PadButton::Touchpad) &&
              SDL_CONTROLLER_BUTTON_MAX == kPadButtons);
// The same holds for the axes, which poll casts to PadAxis.
static_assert(SDL_CONTROLLER_AXIS_LEFTX == static_cast<int>(PadAxis::LeftX) &&
              SDL_CONTROLLER_AXIS_RIGHTY == static_cast<int>(PadAxis::RightY) &&
              SDL_CONTROLLER_AXIS_TRIGGERRIGHT == static_cast<int>(PadAxis::RightTrigger) &&
              SDL_CONTROLLER_AXIS_MAX == kPadAxes);
// The hat bits serve both as masks on SDL's hat value and as the names of the inputs.
static_assert(SDL_HAT_UP == kHatUp && SDL_HAT_RIGHT == kHatRight && SDL_HAT_DOWN == kHatDown &&
              SDL_HAT_LEFT == kHatLeft);

struct Gamepads::Pad {
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;  // null: a raw joystick
  SDL_Joystick* joystick = nullptr;
  std::string name;
  PadInputs held;
  // Raw axes that rest away from the centre (triggers, mostly) and so are never read.
  std::uint32_t restingAway = 0;
};

Gamepads::Gamepads(InputChanged changed, std::function<void()> plugs)
    : inputChanged(std::move(changed)), padsChanged(std::move(plugs)) {
  // Interrupt and terminate signals keep their usual meaning for the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  open.reserve(8);
  // SDL announces the pads present when its subsystem starts, but not to a second user of a
  // subsystem that runs already: they are opened here, and the announcements find them open.
  if (started) {
    // padsChanged can run from here, once for each pad opened, while the object is still being
    // constructed.
    for (int device = 0; device < SDL_NumJoysticks(); ++device) plugged(device);
  }
}

// Each pad gets one close: closing a game controller also closes the joystick beneath it. Nothing
// is reported as released.
Gamepads::~Gamepads() {
  for (Pad& pad : open) {
    if (pad.controller) {
      SDL_GameControllerClose(pad.controller);
    } else {
      SDL_JoystickClose(pad.joystick);
    }
  }
  // SDL counts the starts of a subsystem, so this ends only the start made by the constructor and
  // leaves other users running.
  if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::poll() {
  if (!started) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_JOYDEVICEADDED:  // pads present at start come this way too
        // Here "which" is a device index, good only for opening the device; in the other events it
        // is the instance id by which find knows the pad.
        plugged(event.jdevice.which);
        break;
      case SDL_JOYDEVICEREMOVED:
        unplugged(event.jdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (Pad* pad = find(event.cbutton.which); pad && event.cbutton.button < kPadButtons) {
          set(*pad, Input::pad(static_cast<PadButton>(event.cbutton.button)),
              event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (Pad* pad = find(event.caxis.which); pad && event.caxis.axis < kPadAxes) {
          const auto which = static_cast<PadAxis>(event.caxis.axis);
          // Each direction of an axis is an input of its own: a stick pushed left presses the -1
          // input, and one pushed right the +1 input.
          axis(*pad, Input::pad(which, -1), Input::pad(which, 1), event.caxis.value);
        }
        break;
      // A game controller's joystick reports as well: read only a raw joystick's.
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        if (Pad* pad = find(event.jbutton.which);
            pad && !pad->controller && event.jbutton.button < kJoyButtons) {
          set(*pad, Input::joyButton(event.jbutton.button), event.type == SDL_JOYBUTTONDOWN);
        }
        break;
      case SDL_JOYAXISMOTION:
        // restingAway has one bit for each axis: with axis 2 marked it is 4, and 4 >> 2 & 1 is 1,
        // so that axis is skipped.
        if (Pad* pad = find(event.jaxis.which); pad && !pad->controller &&
                                                event.jaxis.axis < kJoyAxes &&
                                                (pad->restingAway >> event.jaxis.axis & 1) == 0) {
          axis(*pad, Input::joyAxis(event.jaxis.axis, -1), Input::joyAxis(event.jaxis.axis, 1),
               event.jaxis.value);
        }
        break;
      case SDL_JOYHATMOTION:
        if (Pad* pad = find(event.jhat.which); pad && !pad->controller && event.jhat.hat == 0) {
          // A hat reports all its directions at once. Up-right has two bits set, so up and right
          // are held and down and left let go; set drops those that did not change.
          for (std::uint8_t bit : {kHatUp, kHatRight, kHatDown, kHatLeft}) {
            set(*pad, Input::joyHat(bit), (event.jhat.value & bit) != 0);
          }
        }
        break;
      default:
        break;
    }
  }
}

void Gamepads::releaseAll() {
  // Both levels are cleared together. The later release of a forgotten button then finds nothing
  // to change and goes unreported, while a stick still pushed counts as a new press at its next
  // movement.
  for (Pad& pad : open) pad.held.reset();
  held.reset();
}

std::vector<Gamepads::PadInfo> Gamepads::pads() const {
  std::vector<PadInfo> infos;
  for (const Pad& pad : open) infos.push_back({pad.name, pad.controller != nullptr});
  return infos;
}

void Gamepads::plugged(int deviceIndex) {
  Pad pad;
  if (SDL_IsGameController(deviceIndex)) {
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    pad.joystick = pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
  } else {
    pad.joystick = SDL_JoystickOpen(deviceIndex);
  }
  // Also reached when a game controller could not be opened, as its joystick is null then.
  if (pad.joystick == nullptr) return;
  pad.id = SDL_JoystickInstanceID(pad.joystick);
  if (find(pad.id) != nullptr) {  // already open: SDL counted this opening, so close it again
    if (pad.controller) {
      SDL_GameControllerClose(pad.controller);
    } else {
      SDL_JoystickClose(pad.joystick);
    }
    return;
  }
  const char* name =
      pad.controller ? SDL_GameControllerName(pad.controller) : SDL_JoystickName(pad.joystick);
  pad.name = name ? name : "pad";
  if (!pad.controller) {
    const int axes = std::min(SDL_JoystickNumAxes(pad.joystick), kJoyAxes);
    for (int a = 0; a < axes; ++a) {
      Sint16 rest = 0;
      // A trigger resting at -32768 is beyond 16384 and gets marked; a stick resting at 200 does
      // not. Unmarked, such a trigger would count as pushed in the minus direction while nobody
      // touches it.
      if (SDL_JoystickGetAxisInitialState(pad.joystick, a, &rest) &&
          std::abs(static_cast<int>(rest)) > kAxisPress) {
        pad.restingAway |= 1u << a;
      }
    }
  }
  // Added before padsChanged is called, so that pads() lists the new pad by then.
  open.push_back(std::move(pad));
  if (padsChanged) padsChanged();
}

void Gamepads::unplugged(int instanceId) {
  const auto gone = std::find_if(open.begin(), open.end(),
                                 [instanceId](const Pad& pad) { return pad.id == instanceId; });
  // A pad that was never opened has nothing to release or close.
  if (gone == open.end()) return;
  // What it held is let go first, so that no control stays held by a pad that is not there.
  for (int slot = 0; slot < kPadSlots; ++slot) {
    if (!gone->held[static_cast<std::size_t>(slot)]) continue;
    // Cleared before the search below, which runs over the leaving pad too. If a second pad holds
    // the same button, others becomes true and no release is reported.
    gone->held[static_cast<std::size_t>(slot)] = false;
    bool others = false;
    for (const Pad& pad : open) others = others || pad.held[static_cast<std::size_t>(slot)];
    if (!others && held[static_cast<std::size_t>(slot)]) {
      held[static_cast<std::size_t>(slot)] = false;
      if (inputChanged) inputChanged(padInputAt(slot), false);
    }
  }
  if (gone->controller) {
    SDL_GameControllerClose(gone->controller);
  } else {
    SDL_JoystickClose(gone->joystick);
  }
  open.erase(gone);
  if (padsChanged) padsChanged();
}

Gamepads::Pad* Gamepads::find(int instanceId) {
  for (Pad& pad : open) {
    if (pad.id == instanceId) return &pad;
  }
  return nullptr;
}

// Works in two steps, the pad's own state and then the union. With South held on two pads, the
// first release leaves any true and reports nothing; the second makes it false and reports the
// release.
void Gamepads::set(Pad& pad, const Input& input, bool down) {
  const auto slot = static_cast<std::size_t>(padSlot(input));
  // Stops the stream of axis events that do not cross a threshold.
  if (pad.held[slot] == down) return;
  pad.held[slot] = down;
  bool any = false;
  for (const Pad& each : open) any = any || each.held[slot];
  if (any == held[slot]) return;  // another pad holds it still, or held it already
  held[slot] = any;
  if (inputChanged) inputChanged(input, any);
}

void Gamepads::axis(Pad& pad, const Input& minus, const Input& plus, int value) {
  // The threshold depends on the state so far. From the centre 13000 is no press; 17000 is one,
  // 13000 then keeps it held, and 12000 lets it go. The minus side tests the negated value, and is
  // set first, so a stick thrown from left to right releases left before it presses right.
  const auto pushed = [&](const Input& input, int travel) {
    const bool was = pad.held[static_cast<std::size_t>(padSlot(input))];
    return travel > (was ? kAxisRelease : kAxisPress);
  };
  set(pad, minus, pushed(minus, -value));
  set(pad, plus, pushed(plus, value));
}

}  // namespace vorlix
