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

struct CabinetKey {
  std::uint8_t code;  // keyState index
  std::int32_t port;  // the port that reads it
  std::uint8_t bit;   // the port bit that reads 0 while the key is held
};

// Every port bit that no row claims reads 1, but for the frame signal of port 0x2000. Adding a
// cabinet key is one row here.
// Laid out by hand: one port a line.
// clang-format off
inline constexpr std::array<CabinetKey, 13> kCabinetKeys{{
    {kKey1, kPortIn0, 0x20},       {kKeyCtrl, kPortIn0, 0x10},
    {kKey2, kPortIn1, 0x20},       {kKeyCtrl, kPortIn1, 0x10},
    {kKeyRight, kPortStick, 0x01}, {kKeyLeft, kPortStick, 0x02},  {kKeyDown, kPortStick, 0x04},
    {kKeyUp, kPortStick, 0x08},    {kKey3, kPortStick, 0x20},
    {kKeyRight, kPortStick2, 0x01}, {kKeyLeft, kPortStick2, 0x02}, {kKeyDown, kPortStick2, 0x04},
    {kKeyUp, kPortStick2, 0x08},
}};
// clang-format on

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
