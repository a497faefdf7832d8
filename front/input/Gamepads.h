// Gamepads and arcade sticks through SDL's game-controller API, read on the user-interface
// thread: pads already connected at start and pads plugged in or out later, each known by its
// SDL instance id. A pad that SDL's mapping database knows is read as a game controller; any
// other as a raw joystick (its buttons, axes and first hat by number). Only SDL's joystick and
// game-controller subsystems run: the window is Qt's, and without pads nothing changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Bindings.h"

namespace vorlix {

class Gamepads {
 public:
  // A pad input became held on some pad while none held it, or is held on none any more.
  using InputChanged = std::function<void(const Input& input, bool down)>;

  explicit Gamepads(InputChanged inputChanged, std::function<void()> padsChanged = {});
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  bool available() const { return started; }  // false when SDL could not start

  // Serves every pending pad event: plugs, unplugs, buttons, sticks and hats. Allocates only when
  // a pad is plugged in.
  void poll();
  // Forgets what every pad holds, reporting nothing: a button held now counts once pressed again.
  void releaseAll();

  struct PadInfo {
    std::string name;
    bool controller = false;  // false: read as a raw joystick
  };
  std::vector<PadInfo> pads() const;

  // A stick or trigger is centred within half its travel, and once pushed past that it lets go
  // only back inside three eighths, so that a stick held at the edge does not chatter.
  static constexpr int kAxisPress = 16384;
  static constexpr int kAxisRelease = 12288;

 private:
  struct Pad;
  void plugged(int deviceIndex);
  void unplugged(int instanceId);
  Pad* find(int instanceId);
  void set(Pad& pad, const Input& input, bool down);
  void axis(Pad& pad, const Input& minus, const Input& plus, int value);

  InputChanged inputChanged;
  std::function<void()> padsChanged;
  bool started = false;
  std::vector<Pad> open;
  PadInputs held;  // what any pad holds
};

}  // namespace vorlix
