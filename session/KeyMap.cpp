#include "KeyMap.h"

#include <array>

namespace vorlix {

namespace {

// Virtual-key codes that have no character of their own.
// clang-format off
enum Vk : int {
  kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kAlt = 18, kPause = 19,
  kCapital = 20, kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36,
  kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kSnapshot = 44, kInsert = 45, kDelete = 46,
  kLWin = 91, kRWin = 92, kApps = 93, kNumpad0 = 96, kMultiply = 106, kAdd = 107,
  kSubtract = 109, kDecimal = 110, kDivide = 111, kF1 = 112, kNumLock = 144, kScroll = 145,
  kOem1 = 186, kOemPlus = 187, kOemComma = 188, kOemMinus = 189, kOemPeriod = 190, kOem2 = 191,
  kOem3 = 192, kOem4 = 219, kOem5 = 220, kOem6 = 221, kOem7 = 222, kOem102 = 226,
};
// clang-format on

struct ScanKey {
  std::uint8_t scanCode;  // evdev code + 8
  std::uint8_t keyCode;
};

// The physical keys of a PC keyboard. Both Ctrl, both Shift and both Alt keys give the one
// code of their kind, and the keypad keys keep their own codes whatever NumLock says.
// clang-format off
constexpr ScanKey kScanKeys[] = {
    {9, kEscape}, {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'},
    {17, '8'}, {18, '9'}, {19, '0'}, {20, kOemMinus}, {21, kOemPlus}, {22, kBack}, {23, kTab},
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'},
    {32, 'O'}, {33, 'P'}, {34, kOem4}, {35, kOem6}, {36, kReturn}, {37, kControl}, {38, 'A'},
    {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'},
    {47, kOem1}, {48, kOem7}, {49, kOem3}, {50, kShift}, {51, kOem5}, {52, 'Z'}, {53, 'X'},
    {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'}, {59, kOemComma}, {60, kOemPeriod},
    {61, kOem2}, {62, kShift}, {63, kMultiply}, {64, kAlt}, {65, kSpace}, {66, kCapital},
    {67, kF1}, {68, kF1 + 1}, {69, kF1 + 2}, {70, kF1 + 3}, {71, kF1 + 4}, {72, kF1 + 5},
    {73, kF1 + 6}, {74, kF1 + 7}, {75, kF1 + 8}, {76, kF1 + 9}, {77, kNumLock}, {78, kScroll},
    {79, kNumpad0 + 7}, {80, kNumpad0 + 8}, {81, kNumpad0 + 9}, {82, kSubtract},
    {83, kNumpad0 + 4}, {84, kNumpad0 + 5}, {85, kNumpad0 + 6}, {86, kAdd}, {87, kNumpad0 + 1},
    {88, kNumpad0 + 2}, {89, kNumpad0 + 3}, {90, kNumpad0}, {91, kDecimal}, {94, kOem102},
    {95, kF1 + 10}, {96, kF1 + 11}, {104, kReturn}, {105, kControl}, {106, kDivide},
    {107, kSnapshot}, {108, kAlt}, {110, kHome}, {111, kUp}, {112, kPrior}, {113, kLeft},
    {114, kRight}, {115, kEnd}, {116, kDown}, {117, kNext}, {118, kInsert}, {119, kDelete},
    {127, kPause}, {133, kLWin}, {134, kRWin}, {135, kApps},
};
// clang-format on

constexpr std::array<std::uint8_t, 256> makeScanTable() {
  std::array<std::uint8_t, 256> table{};  // 0: no key
  for (const ScanKey& key : kScanKeys) table[key.scanCode] = key.keyCode;
  return table;
}

constexpr std::array<std::uint8_t, 256> kScanTable = makeScanTable();

}  // namespace

int keyCodeFromScanCode(std::uint32_t scanCode) {
  if (scanCode >= kScanTable.size() || kScanTable[scanCode] == 0) return kNoKeyCode;
  return kScanTable[scanCode];
}

int physicalKeysOf(int keyCode, std::uint32_t* out, int room) {
  int found = 0;
  for (const ScanKey& key : kScanKeys) {
    if (key.keyCode != keyCode) continue;
    if (found < room) out[found] = key.scanCode;
    ++found;
  }
  return found;
}

std::uint32_t physicalKeyOf(int keyCode) {
  std::uint32_t first = 0;
  return physicalKeysOf(keyCode, &first, 1) > 0 ? first : 0;
}

int keyCodeFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? kNumpad0 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // Qt's letters are the codes
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kF1 + (key - Qt::Key_F1);
  // clang-format off
  switch (key) {
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Tab: case Qt::Key_Backtab: return kTab;
    case Qt::Key_Backspace: return kBack;
    case Qt::Key_Return: case Qt::Key_Enter: return kReturn;
    case Qt::Key_Insert: return kInsert;
    case Qt::Key_Delete: return kDelete;
    case Qt::Key_Pause: return kPause;
    case Qt::Key_Print: return kSnapshot;
    case Qt::Key_Home: return kHome;
    case Qt::Key_End: return kEnd;
    case Qt::Key_Left: return kLeft;
    case Qt::Key_Up: return kUp;
    case Qt::Key_Right: return kRight;
    case Qt::Key_Down: return kDown;
    case Qt::Key_PageUp: return kPrior;
    case Qt::Key_PageDown: return kNext;
    case Qt::Key_Shift: return kShift;
    case Qt::Key_Control: return kControl;
    case Qt::Key_Alt: case Qt::Key_AltGr: return kAlt;
    case Qt::Key_Meta: return kLWin;
    case Qt::Key_Menu: return kApps;
    case Qt::Key_CapsLock: return kCapital;
    case Qt::Key_NumLock: return kNumLock;
    case Qt::Key_ScrollLock: return kScroll;
    case Qt::Key_Space: return kSpace;
    case Qt::Key_Asterisk: return kMultiply;
    case Qt::Key_Plus: return keypad ? kAdd : kOemPlus;
    case Qt::Key_Equal: return kOemPlus;
    case Qt::Key_Minus: return keypad ? kSubtract : kOemMinus;
    case Qt::Key_Period: return keypad ? kDecimal : kOemPeriod;
    case Qt::Key_Slash: return keypad ? kDivide : kOem2;
    case Qt::Key_Comma: return kOemComma;
    case Qt::Key_Semicolon: return kOem1;
    case Qt::Key_Apostrophe: return kOem7;
    case Qt::Key_QuoteLeft: return kOem3;
    case Qt::Key_BracketLeft: return kOem4;
    case Qt::Key_Backslash: return kOem5;
    case Qt::Key_BracketRight: return kOem6;
    default: return kNoKeyCode;
  }
  // clang-format on
}

int keyCodeOf(const QKeyEvent& event) {
#if defined(Q_OS_WIN)
  // Windows hands over the virtual-key code itself.
  if (event.nativeVirtualKey() != 0) {
    return event.nativeVirtualKey() <= 255 ? static_cast<int>(event.nativeVirtualKey())
                                           : kNoKeyCode;
  }
#elif !defined(Q_OS_MACOS)
  // X11 and Wayland: the key code of the physical key.
  if (event.nativeScanCode() != 0) return keyCodeFromScanCode(event.nativeScanCode());
#endif
  return keyCodeFromQtKey(event.key(), event.modifiers());
}

HostKey hostKeyOf(const QKeyEvent& event) {
  HostKey key;
  key.code = keyCodeOf(event);
  key.autoRepeat = event.isAutoRepeat();
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  if (event.nativeScanCode() != 0) {
    key.physical = event.nativeScanCode() < kScanTable.size() ? event.nativeScanCode() : 0;
    return key;
  }
#endif
  key.physical = physicalKeyOf(key.code);
  return key;
}

}  // namespace vorlix
