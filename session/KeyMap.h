// Host key events to the board's key codes (the Windows virtual-key codes), through one table of
// physical keys. The physical key is what makes a key's code the same on press and release: Qt's
// key value follows Shift, NumLock and the layout (Shift+1 presses as '!' and releases as '1').
#pragma once

#include <QKeyEvent>
#include <cstdint>

namespace vorlix {

inline constexpr int kNoKeyCode = -1;  // outside 0 to 255: changes nothing

// The keys of the window's Options menu: none of them is a cabinet control (17, 27, 37 to 40,
// 49 to 51), and like every key they are recorded in keyState too. Quick save and quick load sit
// apart, so that a slip of the finger never loads over a game.
inline constexpr int kPauseKeyCode = 19;
inline constexpr int kPKeyCode = 'P';
inline constexpr int kF10KeyCode = 121;
inline constexpr int kF11KeyCode = 122;
inline constexpr int kF12KeyCode = 123;
inline constexpr int kQuickSaveKeyCode = 116;     // F5
inline constexpr int kQuickLoadKeyCode = 119;     // F8
inline constexpr int kRewindKeyCode = 8;          // Backspace, held
inline constexpr int kFastForwardKeyCode = 9;     // Tab, held
inline constexpr int kFrameAdvanceKeyCode = 220;  // the backslash key

// A key event as the window serves it, mapped once: its code for keyState and the window's keys,
// and the physical key that bindings name.
struct HostKey {
  int code = kNoKeyCode;
  std::uint32_t physical = 0;  // the X11 and Wayland key code (evdev code + 8); 0: none known
  bool autoRepeat = false;     // as the platform marks it
};
HostKey hostKeyOf(const QKeyEvent& event);

// X11 and Wayland key codes (evdev code + 8) to virtual-key codes; kNoKeyCode for others.
int keyCodeFromScanCode(std::uint32_t scanCode);
// The physical keys that give a virtual-key code, left before right (both Ctrl keys for 17); the
// first of them stands for the code where the platform names no physical key.
int physicalKeysOf(int keyCode, std::uint32_t* out, int room);
std::uint32_t physicalKeyOf(int keyCode);  // 0 when no key gives the code
// Qt's key value to a virtual-key code, for events that carry no native code (synthesised).
int keyCodeFromQtKey(int key, Qt::KeyboardModifiers modifiers);
// The code of a key event: the native code where the platform gives one, else Qt's key value.
int keyCodeOf(const QKeyEvent& event);

}  // namespace vorlix
