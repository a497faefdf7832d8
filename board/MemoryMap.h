// The board's memory map: boardRead and write6502. Inline because the processor calls them on
// every data access; the ports and the pseudo-random blocks are in MemoryMap.cpp. vorlix.h, which
// declares Board, includes this file at its end, so that clients of the board get both.
#pragma once

#include <cstdint>

#include "vorlix.h"

namespace vorlix {

// Address          Read through boardRead                   Write through write6502
// ---------------  ---------------------------------------  ---------------------------------------
// 0x0000-0x03FF    stored byte (zero page, stack)           stored
// 0x0400-0x040F    pseudo-random, block A; 0x0408 draws r    stored, never read back from here
//                  and discards it, reads 0x40
// 0x0800-0x0808    pseudo-random, block B; 0x0808 draws r    stored, never read back from here
//                  and discards it, reads 0x00
// 0x1000-0x13BF    stored byte (playfield, 30 x 32 codes)    stored
// 0x13C0-0x13EF    stored byte (sprites: code, P, Q x 16)    stored
// 0x2000           port: bits 0-3 = stored bits 0-3,         stored; only its bits 0-3 ever reach
//                  bit 4 = !key 17, bit 5 = !key 49,         the processor, through the port
//                  bits 6-7 = 1; the byte is stored back
// 0x2001           port: bit 4 = !key 17, bit 5 = !key 50,   stored, never read back
//                  all other bits 1
// 0x2010           port: bit 0 = !key 39 (right), 1 = !37    stored, never read back
//                  (left), 2 = !40 (down), 3 = !38 (up),
//                  bit 5 = !key 51, bits 4, 6, 7 = 1
// 0x2011           port: as 0x2010 but bit 5 always 1        stored, never read back
// 0x2600           stored byte                               cycleCount = 0, then stored
// 0x2680           cycleCount = 0, reads 0x00                stored, never read back
// 0x4000-0x7FFF    stored byte (program ROM, vectors at      ignored (only INC/DEC change the
//                  0x7FFC reset and 0x7FFE interrupt)        array here, in place)
// other < 0x8000   stored byte                               stored
// 0x8000 and up    byte at address AND 0x7FFF (a mirror:     stored at the unmasked index, where
//                  no ports, no randoms, no counter reset)   no read ever finds it
//
// Only the full address is special; the addresses and the port bits are named in BoardMap.h. A
// read takes the plain path first, inline: every address outside 0x0400-0x2680, and inside it
// every page without a special address (the RAM between the ports). The counter clear stays
// inline, since it changes the processor state, and so does port 0x2000 while its keys are
// latched for a frame; the other ports and the pseudo-random blocks are one call away (portRead).
inline std::uint8_t Board::boardRead(std::int32_t address, m6502::CpuState& cpu) {
  constexpr std::uint64_t kSpecialPages = 1ull << (kRandomA >> 8) | 1ull << (kRandomB >> 8) |
                                          1ull << (kPortIn0 >> 8) | 1ull << (kClearCountRead >> 8);
  static_assert(kClearCountRead >> 8 < 64, "the special pages fit the mask");
  if (address < kRandomA || address > kClearCountRead ||
      ((kSpecialPages >> (address >> 8)) & 1) == 0)
    return memory[static_cast<std::uint32_t>(address & kMirrorMask)];
  if (address == kClearCountRead) {
    cpu.cycleCount = 0;
    return 0x00;
  }
  // The port a waiting program polls, inline while its keys are latched: port2000's byte from
  // the stored frame signal and the latched keys, stored back.
  if (address == kPortIn0 && portsLatched) {
    const auto byte = static_cast<std::uint8_t>((memory[kPortIn0] & kFrameSignalBits) |
                                                (latchedPorts[0] & ~kFrameSignalBits));
    memory[kPortIn0] = byte;
    return byte;
  }
  return portRead(address);
}

// The rest of the read map, for the special pages; the cases do not overlap. Out of line, so that
// the processor's inlined reads stay small.
[[gnu::noinline]] inline std::uint8_t Board::portRead(std::int32_t address) {
  if (address == kPortIn0) return port2000();
  if (address == kPortIn1) return port2001();
  if (address >= kRandomA && address <= kRandomALast) {
    const std::uint8_t byte = randomBlockA();
    return address == kRandomAFixed ? kRandomAFixedByte : byte;
  }
  if (address == kPortStick) return port2010();
  if (address == kPortStick2) return port2011();
  if (address >= kRandomB && address <= kRandomBLast) {
    const std::uint8_t byte = randomBlockB();
    return address == kRandomBFixed ? kRandomBFixedByte : byte;
  }
  return memory[static_cast<std::uint32_t>(address)];
}

// A write, too, takes the plain store first: everything below 0x2600 or past the program ROM.
inline void Board::write6502(std::int32_t address, std::uint8_t byte, m6502::CpuState& cpu) {
  if (address < kClearCountWrite || address >= kProgramRomEnd) {
    memory[static_cast<std::uint32_t>(address)] = byte;
    return;
  }
  if (address == kClearCountWrite) cpu.cycleCount = 0;
  if (!writeProtected(address)) memory[static_cast<std::uint32_t>(address)] = byte;
}

// Asked by write6502 and by INC and DEC, which change the array in place.
inline bool Board::writeProtected(std::int32_t address) const {
  return address >= kProgramRom && address < kProgramRomEnd;
}

}  // namespace vorlix
