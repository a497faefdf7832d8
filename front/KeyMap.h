// Host key events to the board's key codes (the Windows virtual-key codes), through one table of
// physical keys. The physical key is what makes a key's code the same on press and release: Qt's
// key value follows Shift, NumLock and the layout (Shift+1 presses as '!' and releases as '1').
#pragma once

#include <QKeyEvent>
#include <cstdint>

namespace vorlix {

inline constexpr int kNoKeyCode = -1;  // outside 0 to 255: changes nothing

// X11 and Wayland key codes (evdev code + 8) to virtual-key codes; kNoKeyCode for others.
int keyCodeFromScanCode(std::uint32_t scanCode);
// Qt's key value to a virtual-key code, for events that carry no native code (synthesised).
int keyCodeFromQtKey(int key, Qt::KeyboardModifiers modifiers);
// The code of a key event: the native code where the platform gives one, else Qt's key value.
int keyCodeOf(const QKeyEvent& event);

}  // namespace vorlix
