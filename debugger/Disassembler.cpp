// The disassembler: the mnemonic of each routine of the opcode map, the operand as its mode
// writes it.
#include "Disassembler.h"

#include <cstdio>

#include "DebugInfo.h"
#include "vorlix.h"

namespace vorlix {

namespace {

using m6502::Ins;
using m6502::Mode;

// In the order of m6502::Ins.
constexpr std::array<std::string_view, 70> kMnemonics{
    "ADC", "AND", "ASL", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRA",
    "BRK", "BVC", "BVS", "CLC", "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEC",
    "DEX", "DEY", "EOR", "INC", "INC", "INX", "INY", "JMP", "JSR", "LDA", "LDX", "LDY",
    "LSR", "LSR", "NOP", "ORA", "PHA", "PHP", "PHX", "PHY", "PLA", "PLP", "PLX", "PLY",
    "ROL", "ROL", "ROR", "ROR", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX",
    "STY", "STZ", "TAX", "TAY", "TRB", "TSB", "TSX", "TXA", "TXS", "TYA"};
// The lookup in mnemonic() indexes this table by the enumerator's value, so a routine added to Ins
// without a name here stops the build. Only the count is checked: two names in the wrong order
// still compile.
static_assert(static_cast<std::size_t>(Ins::tya) + 1 == kMnemonics.size());

// The routines that work on the accumulator, written "ASL A" by the assembler.
constexpr bool onAccumulator(Ins r) {
  // These share Mode::implied with instructions that have no operand at all, so the mode alone
  // can't tell whether "A" is to be written.
  return r == Ins::asla || r == Ins::lsra || r == Ins::rola || r == Ins::rora || r == Ins::dea ||
         r == Ins::ina;
}

// The address is 64 bits wide so that callers can add 1 or 2 to any 32-bit address without
// overflow. Outside the memory the byte reads as 0 and nothing wraps, so an instruction cut off by
// the end of memory shows zero operand bytes.
std::uint8_t byteAt(const m6502::Memory& memory, std::int64_t address) {
  if (address < 0 || address >= m6502::kMemorySize) return 0;
  return memory[static_cast<std::size_t>(address)];
}

// "$12" or "$1234", or the label that is exactly there.
int operandText(char* out, std::size_t size, std::int32_t value, int digits,
                const DebugInfo* info) {
  if (info) {
    // labelAt may give a label that lies before the value. Only offset 0 names the address itself;
    // anything else falls through to hexadecimal.
    const DebugInfo::Nearest near = info->labelAt(value);
    if (near.symbol && near.offset == 0)
      return std::snprintf(out, size, "%s", near.symbol->name.c_str());
  }
  return std::snprintf(out, size, digits == 2 ? "$%02X" : "$%04X", static_cast<unsigned>(value));
}

}  // namespace

std::string_view mnemonic(m6502::Ins routine) {
  return kMnemonics[static_cast<std::size_t>(routine)];
}

int instructionLength(std::uint8_t op) {
  return 1 + m6502::operandBytes(m6502::kOpcodeMap[op].mode);
}

// The operand is first built in arg, then joined to the mnemonic with the punctuation in before
// and after. A label longer than 63 characters is cut to fit arg.
std::size_t disassembleInto(const m6502::Memory& memory, std::int32_t address,
                            const DebugInfo* info, char* out, std::size_t size) {
  const std::uint8_t op = byteAt(memory, address);
  const m6502::OpcodeEntry& e = m6502::kOpcodeMap[op];
  const std::uint8_t lo = byteAt(memory, std::int64_t{address} + 1);
  const std::uint8_t hi = byteAt(memory, std::int64_t{address} + 2);
  // Low byte first: the bytes 34 12 after the opcode give $1234. Both are fetched whatever the
  // instruction's length; modes with a one-byte operand use lo alone.
  const std::int32_t word = lo | (hi << 8);
  std::array<char, 64> arg{};
  const char* before = "";
  const char* after = "";
  switch (e.mode) {
    case Mode::implied:
      if (onAccumulator(e.routine)) std::snprintf(arg.data(), arg.size(), "A");
      break;
    case Mode::imm:
      std::snprintf(arg.data(), arg.size(), "#$%02X", lo);
      break;
    case Mode::zp:
      operandText(arg.data(), arg.size(), lo, 2, info);
      break;
    case Mode::zpx:
      operandText(arg.data(), arg.size(), lo, 2, info);
      after = ",X";
      break;
    case Mode::zpy:
      operandText(arg.data(), arg.size(), lo, 2, info);
      after = ",Y";
      break;
    case Mode::abs:
      operandText(arg.data(), arg.size(), word, 4, info);
      break;
    case Mode::absx:
      operandText(arg.data(), arg.size(), word, 4, info);
      after = ",X";
      break;
    case Mode::absy:
      operandText(arg.data(), arg.size(), word, 4, info);
      after = ",Y";
      break;
    case Mode::rel: {
      // As the core takes the branch: pc is wrapped only once it leaves the array.
      std::int32_t target = address + 2 + static_cast<std::int8_t>(lo);
      // The offset is signed and counts from the byte after the two-byte branch: at $4000 an
      // offset byte of $FE is -2, so the target is $4000 again. At address 0 the byte $80 gives
      // -126, which the mask turns into $FF82.
      if (target < 0 || target >= m6502::kMemorySize) target &= 0xFFFF;
      operandText(arg.data(), arg.size(), target, 4, info);
      break;
    }
    case Mode::ind:
      before = "(";
      operandText(arg.data(), arg.size(), word, 4, info);
      after = ")";
      break;
    case Mode::indabsx:
      before = "(";
      operandText(arg.data(), arg.size(), word, 4, info);
      after = ",X)";
      break;
    case Mode::indx:
      before = "(";
      operandText(arg.data(), arg.size(), lo, 2, info);
      after = ",X)";
      break;
    // The index is added after the indirection, so ",Y" stands outside the parenthesis, where indx
    // has ",X" inside it.
    case Mode::indy:
      before = "(";
      operandText(arg.data(), arg.size(), lo, 2, info);
      after = "),Y";
      break;
    case Mode::indzp:
      before = "(";
      operandText(arg.data(), arg.size(), lo, 2, info);
      after = ")";
      break;
  }
  const std::string_view name = mnemonic(e.routine);
  // An empty arg means no operand, and then no trailing space is written. The precision in "%.*s"
  // is needed because a string_view carries no promise of a terminating zero.
  const int n = arg[0] == '\0'
                    ? std::snprintf(out, size, "%.*s", static_cast<int>(name.size()), name.data())
                    : std::snprintf(out, size, "%.*s %s%s%s", static_cast<int>(name.size()),
                                    name.data(), before, arg.data(), after);
  // snprintf returns the length the whole text would have had, so a cut text is reported as the
  // size - 1 characters really stored. A size of 0 or a failed format gives 0.
  return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), size == 0 ? 0 : size - 1);
}

Disassembled disassemble(const m6502::Memory& memory, std::int32_t address, const DebugInfo* info) {
  Disassembled d;
  d.address = address;
  d.length = instructionLength(byteAt(memory, address));
  // Bytes past the instruction's length keep their initial 0.
  for (int i = 0; i < d.length; ++i)
    d.bytes[static_cast<std::size_t>(i)] = byteAt(memory, std::int64_t{address} + i);
  // Large enough for the longest case: 3 for the mnemonic, a space, "(", 63 of operand and 3 of
  // suffix make 71 characters.
  std::array<char, 96> text{};
  const std::size_t n = disassembleInto(memory, address, info, text.data(), text.size());
  d.text.assign(text.data(), n);
  return d;
}

}  // namespace vorlix
