// The window's key events mapped to the board's key codes and physical keys (session/KeyMap.h).
#pragma once

#include <QKeyEvent>

#include "KeyMap.h"

namespace vorlix {

// A key event as the window serves it.
HostKey hostKeyOf(const QKeyEvent& event);
// Qt's key value to a virtual-key code, for events that carry no native code (synthesised).
int keyCodeFromQtKey(int key, Qt::KeyboardModifiers modifiers);
// The code of a key event: the native code where the platform gives one, else Qt's key value.
int keyCodeOf(const QKeyEvent& event);

}  // namespace vorlix
