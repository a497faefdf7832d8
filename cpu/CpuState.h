// The 65C02's registers and the interpreter's working fields, the address space and its vectors,
// and the bus seam through which the core reaches a board. No board and no window is known here.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>

namespace m6502 {

// --- Address space -------------------------------------------------------------------------------

// Addressable bytes of the emulated address space: indices 0 to 131744 (0x202A0).
inline constexpr std::int32_t kMemorySize = 131745;

// Two extra bytes after the address space. An instruction fetched from one of the last two
// addressable bytes reads its operand bytes from here; they are never written (no store, push or
// INC/DEC reaches past 0x100FE), so they always read 0.
inline constexpr std::int32_t kMemoryGuard = 2;

using Memory = std::array<std::uint8_t, kMemorySize + kMemoryGuard>;

// The reset vector, and the interrupt vector that BRK shares: little-endian words at the top of
// the program ROM. A stock 65C02 fetches them at 0xFFFC and 0xFFFE, which this board's read mirror
// folds onto these two; the core reads its vectors straight from the array, past the mirror, so
// it names the addresses where the bytes are. The board checks that its map names the same two.
inline constexpr std::int32_t kResetVector = 0x7FFC;
inline constexpr std::int32_t kInterruptVector = 0x7FFE;

// --- Status byte ---------------------------------------------------------------------------------

namespace flag {
inline constexpr std::uint8_t N = 0x80;  // negative
inline constexpr std::uint8_t V = 0x40;  // overflow
inline constexpr std::uint8_t U = 0x20;  // unused bit, forced to 1 by every pull of p
inline constexpr std::uint8_t B = 0x10;  // break; set by reset and BRK
inline constexpr std::uint8_t D = 0x08;  // decimal mode for ADC and SBC
inline constexpr std::uint8_t I = 0x04;  // masks the periodic interrupt
inline constexpr std::uint8_t Z = 0x02;  // zero
inline constexpr std::uint8_t C = 0x01;  // carry
}  // namespace flag

// --- Processor state -----------------------------------------------------------------------------

struct CpuState {
  std::uint8_t a = 0;           // accumulator
  std::uint8_t x = 0;           // index register X
  std::uint8_t y = 0;           // index register Y
  std::uint8_t sp = 0;          // stack pointer into page 0x0100; wraps modulo 256
  std::uint8_t p = 0;           // status byte, bits as in namespace flag
  std::int32_t pc = 0;          // index into memory; deliberately not wrapped at 0xFFFF
  std::int32_t ea = 0;          // operand address, or the signed branch displacement
  std::uint8_t value = 0;       // operand scratch byte
  std::int16_t sum = 0;         // untruncated ADC/SBC result, source of their carry
  std::int16_t savedCarry = 0;  // carry in (0 or 1) of ADC, SBC and the rotates
  std::uint16_t pointer = 0;    // 16-bit pointer of JMP (abs) and JMP (abs,X)
  std::uint8_t opcode = 0;      // opcode being executed
  std::int32_t cycleCount = 0;  // cycles toward the next interrupt check at 8000
};

// --- The bus seam --------------------------------------------------------------------------------

// What the core needs of a board: the raw array for the accesses that bypass the memory map, the
// read and write handlers behind read6502/write6502 (given the processor state, since the board's
// counter-clearing addresses reset cycleCount), and whether an address is write-protected, which
// INC and DEC ask because they change the array in place rather than through write6502.
// Resolved at compile time: no virtual call per access. A handler may clear cycleCount but never
// raises it, and does not read opcode, pc, ea or p: run6502 relies on all of these, since inside
// its batch they are kept elsewhere (Cpu6502.h).
template <class B>
concept Bus = requires(B& bus, std::int32_t address, std::uint8_t byte, CpuState& cpu) {
  { bus.memory } -> std::convertible_to<Memory&>;
  { bus.boardRead(address, cpu) } -> std::same_as<std::uint8_t>;
  { bus.write6502(address, byte, cpu) } -> std::same_as<void>;
  { bus.writeProtected(address) } -> std::same_as<bool>;
};

// A bus whose handlers take the batch's 64-bit addresses as well (FlatBus), so that the core hands
// them on as they are; every other bus is given them as 32-bit values.
template <class B>
concept WideAddressBus = Bus<B> && requires {
  requires B::kWideAddresses;
};

// A bus with a pseudo-random generator of its own, which init6502 seeds; other buses have none.
template <class B>
concept SeededBus = Bus<B> && requires(B& bus, std::uint64_t seed) {
  { bus.seedRandom(seed) } -> std::same_as<void>;
};

}  // namespace m6502
