// The addressing modes: the 14 mode routines, which form ea and move pc, and the resolver
// addrMode6502, which runs the mode routine that the opcode map names for an opcode.
#pragma once

#include <cstdint>

#include "Cpu6502.h"
#include "OpcodeMap.h"

namespace m6502 {

// --- Resolver ------------------------------------------------------------------------------------

template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::addrMode6502() {
  constexpr Mode M = kOpcodeMap[Op].mode;
  // Laid out by hand: one mode a line.
  // clang-format off
  if constexpr (M == Mode::imm) immediate6502();
  else if constexpr (M == Mode::zp) zp6502();
  else if constexpr (M == Mode::zpx) zpx6502();
  else if constexpr (M == Mode::zpy) zpy6502();
  else if constexpr (M == Mode::abs) abs6502();
  else if constexpr (M == Mode::absx) absx6502();
  else if constexpr (M == Mode::absy) absy6502();
  else if constexpr (M == Mode::rel) relative6502();
  else if constexpr (M == Mode::ind) indirect6502();
  else if constexpr (M == Mode::indabsx) indabsx6502();
  else if constexpr (M == Mode::indx) indx6502();
  else if constexpr (M == Mode::indy) indy6502(kOpcodeMap[Op].cycles == 5);
  else if constexpr (M == Mode::indzp) indzp6502();
  else implied6502();
  // clang-format on
}

template <Bus B, class State>
void Cpu6502<B, State>::addrMode6502(std::uint8_t op) {
  // Laid out by hand: one mode a line.
  // clang-format off
  switch (kOpcodeMap[op].mode) {
    case Mode::implied: implied6502(); break;
    case Mode::imm: immediate6502(); break;
    case Mode::zp: zp6502(); break;
    case Mode::zpx: zpx6502(); break;
    case Mode::zpy: zpy6502(); break;
    case Mode::abs: abs6502(); break;
    case Mode::absx: absx6502(); break;
    case Mode::absy: absy6502(); break;
    case Mode::rel: relative6502(); break;
    case Mode::ind: indirect6502(); break;
    case Mode::indabsx: indabsx6502(); break;
    case Mode::indx: indx6502(); break;
    case Mode::indy: indy6502(); break;
    case Mode::indzp: indzp6502(); break;
  }
  // clang-format on
}

// --- Addressing modes: form ea and move pc; the instruction routine does the bus traffic ---------

// An operand byte is read at pc, then pc moves past it, in two statements. Written as mem(pc++),
// the compiler spent an instruction of its own on the byte's address; this way the load takes it
// as the opcode's address plus a displacement.

template <Bus B, class State>
void Cpu6502<B, State>::immediate6502() {
  ea = pc++;
}

template <Bus B, class State>
void Cpu6502<B, State>::zp6502() {
  ea = mem(pc);
  ++pc;
}

template <Bus B, class State>
void Cpu6502<B, State>::zpx6502() {
  ea = (read6502(pc) + x) & 0xFF;  // this mode fetches its operand through the bus
  ++pc;
}

template <Bus B, class State>
void Cpu6502<B, State>::zpy6502() {
  ea = (mem(pc) + y) & 0xFF;
  ++pc;
}

template <Bus B, class State>
void Cpu6502<B, State>::abs6502() {
  ea = word(pc);
  pc += 2;
}

template <Bus B, class State>
void Cpu6502<B, State>::absx6502() {
  ea = Address{word(pc)} + x;  // not wrapped at 0xFFFF, and no page-crossing cycle
  pc += 2;
}

template <Bus B, class State>
void Cpu6502<B, State>::absy6502() {
  ea = Address{word(pc)} + y;
  pc += 2;
}

template <Bus B, class State>
void Cpu6502<B, State>::relative6502() {
  ea = static_cast<std::int8_t>(mem(pc));  // 0x80 and up stand for the byte - 256
  ++pc;
}

template <Bus B, class State>
void Cpu6502<B, State>::indirect6502() {
  pointer = word(pc);
  pc += 2;
  // No page wrap within the pointer; only 0xFFFF + 1 wraps to 0x0000.
  ea = mem(pointer) | (mem(static_cast<std::uint16_t>(pointer + 1)) << 8);
}

template <Bus B, class State>
void Cpu6502<B, State>::indabsx6502() {
  pointer = static_cast<std::uint16_t>(word(pc) + x);
  ea = mem(pointer) | (mem(static_cast<std::uint16_t>(pointer + 1)) << 8);
  // pc is left on the operand: JMP overwrites it at once.
}

template <Bus B, class State>
void Cpu6502<B, State>::indx6502() {
  value = static_cast<std::uint8_t>(mem(pc) + x);
  ++pc;
  ea = mem(value) | (mem(value + 1) << 8);  // high byte of pointer 0xFF comes from 0x0100
}

template <Bus B, class State>
void Cpu6502<B, State>::indy6502() {
  indy6502(cycleTable[opcode] == 5);
}

template <Bus B, class State>
void Cpu6502<B, State>::indy6502(bool pageCycle) {
  value = read6502(pc);
  ++pc;
  // Low pointer byte first: bus reads may have side effects, so their order is fixed.
  const std::int32_t lo = read6502(value);
  const Address base = lo | (Address{read6502(value + 1)} << 8);
  // Only the seven (zp),Y reads (cycle entry 5) pay for a page crossing; STA (zp),Y does not.
  // Y crosses a page exactly when it carries out of the pointer's low byte.
  if (pageCycle) cycleCount += (lo + y) >> 8;
  ea = base + y;  // not wrapped at 0xFFFF
}

template <Bus B, class State>
void Cpu6502<B, State>::indzp6502() {
  value = mem(pc);
  ++pc;
  ea = mem(value) | (read6502(value + 1) << 8);  // low byte straight, high byte through the bus
}

}  // namespace m6502
