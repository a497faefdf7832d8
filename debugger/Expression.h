// The condition language of breakpoints and of evaluate (Expression.cpp): C-like integer
// expressions over the processor's registers and flags, memory bytes, the access being made, the
// frame and the cycle counter, and the assembler's symbols.
//
//   numbers   12  $3F  0x3F  %1010
//   names     a x y sp p pc           registers
//             n v b d i z c           flags, 0 or 1
//             value                   the byte read or written (data breakpoints; else 0)
//             write                   1 when the access is a write
//             address                 the address read or written (data breakpoints; else pc)
//             frame  cycle  step      frames run, cycleCount, instructions run in this frame
//             any other name          a symbol of the debug info, its value
//   [expr]    the byte stored at expr (no port is read, nothing changes)
//   operators ( )  ! ~ - (unary)  * / %  + -  << >>  < <= > >=  == !=  &  ^  |  &&  ||
//
// Names are case-insensitive for the built-in ones; symbols are as the assembler wrote them.
// Division by zero gives 0. A parse error says at which column, from 1, it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorlix.h"

namespace vorlix {

class DebugInfo;

// What an expression is evaluated against: the machine at one instruction.
struct EvalContext {
  const Machine* machine = nullptr;
  std::int32_t address = 0;  // the access's address (data), or pc
  std::uint8_t value = 0;    // the byte read or written
  bool write = false;
  int step = 0;  // instructions run in the current frame
};

class Expression {
 public:
  struct Parsed;
  // Symbols are looked up in info, when given, as the text is parsed.
  static Parsed parse(std::string_view text, const DebugInfo* info);

  // Allocates nothing.
  std::int64_t evaluate(const EvalContext& context) const;
  const std::string& text() const { return source; }

  // Laid out by hand: the names packed in rows.
  // clang-format off
  enum class Op : std::uint8_t {
    number, reg, memory, neg, lnot, bnot, mul, div, mod, add, sub, shl, shr, lt, le, gt, ge, eq,
    ne, band, bxor, bor, land, lor
  };
  enum class Reg : std::uint8_t {
    a, x, y, sp, p, pc, n, v, b, d, i, z, c, value, write, address, frame, cycle, step
  };
  // clang-format on
  struct Code {
    Op op;
    std::int64_t operand;  // the number, or the Reg
  };
  static constexpr std::size_t kMaxDepth = 64;  // deeper expressions are refused when parsed

 private:
  std::string source;
  std::vector<Code> code;  // postfix
  friend class ExpressionParser;
};

struct Expression::Parsed {
  std::optional<std::string> fault;  // "column 7: ')' expected"
  Expression expression;
};

}  // namespace vorlix
