// A pad that SDL makes up for the tests (its virtual joystick API): plugged in while it lives.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdint>

namespace vorlix::test {

// SDL's pad subsystems, started by a test for its whole run, so that its virtual pads outlive
// the windows that read them.
inline bool startPadSubsystems() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}
inline void stopPadSubsystems() {
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A game controller with every button and axis, or a raw joystick with
// two axes, eight buttons and a hat, as an arcade stick's encoder has.
class VirtualPad {
 public:
  explicit VirtualPad(bool controller) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_ARCADE_STICK;
    desc.naxes = controller ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_MAX : 8;
    desc.nhats = controller ? 0 : 1;
    desc.name = controller ? "Test controller" : "Test stick";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool plugged() const { return joystick != nullptr; }
  void button(int n, bool down) { SDL_JoystickSetVirtualButton(joystick, n, down ? 1 : 0); }
  void axis(int n, int value) {
    SDL_JoystickSetVirtualAxis(joystick, n, static_cast<Sint16>(value));
  }
  void hat(std::uint8_t value) { SDL_JoystickSetVirtualHat(joystick, 0, value); }
  void unplug() {
    if (!joystick) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
      if (SDL_JoystickGetDeviceInstanceID(device) == id) SDL_JoystickDetachVirtual(device);
    }
  }

 private:
  SDL_Joystick* joystick = nullptr;
};

}  // namespace vorlix::test
