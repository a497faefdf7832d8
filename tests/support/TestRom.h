// A tiny ROM set for the window's tests and its speed check, written into a folder: a 65C02
// program that keeps rewriting the playfield and the sprite table with a changing pattern, and a
// graphics ROM of mixed bits, so that every frame plots pixels all over the screen.
#pragma once

#include <cstdint>

#include "RomSet.h"

namespace vorlix::test {

// 4000  SEI
// 4001  LDA #$00 / STA $10 / LDA #$10 / STA $11   ; ($10) points at $1000
// 4009  LDY #$00
// 400B  INC $20 / LDA $20                         ; each pass starts one value further on
// 400F  STA ($10),Y / CLC / ADC #$07 / INY / BNE $400F
// 4017  INC $11 / LDX $11 / CPX #$14 / BNE $400F  ; pages $10 to $13: playfield and sprites
// 401F  LDA #$10 / STA $11 / JMP $400B
// 7000  RTI                                       ; the interrupt handler
inline constexpr std::uint8_t kPatternProgram[] = {
    0x78, 0xA9, 0x00, 0x85, 0x10, 0xA9, 0x10, 0x85, 0x11, 0xA0, 0x00, 0xE6, 0x20,
    0xA5, 0x20, 0x91, 0x10, 0x18, 0x69, 0x07, 0xC8, 0xD0, 0xF8, 0xE6, 0x11, 0xA6,
    0x11, 0xE0, 0x14, 0xD0, 0xF0, 0xA9, 0x10, 0x85, 0x11, 0x4C, 0x0B, 0x40};

inline RomSet patternRomSet() {
  RomSet set;
  set.program.fill(0xEA);  // NOP
  set.put(0x4000, kPatternProgram);
  set.put(0x7000, {0x40});  // RTI
  set.vectors(0x4000, 0x7000);
  for (std::size_t i = 0; i < set.gfx.size(); ++i) {
    const std::size_t half = i / 0x800, k = i % 0x800;
    set.gfx[i] = static_cast<std::uint8_t>((k * 73 + 11 + half * 29) ^ (k >> 3));
  }
  return set;
}

}  // namespace vorlix::test
