// The 70 instruction routines: each runs its addressing mode, then does the bus traffic and sets
// the flags.
#pragma once

#include <cstdint>

#include "Cpu6502.h"

namespace m6502 {

// --- Arithmetic ----------------------------------------------------------------------------------

// V, C and the binary result of a + operand + C; shared by ADC and SBC (SBC adds the complement).
template <Bus B, class State>
void Cpu6502<B, State>::addWithCarry(std::uint8_t operand) {
  const int carryIn = carryFlag();
  const int total = a + operand + carryIn;  // 0 to 511
  savedCarry = static_cast<std::int16_t>(carryIn);
  sum = static_cast<std::int16_t>(total);
  // The signed sum leaves -128..127 exactly when both operands have one sign and the result the
  // other. C is the ninth bit of the sum.
  const int overflow = ((a ^ total) & (operand ^ total) & 0x80) >> 1;  // at V's bit
  p = static_cast<std::uint8_t>((p & ~flag::V) | overflow);
  setCarry(total >> 8);
  a = static_cast<std::uint8_t>(total);
}

// This board's decimal correction looks only at the two digits of the 8-bit result, so some sums
// come out as non-BCD (0x09 + 0x09 gives 0x12). Programs rely on it: keep it exactly so.
template <Bus B, class State>
void Cpu6502<B, State>::decimalCorrect() {
  if ((a & 0x0F) > 9) a = static_cast<std::uint8_t>(a + 0x06);
  if ((a & 0xF0) > 0x90) {
    a = static_cast<std::uint8_t>(a + 0x60);
    setCarry(1);
  }
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::adc6502() {
  addrMode6502<Op>();
  value = read6502(ea);
  // Decimal mode first and on its own, so that the binary path, the common one, runs straight.
  if (p & flag::D) [[unlikely]] {
    addWithCarry(value);
    setCarry(0);
    decimalCorrect();
  } else {
    addWithCarry(value);
    ++cycleCount;  // the extra cycle is charged in binary mode here, not in decimal mode
  }
  setZN(a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::sbc6502() {
  addrMode6502<Op>();
  value = static_cast<std::uint8_t>(read6502(ea) ^ 0xFF);
  // Decimal mode first and on its own, as in ADC.
  if (p & flag::D) [[unlikely]] {
    addWithCarry(value);
    a = static_cast<std::uint8_t>(a - 0x66);
    setCarry(0);
    decimalCorrect();
  } else {
    addWithCarry(value);
    ++cycleCount;
  }
  setZN(a);
}

// --- Logic, bit tests, compares ------------------------------------------------------------------

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::and6502() {
  addrMode6502<Op>();
  value = read6502(ea);
  a &= value;
  setZN(a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::ora6502() {
  addrMode6502<Op>();
  a |= read6502(ea);
  setZN(a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::eor6502() {
  addrMode6502<Op>();
  a ^= read6502(ea);
  setZN(a);
}

// BIT takes N and V from the operand in every mode, immediate included (a stock 65C02's BIT #
// leaves them alone).
template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::bit6502() {
  addrMode6502<Op>();
  value = read6502(ea);
  p = static_cast<std::uint8_t>((p & ~flag::V) | (value & flag::V));
  setZandN((a & value) == 0, (value & flag::N) != 0);
}

template <Bus B, class State>
void Cpu6502<B, State>::compare(std::uint8_t reg) {
  const std::uint8_t m = read6502(ea);
  value = static_cast<std::uint8_t>(reg - m);
  setZNC(value, reg >= m);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::cmp6502() {
  addrMode6502<Op>();
  compare(a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::cpx6502() {
  addrMode6502<Op>();
  compare(x);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::cpy6502() {
  addrMode6502<Op>();
  compare(y);
}

// --- Memory read-modify-write --------------------------------------------------------------------

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::asl6502() {
  addrMode6502<Op>();
  const std::uint8_t m = read6502(ea);
  value = static_cast<std::uint8_t>(m << 1);
  write6502(ea, value);
  setZNC(value, m >> 7);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::lsr6502() {
  addrMode6502<Op>();
  const std::uint8_t m = read6502(ea);
  value = static_cast<std::uint8_t>(m >> 1);
  write6502(ea, value);
  setZNC(value, m & 0x01);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::rol6502() {
  savedCarry = static_cast<std::int16_t>(carryFlag());
  addrMode6502<Op>();
  const std::uint8_t m = read6502(ea);
  value = static_cast<std::uint8_t>((m << 1) | savedCarry);
  write6502(ea, value);
  setZNC(value, m >> 7);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::ror6502() {
  savedCarry = static_cast<std::int16_t>(carryFlag());
  addrMode6502<Op>();
  const std::uint8_t m = read6502(ea);
  value = static_cast<std::uint8_t>((m >> 1) | (savedCarry << 7));
  write6502(ea, value);
  setZNC(value, m & 0x01);
}

// TSB and TRB take Z from the new byte, not from A AND M as a stock 65C02 does.
template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::tsb6502() {
  addrMode6502<Op>();
  const auto r = static_cast<std::uint8_t>(a | read6502(ea));
  write6502(ea, r);
  setZandN(r == 0, negativeFlag());
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::trb6502() {
  addrMode6502<Op>();
  const auto r = static_cast<std::uint8_t>(read6502(ea) & ~a);
  write6502(ea, r);
  setZandN(r == 0, negativeFlag());
}

// INC and DEC change the array in place, bypassing the write handler (so a change at 0x2600
// leaves cycleCount alone), and take their flags from what the bus then reads back. Where the bus
// says an address is write-protected (the board's program ROM), the array is left as it is and
// the flags come from the changed byte, as for the other read-modify-write instructions, so no
// program can corrupt its ROM.
template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::inc6502() {
  addrMode6502<Op>();
  if (bus.writeProtected(busAddress(ea))) {
    value = static_cast<std::uint8_t>(read6502(ea) + 1);
  } else {
    ++mem(ea);
    value = read6502(ea);
  }
  setZN(value);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::dec6502() {
  addrMode6502<Op>();
  if (bus.writeProtected(busAddress(ea))) {
    value = static_cast<std::uint8_t>(read6502(ea) - 1);
  } else {
    --mem(ea);
    value = read6502(ea);
  }
  setZN(value);
}

// --- Register shifts, increments and decrements --------------------------------------------------

template <Bus B, class State>
void Cpu6502<B, State>::asla6502() {
  const int c = a >> 7;
  a = static_cast<std::uint8_t>(a << 1);
  setZNC(a, c);
}

template <Bus B, class State>
void Cpu6502<B, State>::lsra6502() {
  const int c = a & 0x01;
  a = static_cast<std::uint8_t>(a >> 1);
  setZNC(a, c);
}

template <Bus B, class State>
void Cpu6502<B, State>::rola6502() {
  savedCarry = static_cast<std::int16_t>(carryFlag());
  const int c = a >> 7;
  a = static_cast<std::uint8_t>((a << 1) | savedCarry);
  setZNC(a, c);
}

template <Bus B, class State>
void Cpu6502<B, State>::rora6502() {
  savedCarry = static_cast<std::int16_t>(carryFlag());
  const int c = a & 0x01;
  a = static_cast<std::uint8_t>((a >> 1) | (savedCarry << 7));
  setZNC(a, c);
}

template <Bus B, class State>
void Cpu6502<B, State>::ina6502() {
  setZN(++a);
}
template <Bus B, class State>
void Cpu6502<B, State>::dea6502() {
  setZN(--a);
}
template <Bus B, class State>
void Cpu6502<B, State>::inx6502() {
  setZN(++x);
}
template <Bus B, class State>
void Cpu6502<B, State>::iny6502() {
  setZN(++y);
}
template <Bus B, class State>
void Cpu6502<B, State>::dex6502() {
  setZN(--x);
}
template <Bus B, class State>
void Cpu6502<B, State>::dey6502() {
  setZN(--y);
}

// --- Loads and stores ----------------------------------------------------------------------------

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::lda6502() {
  addrMode6502<Op>();
  a = read6502(ea);
  setZN(a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::ldx6502() {
  addrMode6502<Op>();
  x = read6502(ea);
  setZN(x);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::ldy6502() {
  addrMode6502<Op>();
  y = read6502(ea);
  setZN(y);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::sta6502() {
  addrMode6502<Op>();
  write6502(ea, a);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::stx6502() {
  addrMode6502<Op>();
  write6502(ea, x);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::sty6502() {
  addrMode6502<Op>();
  write6502(ea, y);
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::stz6502() {
  addrMode6502<Op>();
  write6502(ea, 0);
}

// --- Transfers -----------------------------------------------------------------------------------

template <Bus B, class State>
void Cpu6502<B, State>::tax6502() {
  setZN(x = a);
}
template <Bus B, class State>
void Cpu6502<B, State>::tay6502() {
  setZN(y = a);
}
template <Bus B, class State>
void Cpu6502<B, State>::tsx6502() {
  setZN(x = sp);
}
template <Bus B, class State>
void Cpu6502<B, State>::txa6502() {
  setZN(a = x);
}
template <Bus B, class State>
void Cpu6502<B, State>::tya6502() {
  setZN(a = y);
}
template <Bus B, class State>
void Cpu6502<B, State>::txs6502() {
  sp = x;
}

// --- Stack ---------------------------------------------------------------------------------------

// PHA and PHP store straight into the array, PHX and PHY through the bus; on the stack page the
// two are the same.
template <Bus B, class State>
void Cpu6502<B, State>::pha6502() {
  pushDirect(a);
}
template <Bus B, class State>
void Cpu6502<B, State>::php6502() {
  pushDirect(status());  // bits 4 and 5 as they are, not forced
}
template <Bus B, class State>
void Cpu6502<B, State>::phx6502() {
  pushBus(x);
}
template <Bus B, class State>
void Cpu6502<B, State>::phy6502() {
  pushBus(y);
}
template <Bus B, class State>
void Cpu6502<B, State>::pla6502() {
  setZN(a = pull());
}
template <Bus B, class State>
void Cpu6502<B, State>::plp6502() {
  setStatus(pull() | flag::U);
}
template <Bus B, class State>
void Cpu6502<B, State>::plx6502() {
  setZN(x = pull());
}
template <Bus B, class State>
void Cpu6502<B, State>::ply6502() {
  setZN(y = pull());
}

// --- Flags ---------------------------------------------------------------------------------------

template <Bus B, class State>
void Cpu6502<B, State>::clc6502() {
  setCarry(0);
}
template <Bus B, class State>
void Cpu6502<B, State>::cld6502() {
  p &= ~flag::D;
}
template <Bus B, class State>
void Cpu6502<B, State>::cli6502() {
  p &= ~flag::I;
}
template <Bus B, class State>
void Cpu6502<B, State>::clv6502() {
  p &= ~flag::V;
}
template <Bus B, class State>
void Cpu6502<B, State>::sec6502() {
  setCarry(1);
}
template <Bus B, class State>
void Cpu6502<B, State>::sed6502() {
  p |= flag::D;
}
template <Bus B, class State>
void Cpu6502<B, State>::sei6502() {
  p |= flag::I;
}

// --- Branches, jumps, subroutines, interrupts ----------------------------------------------------

// A taken branch costs one cycle more, whatever page its target is on. pc is not reduced modulo
// 0x10000. The empty asm keeps pc past the displacement and the displacement two adds: folded
// into one three-operand lea, they would cost a cycle more of latency on the chain pc ->
// displacement -> pc, which sets the speed of a tight loop.
template <Bus B, class State>
void Cpu6502<B, State>::takeBranch() {
  asm("" : "+r"(pc));
  pc += ea;
  ++cycleCount;
}

// Branches on one flag; the rest of the branch rules are takeBranch's.
template <Bus B, class State>
template <std::uint8_t Mask, bool Set>
void Cpu6502<B, State>::branchIf() {
  bool on = false;
  if constexpr (Mask == flag::Z)
    on = zeroFlag();
  else if constexpr (Mask == flag::N)
    on = negativeFlag();
  else if constexpr (Mask == flag::C)
    on = carryFlag() != 0;
  else
    on = (p & Mask) != 0;
  if (on == Set) {
    relative6502();
    takeBranch();
  } else {
    value = mem(pc);
    ++pc;
  }
}

template <Bus B, class State>
void Cpu6502<B, State>::bpl6502() {
  branchIf<flag::N, false>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bmi6502() {
  branchIf<flag::N, true>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bvc6502() {
  branchIf<flag::V, false>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bvs6502() {
  branchIf<flag::V, true>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bcc6502() {
  branchIf<flag::C, false>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bcs6502() {
  branchIf<flag::C, true>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bne6502() {
  branchIf<flag::Z, false>();
}
template <Bus B, class State>
void Cpu6502<B, State>::beq6502() {
  branchIf<flag::Z, true>();
}
template <Bus B, class State>
void Cpu6502<B, State>::bra6502() {
  relative6502();
  takeBranch();
}

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::jmp6502() {
  addrMode6502<Op>();
  pc = ea;
}

template <Bus B, class State>
void Cpu6502<B, State>::jsr6502() {
  ++pc;  // the last byte of the JSR: return address - 1
  pushBus(static_cast<std::uint8_t>(pc >> 8));
  pushBus(static_cast<std::uint8_t>(pc));
  --pc;
  abs6502();
  pc = ea;
}

template <Bus B, class State>
void Cpu6502<B, State>::rts6502() {
  const std::uint8_t lo = pull();
  const std::uint8_t hi = pull();
  pc = (Address{hi} << 8) + lo + 1;
}

template <Bus B, class State>
void Cpu6502<B, State>::rti6502() {
  setStatus(pull() | flag::U);  // B and the rest as pulled
  const std::uint8_t lo = pull();
  const std::uint8_t hi = pull();
  pc = (Address{hi} << 8) + lo;
}

template <Bus B, class State>
void Cpu6502<B, State>::brk6502() {
  ++pc;  // the byte after BRK is skipped on return
  pushBus(static_cast<std::uint8_t>(pc >> 8));
  pushBus(static_cast<std::uint8_t>(pc));
  pushBus(status());       // B not forced in the pushed byte
  p |= flag::B | flag::I;  // D is left as it was
  pc = word(kInterruptVector);
}

}  // namespace m6502
