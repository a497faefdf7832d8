// Host keys to the board's key codes (the Windows virtual-key codes), through one table of
// physical keys. The physical key is what makes a key's code the same on press and release: a
// toolkit's key value follows Shift, NumLock and the layout (Shift+1 presses as '!' and releases
// as '1'). Each front maps its own key events onto these (the window: front/input/KeyEvents.h).
#pragma once

#include <cstdint>

namespace vorlix {

inline constexpr int kNoKeyCode = -1;      // outside 0 to 255: changes nothing
inline constexpr int kPhysicalKeys = 256;  // physical key numbers are below this

// Virtual-key codes that have no character of their own.
// clang-format off
namespace vk {
enum Vk : int {
  kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kAlt = 18, kPause = 19,
  kCapital = 20, kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36,
  kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kSnapshot = 44, kInsert = 45, kDelete = 46,
  kLWin = 91, kRWin = 92, kApps = 93, kNumpad0 = 96, kMultiply = 106, kAdd = 107,
  kSubtract = 109, kDecimal = 110, kDivide = 111, kF1 = 112, kNumLock = 144, kScroll = 145,
  kOem1 = 186, kOemPlus = 187, kOemComma = 188, kOemMinus = 189, kOemPeriod = 190, kOem2 = 191,
  kOem3 = 192, kOem4 = 219, kOem5 = 220, kOem6 = 221, kOem7 = 222, kOem102 = 226,
};
}  // namespace vk
// clang-format on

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

// X11 and Wayland key codes (evdev code + 8) to virtual-key codes; kNoKeyCode for others.
int keyCodeFromScanCode(std::uint32_t scanCode);
// The physical keys that give a virtual-key code, left before right (both Ctrl keys for 17); the
// first of them stands for the code where the platform names no physical key.
int physicalKeysOf(int keyCode, std::uint32_t* out, int room);
std::uint32_t physicalKeyOf(int keyCode);  // 0 when no key gives the code

}  // namespace vorlix
