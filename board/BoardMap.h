// The Zarnoket board's facts, each named once: its special addresses, the shape of its video
// memory, and the cabinet keys with the port bits they clear, from which the input ports are
// composed. The board's own programs see the same facts through roms/common/board.inc; a test
// compares the two. Included by vorlix.h.
#pragma once

#include <array>
#include <cstdint>

namespace vorlix {

// --- Input ports (composed in MemoryMap.cpp from kCabinetKeys) -----------------------------------

inline constexpr std::int32_t kPortIn0 = 0x2000;     // key 1, fire, and the frame signal
inline constexpr std::int32_t kPortIn1 = 0x2001;     // key 2, fire
inline constexpr std::int32_t kPortStick = 0x2010;   // the arrows and key 3
inline constexpr std::int32_t kPortStick2 = 0x2011;  // the arrows

// Bits 0-3 of port 0x2000 are those of the byte stored there: the frame signal, which the frame
// loop (and start-up) resets by storing kFrameEnd.
inline constexpr std::uint8_t kFrameSignalBits = 0x0F;
inline constexpr std::uint8_t kFrameEnd = 0x80;

// --- Pseudo-random blocks: a fresh byte per read, but for one fixed address each -----------------

inline constexpr std::int32_t kRandomA = 0x0400;  // block A, 0x0400-0x040F
inline constexpr std::int32_t kRandomALast = 0x040F;
inline constexpr std::int32_t kRandomAFixed = 0x0408;  // reads kRandomAFixedByte
inline constexpr std::uint8_t kRandomAFixedByte = 0x40;
inline constexpr std::int32_t kRandomB = 0x0800;       // block B, 0x0800-0x0808: nine addresses
inline constexpr std::int32_t kRandomBLast = 0x0808;   // the last is also the fixed one
inline constexpr std::int32_t kRandomBFixed = 0x0808;  // reads kRandomBFixedByte
inline constexpr std::uint8_t kRandomBFixedByte = 0x00;

// --- Counter-clearing addresses: cycleCount = 0 --------------------------------------------------

inline constexpr std::int32_t kClearCountWrite = 0x2600;  // by a write, which is then stored
inline constexpr std::int32_t kClearCountRead = 0x2680;   // by a read, which gives 0x00

// --- Video memory, read straight from the array by the renderer ----------------------------------

inline constexpr std::int32_t kPlayfield = 0x1000;  // a run of 32 codes per column, bottom first
inline constexpr int kPlayfieldColumns = 30;
inline constexpr int kPlayfieldRows = 32;
inline constexpr std::int32_t kPlayfieldEnd = kPlayfield + kPlayfieldColumns * kPlayfieldRows;

inline constexpr int kSpriteCount = 16;
inline constexpr std::int32_t kSpriteCode = 0x13C0;  // code byte of sprite j at kSpriteCode + j
inline constexpr std::int32_t kSpriteP = kSpriteCode + kSpriteCount;  // horizontal byte
inline constexpr std::int32_t kSpriteQ = kSpriteP + kSpriteCount;     // vertical byte
inline constexpr std::int32_t kSpriteTableEnd = kSpriteQ + kSpriteCount;
inline constexpr int kHiddenSprite = 248;  // a vertical byte from here on hides the sprite

// --- Program ROM and the read mirror -------------------------------------------------------------

inline constexpr std::int32_t kProgramRom = 0x4000;     // write-protected through the end
inline constexpr std::int32_t kProgramRomEnd = 0x8000;  // the position after the last
inline constexpr std::int32_t kResetVector = 0x7FFC;
inline constexpr std::int32_t kInterruptVector = 0x7FFE;
// Reads from kMirror up give the byte at (address AND kMirrorMask): no port, no random, no clear.
inline constexpr std::int32_t kMirror = 0x8000;
inline constexpr std::int32_t kMirrorMask = 0x7FFF;

// --- Keys ----------------------------------------------------------------------------------------

// keyState indices (the host's virtual-key codes) that the board reads.
inline constexpr std::uint8_t kKeyCtrl = 17;  // fire
inline constexpr std::uint8_t kKeyLeft = 37;
inline constexpr std::uint8_t kKeyUp = 38;
inline constexpr std::uint8_t kKeyRight = 39;
inline constexpr std::uint8_t kKeyDown = 40;
inline constexpr std::uint8_t kKey1 = 49;  // digit 1 of the main keyboard
inline constexpr std::uint8_t kKey2 = 50;
inline constexpr std::uint8_t kKey3 = 51;
// Not a cabinet key: held, it stops the frame loop at the top of the next frame.
inline constexpr std::uint8_t kKeyEscape = 27;

// --- Cabinet controls: one row each, from which everything that knows a control is derived -----
//
// The board's key table below (kCabinetKeys, the input ports), the bindings and the Controls
// dialog (session/Bindings.h: kControls, in this order, and Control), the movie's columns
// (Movie.h: kMovieControls) and the state's key section (MachineState.h) all come from these
// rows, and the checks below and in those headers fail the build when one of them would not
// follow. Adding a control is one row here and its name in Control.

struct PortBit {
  std::int32_t port = 0;  // 0: none
  std::uint8_t bit = 0;   // reads 0 while the control is held
};

struct CabinetControl {
  const char* key;               // its name where bindings are kept ("fire")
  const char* name;              // as the Controls dialog shows it
  std::uint8_t code;             // the keyState entry that follows it; its keys bind it by default
  std::array<PortBit, 2> reads;  // the port bits that read it
  char letter;                   // shown in its movie column while held
  std::uint8_t column;           // its movie column, and its bit in a held-controls mask
  std::uint8_t sinceMovie;       // the movie format that brought its column
  const char* pads;  // the pad inputs bound to it by default, in the bindings' text form
};

// The held controls as a mask, bit `column` for each: room for a second player's controls.
using ControlMask = std::uint16_t;

// Laid out by hand: one control a row, in the Controls dialog's order.
// clang-format off
inline constexpr std::array<CabinetControl, 8> kCabinetControls{{
    {"start1", "Start 1", kKey1, {{{kPortIn0, 0x20}}}, '1', 5, 1, "pad:button:start"},
    {"start2", "Start 2", kKey2, {{{kPortIn1, 0x20}}}, '2', 6, 1, "pad:button:back"},
    {"start3", "Start 3", kKey3, {{{kPortStick, 0x20}}}, '3', 7, 1, ""},
    {"fire", "Fire", kKeyCtrl, {{{kPortIn0, 0x10}, {kPortIn1, 0x10}}}, 'F', 4, 1,
     "pad:button:south pad:button:east joy:button:0 joy:button:1"},
    {"left", "Left", kKeyLeft, {{{kPortStick, 0x02}, {kPortStick2, 0x02}}}, 'L', 2, 1,
     "pad:button:dpleft pad:axis:leftx- joy:axis:0- joy:hat:left"},
    {"up", "Up", kKeyUp, {{{kPortStick, 0x08}, {kPortStick2, 0x08}}}, 'U', 0, 1,
     "pad:button:dpup pad:axis:lefty- joy:axis:1- joy:hat:up"},
    {"right", "Right", kKeyRight, {{{kPortStick, 0x01}, {kPortStick2, 0x01}}}, 'R', 3, 1,
     "pad:button:dpright pad:axis:leftx+ joy:axis:0+ joy:hat:right"},
    {"down", "Down", kKeyDown, {{{kPortStick, 0x04}, {kPortStick2, 0x04}}}, 'D', 1, 1,
     "pad:button:dpdown pad:axis:lefty+ joy:axis:1+ joy:hat:down"},
}};
// clang-format on

// Each control has a code, a letter and a column of its own; the columns are 0 to n - 1, those of
// a later movie format after every earlier one's, and fit a mask.
constexpr bool eachControlOnce() {
  for (std::size_t i = 0; i < kCabinetControls.size(); ++i) {
    const CabinetControl& a = kCabinetControls[i];
    if (a.column >= kCabinetControls.size() || a.sinceMovie < 1 || a.letter == '.') return false;
    for (std::size_t j = 0; j < kCabinetControls.size(); ++j) {
      const CabinetControl& b = kCabinetControls[j];
      if (i == j) continue;
      if (a.code == b.code || a.letter == b.letter || a.column == b.column) return false;
      if (a.sinceMovie < b.sinceMovie && a.column > b.column) return false;
    }
  }
  return kCabinetControls.size() <= 8 * sizeof(ControlMask);
}
static_assert(eachControlOnce(), "two controls share a code, a letter or a movie column");

// The board's key table: one row per port bit that a control clears.
struct CabinetKey {
  std::uint8_t code;  // keyState index
  std::int32_t port;  // the port that reads it
  std::uint8_t bit;   // the port bit that reads 0 while the key is held
};

constexpr std::size_t cabinetKeyCount() {
  std::size_t n = 0;
  for (const CabinetControl& control : kCabinetControls) {
    for (const PortBit& read : control.reads) n += read.port != 0 ? 1 : 0;
  }
  return n;
}

constexpr std::array<CabinetKey, cabinetKeyCount()> cabinetKeys() {
  std::array<CabinetKey, cabinetKeyCount()> keys{};
  std::size_t n = 0;
  for (const CabinetControl& control : kCabinetControls) {
    for (const PortBit& read : control.reads) {
      if (read.port != 0) keys[n++] = {control.code, read.port, read.bit};
    }
  }
  return keys;
}

// Every port bit that no row claims reads 1, but for the frame signal of port 0x2000.
inline constexpr auto kCabinetKeys = cabinetKeys();

// The bits of a port that its keys clear.
constexpr std::uint8_t keyBits(std::int32_t port) {
  std::uint8_t bits = 0;
  for (const CabinetKey& key : kCabinetKeys) {
    if (key.port == port) bits = static_cast<std::uint8_t>(bits | key.bit);
  }
  return bits;
}

// Each row clears one bit, no bit of a port is cleared by two rows, and none is a frame-signal bit.
constexpr bool eachPortBitOnce() {
  for (std::size_t i = 0; i < kCabinetKeys.size(); ++i) {
    const CabinetKey& a = kCabinetKeys[i];
    if (a.bit == 0 || (a.bit & (a.bit - 1)) != 0) return false;
    for (std::size_t j = i + 1; j < kCabinetKeys.size(); ++j) {
      if (kCabinetKeys[j].port == a.port && kCabinetKeys[j].bit == a.bit) return false;
    }
  }
  return true;
}
static_assert(eachPortBitOnce(), "a cabinet key row clears no bit, several, or another row's");
static_assert((keyBits(kPortIn0) & kFrameSignalBits) == 0, "a key on a frame-signal bit");
static_assert(kSpriteTableEnd == 0x13F0 && kPlayfieldEnd == kSpriteCode);

}  // namespace vorlix
