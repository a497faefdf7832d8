/*
 * Turns key and pad events into the cabinet controls' entries of keyState. The event handlers
 * update two sets of held inputs, then follow() works out each control afresh from those sets and
 * the bindings, so letting go of one of two inputs bound to a control leaves it held.
 */
#include "Controls.h"

namespace vorlix {

void Controls::setBindings(const Bindings& bindings) {
  bound = bindings;
  follow();
}

bool Controls::keyDown(const HostKey& key) {
  if (!isCabinetCode(key.code)) machine.setKey(key.code, true);
  bool first = true;
  // Physical key 0 is not tracked, so each press of it counts as a first one.
  if (key.physical != 0 && key.physical < keysHeld.size()) {
    first = !keysHeld[key.physical];
    keysHeld[key.physical] = true;
  }
  follow();
  return first;
}

void Controls::keyUp(const HostKey& key) {
  if (!isCabinetCode(key.code)) machine.setKey(key.code, false);
  if (key.physical < keysHeld.size()) keysHeld[key.physical] = false;
  follow();
}

void Controls::padInput(const Input& input, bool down) {
  const int slot = padSlot(input);
  if (slot < 0) return;
  padsHeld[static_cast<std::size_t>(slot)] = down;
  follow();
}

void Controls::releaseAll() {
  keysHeld.reset();
  padsHeld.reset();
  machine.releaseKeys();
}

bool Controls::held(Control control) const {
  for (const Input& input : bound.of(control)) {
    const int slot = padSlot(input);
    if (slot < 0 ? keysHeld[input.index] : padsHeld[static_cast<std::size_t>(slot)]) return true;
  }
  return false;
}

void Controls::setFrozen(bool on) {
  frozen = on;
  follow();
}

void Controls::follow() {
  if (frozen) return;
  for (const ControlInfo& info : kControls) machine.setKey(info.code, held(info.control));
}

}  // namespace vorlix
