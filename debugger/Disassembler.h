// The disassembler (Disassembler.cpp): 65C02 instructions as the assembler writes them, read from
// the core's opcode map (each opcode's routine and addressing mode), with the assembler's labels
// in place of addresses where the debug info has them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "m6502.h"

namespace vorlix {

class DebugInfo;

// The mnemonic of each of the core's routines ("ASL" for asl and asla).
std::string_view mnemonic(m6502::Ins routine);
// Bytes of the instruction whose opcode is op: 1 to 3.
int instructionLength(std::uint8_t op);

struct Disassembled {
  std::int32_t address = 0;
  std::array<std::uint8_t, 3> bytes{};
  int length = 1;
  std::string text;  // "LDA ($12),Y", "BNE $4012" or "BNE main_loop"
};

// The instruction stored at address (memory as stored: no port is read).
Disassembled disassemble(const m6502::Memory& memory, std::int32_t address,
                         const DebugInfo* info = nullptr);
// The same into out, allocating nothing (the trace's form); returns the length of the text.
std::size_t disassembleInto(const m6502::Memory& memory, std::int32_t address,
                            const DebugInfo* info, char* out, std::size_t size);

}  // namespace vorlix
