/*
 * Translates between scan codes of physical keys and key codes, in both directions. One list of
 * pairs serves both: at compile time it is spread into a table indexed by scan code for the
 * forward lookup, while the reverse lookups walk the list itself. Several scan codes may share a
 * key code, so the reverse direction can have more than one answer.
 */
#include "KeyMap.h"

#include <array>

namespace vorlix {

namespace {

using namespace vk;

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

constexpr std::array<std::uint8_t, kPhysicalKeys> makeScanTable() {
  std::array<std::uint8_t, kPhysicalKeys> table{};  // 0: no key
  // A scan code beyond the table would stop the build, since this runs in a constant expression.
  for (const ScanKey& key : kScanKeys) table[key.scanCode] = key.keyCode;
  return table;
}

constexpr std::array<std::uint8_t, kPhysicalKeys> kScanTable = makeScanTable();

}  // namespace

int keyCodeFromScanCode(std::uint32_t scanCode) {
  // The range test comes first because it guards the index. Scan code 38 gives 'A'; 92 has no
  // entry and gives kNoKeyCode.
  if (scanCode >= kPhysicalKeys || kScanTable[scanCode] == 0) return kNoKeyCode;
  return kScanTable[scanCode];
}

// Returns the full count even when it exceeds room, but writes no more than room codes, in list
// order: kShift with room 1 stores 50 and returns 2.
int physicalKeysOf(int keyCode, std::uint32_t* out, int room) {
  int found = 0;
  for (const ScanKey& key : kScanKeys) {
    if (key.keyCode != keyCode) continue;
    if (found < room) out[found] = key.scanCode;
    ++found;
  }
  return found;
}

// The first match in list order, so kReturn gives 36 and not 104; 0 means none, as no entry uses
// it.
std::uint32_t physicalKeyOf(int keyCode) {
  std::uint32_t first = 0;
  return physicalKeysOf(keyCode, &first, 1) > 0 ? first : 0;
}

}  // namespace vorlix
