// A ROM image that keeps the machine busy the way a game does: a work loop on the zero page, a
// pseudo-random playfield cell and a port read every 327 instructions, and an interrupt handler
// that moves all 16 sprites one column (about 1.5 interrupts a frame). For the benchmarks, and for
// tests that want a machine whose every frame changes its state.
#pragma once

#include <cstdint>

#include "RomSet.h"

namespace vorlix::test {

inline RomSet busyRom() {
  RomSet rom;
  // 4000: LDX #$0F
  // 4002: TXA ; ASL A ; STA $13C0,X      sprite j shows tiles 2j, 2j + 1
  //       ASL A ; ASL A ; ASL A
  //       STA $13E0,X ; STA $13D0,X      P = Q = 16j
  //       DEX ; BPL $4002
  // 4013: CLI
  // 4014: LDY #$40
  // 4016: LDA $30,X ; ADC $31 ; STA $30,X ; DEY ; BNE $4016
  // 401F: LDA $0400 ; STA $1000,X        a pseudo-random code into a playfield cell
  //       LDA $2010 ; STA $32            the joystick port
  //       INX ; JMP $4014
  rom.put(0x4000, {0xA2, 0x0F, 0x8A, 0x0A, 0x9D, 0xC0, 0x13, 0x0A, 0x0A, 0x0A, 0x9D, 0xE0,
                   0x13, 0x9D, 0xD0, 0x13, 0xCA, 0x10, 0xEF, 0x58, 0xA0, 0x40, 0xB5, 0x30,
                   0x65, 0x31, 0x95, 0x30, 0x88, 0xD0, 0xF7, 0xAD, 0x00, 0x04, 0x9D, 0x00,
                   0x10, 0xAD, 0x10, 0x20, 0x85, 0x32, 0xE8, 0x4C, 0x14, 0x40});
  // 4100: PHA ; PHX ; LDX #$0F
  // 4104: INC $13D0,X ; DEX ; BPL $4104   every sprite one column on
  //       PLX ; PLA ; RTI
  rom.put(0x4100, {0x48, 0xDA, 0xA2, 0x0F, 0xFE, 0xD0, 0x13, 0xCA, 0x10, 0xFA, 0xFA, 0x68, 0x40});
  rom.vectors(0x4000, 0x4100);
  // Tiles of every colour index, different from tile to tile.
  for (std::size_t k = 0; k < rom.gfx.size(); ++k) {
    rom.gfx[k] = static_cast<std::uint8_t>((k * 37) ^ (k >> 3) ^ 0x5A);
  }
  return rom;
}

}  // namespace vorlix::test
