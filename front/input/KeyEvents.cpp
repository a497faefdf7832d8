/*
 * Turns a Qt key event into a HostKey: the key code, the number of the physical key and the repeat
 * flag. keyCodeOf takes the native code where there is one and otherwise falls back on the table
 * in keyCodeFromQtKey. hostKeyOf takes the physical key from the native scan code on X11 and
 * Wayland, and derives it from the key code elsewhere.
 */
#include "KeyEvents.h"

namespace vorlix {

using namespace vk;

int keyCodeFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // Qt::Key_5 gives kNumpad0 + 5 with the keypad modifier; without it Qt's value is the code
  // already.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? kNumpad0 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // Qt's letters are the codes
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kF1 + (key - Qt::Key_F1);
  // clang-format off
  switch (key) {
    case Qt::Key_Escape: return kEscape;
    // Qt reports Tab with Shift held as Backtab, though it is the same key.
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
    // Off the keypad, plus and equal give one code, so Shift does not turn the key into another.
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
    // Symbols without an entry, such as the exclamation mark, have no code.
    default: return kNoKeyCode;
  }
  // clang-format on
}

int keyCodeOf(const QKeyEvent& event) {
#if defined(Q_OS_WIN)
  // Windows hands over the virtual-key code itself.
  if (event.nativeVirtualKey() != 0) {
    // A value above 255 is no virtual-key code.
    return event.nativeVirtualKey() <= 255 ? static_cast<int>(event.nativeVirtualKey())
                                           : kNoKeyCode;
  }
#elif !defined(Q_OS_MACOS)
  // X11 and Wayland: the key code of the physical key.
  if (event.nativeScanCode() != 0) return keyCodeFromScanCode(event.nativeScanCode());
#endif
  // On macOS every event comes this way; elsewhere, those without a native code.
  return keyCodeFromQtKey(event.key(), event.modifiers());
}

HostKey hostKeyOf(const QKeyEvent& event) {
  HostKey key;
  key.code = keyCodeOf(event);
  key.autoRepeat = event.isAutoRepeat();
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  if (event.nativeScanCode() != 0) {
    // A scan code outside the table becomes 0, no known key, and is not replaced by a guess from
    // the key code.
    key.physical = event.nativeScanCode() < kPhysicalKeys ? event.nativeScanCode() : 0;
    return key;
  }
#endif
  // Keys that share a code, such as Return and the keypad's Enter, also share a physical key here.
  key.physical = physicalKeyOf(key.code);
  return key;
}

}  // namespace vorlix
