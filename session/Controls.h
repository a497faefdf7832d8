// The cabinet controls as the player holds them: each control is held while any key or pad input
// bound to it is held, and keyState's entry at the control's code follows it. Every other key is
// recorded at its own code, as it comes.
#pragma once

#include <bitset>

#include "Bindings.h"
#include "KeyMap.h"
#include "vorlix.h"

namespace vorlix {

class Controls {
 public:
  explicit Controls(Machine& driven) : machine(driven), bound(Bindings::defaults()) {}

  const Bindings& bindings() const { return bound; }
  // Inputs held stay held; the controls follow the new bindings at once.
  void setBindings(const Bindings& bindings);

  // A key went down; true when it was not held already (a first press, not a repeat).
  bool keyDown(const HostKey& key);
  void keyUp(const HostKey& key);
  // A pad input that no pad held is now held by one, or one that a pad held is held by none.
  void padInput(const Input& input, bool down);
  // Every key and pad input up, every entry of keyState 0.
  void releaseAll();

  bool held(Control control) const;
  // The controls' entries of keyState from what is held, after something else wrote them (a
  // movie's frames).
  void follow();
  // While frozen the controls' entries of keyState stay as they are: the debugger holds the
  // machine, and the cabinet keys do nothing to it. Keys and pads are still tracked, and what is
  // held when it thaws reaches keyState then.
  void setFrozen(bool on);

 private:
  Machine& machine;
  Bindings bound;
  std::bitset<256> keysHeld;  // by physical key
  PadInputs padsHeld;
  bool frozen = false;
};

}  // namespace vorlix
