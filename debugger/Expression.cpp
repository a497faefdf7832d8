// The condition language: a recursive-descent parser into postfix code, and its evaluation over
// a fixed stack.
#include "Expression.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "DebugInfo.h"

namespace vorlix {

namespace {

using Op = Expression::Op;
using Reg = Expression::Reg;

struct Name {
  std::string_view name;
  Reg reg;
};
// Looked up before the debug info's symbols and with the name in lower case, so an assembler
// symbol spelled like one of these, in whatever case, is hidden by it.
constexpr std::array<Name, 19> kNames{{
    {"a", Reg::a},         {"x", Reg::x},         {"y", Reg::y},         {"sp", Reg::sp},
    {"p", Reg::p},         {"pc", Reg::pc},       {"n", Reg::n},         {"v", Reg::v},
    {"b", Reg::b},         {"d", Reg::d},         {"i", Reg::i},         {"z", Reg::z},
    {"c", Reg::c},         {"value", Reg::value}, {"write", Reg::write}, {"address", Reg::address},
    {"frame", Reg::frame}, {"cycle", Reg::cycle}, {"step", Reg::step},
}};

// The binary operators by precedence level, lowest first.
struct Binary {
  std::string_view token;
  Op op;
  int level;
};
// binaryFrom picks rows by their level, so a new operator needs the right level rather than a
// particular place in the table.
constexpr std::array<Binary, 18> kBinary{{
    {"||", Op::lor, 0},
    {"&&", Op::land, 1},
    {"|", Op::bor, 2},
    {"^", Op::bxor, 3},
    {"&", Op::band, 4},
    {"==", Op::eq, 5},
    {"!=", Op::ne, 5},
    {"<=", Op::le, 6},
    {">=", Op::ge, 6},
    {"<<", Op::shl, 7},
    {">>", Op::shr, 7},
    {"<", Op::lt, 6},
    {">", Op::gt, 6},
    {"+", Op::add, 8},
    {"-", Op::sub, 8},
    {"*", Op::mul, 9},
    {"/", Op::div, 9},
    {"%", Op::mod, 9},
}};
// One more than the highest level in kBinary. binary() hands over to unary() on reaching it, so a
// new level must raise it too.
constexpr int kLevels = 10;

}  // namespace

// Each grammar method consumes its text from at, appends postfix code and returns false once a
// fault is recorded, which every caller passes straight up. "1+2*3" becomes 1 2 3 mul add. An
// object serves for one run(), since the position, the code and the counters are never reset.
class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const DebugInfo* symbols) : in(text), info(symbols) {}

  Expression::Parsed run() {
    Expression::Parsed parsed;
    parsed.expression.source = std::string(in);
    skipSpace();
    if (at == in.size()) return failAt(parsed, "an expression expected");
    if (!binary(0)) return failAt(parsed, fault);
    skipSpace();
    if (at != in.size()) {
      error("an operator expected", at);
      return failAt(parsed, fault);
    }
    // maxDepth is the most values evaluate() will hold at once, so this check is what keeps its
    // fixed stack from overflowing. "1+2+3" needs only 2 however long the chain grows, while
    // "1+(2+(3+4))" needs 4.
    if (maxDepth > static_cast<int>(Expression::kMaxDepth)) {
      faultAt = 0;
      return failAt(parsed, "too deeply nested");
    }
    parsed.expression.code = std::move(code);
    return parsed;
  }

 private:
  std::string_view in;
  const DebugInfo* info;
  std::size_t at = 0;
  std::size_t faultAt = 0;
  std::string fault;
  std::vector<Expression::Code> code;
  int depth = 0;
  int maxDepth = 0;
  int nesting = 0;
  int unaries = 0;

  Expression::Parsed failAt(Expression::Parsed& parsed, const std::string& why) {
    parsed.fault = "column " + std::to_string((fault.empty() ? at : faultAt) + 1) + ": " + why;
    return std::move(parsed);
  }
  // Keeps the first fault only, and always returns false so that a caller can report and fail in
  // one statement.
  bool error(const std::string& why, std::size_t where) {
    if (fault.empty()) {
      fault = why;
      faultAt = where;
    }
    return false;
  }
  void skipSpace() {
    while (at < in.size() && std::isspace(static_cast<unsigned char>(in[at]))) ++at;
  }
  // change is the operation's net effect on evaluate()'s stack: 1 for a pushed value, 0 for one
  // rewritten in place, -1 for two operands replaced by one result. A wrong figure here would
  // defeat the depth check in run().
  void emit(Op op, std::int64_t operand, int change) {
    code.push_back({op, operand});
    depth += change;
    maxDepth = std::max(maxDepth, depth);
  }

  bool binary(int level) {
    if (level == kLevels) return unary();
    // Each parenthesis or bracket starts again at level 0: bounded, so that no text can run the
    // parser out of stack.
    if (level == 0 && ++nesting > static_cast<int>(Expression::kMaxDepth)) {
      return error("too deeply nested", at);
    }
    if (level == 0) {
      const bool ok = binaryFrom(level);
      // Given back on leaving, so groups side by side don't add up. The outermost expression
      // counts as well, which leaves room for 63 brackets inside one another.
      --nesting;
      return ok;
    }
    return binaryFrom(level);
  }

  // Operands come from the next tighter level, and the loop makes operators of one level group to
  // the left: "10-4-3" is emitted as 10 4 sub 3 sub, giving 3.
  bool binaryFrom(int level) {
    if (!binary(level + 1)) return false;
    for (;;) {
      skipSpace();
      const Binary* found = nullptr;
      for (const Binary& b : kBinary) {
        // substr clips at the end of the text, so there the comparison simply fails and the loop
        // ends.
        if (b.level == level && in.substr(at, b.token.size()) == b.token) {
          // "<" is not "<<" nor "<="; "&" is not "&&"; "|" is not "||".
          const std::string_view rest = in.substr(at + b.token.size(), 1);
          // In "x<<2" level 6 must leave "<" alone, so that level 7 has already taken "<<" whole.
          // The same test turns down a doubled sign: "1--2" is refused, "1- -2" is accepted.
          if (b.token.size() == 1 &&
              (rest == b.token || (rest == "=" && (b.token == "<" || b.token == ">"))))
            continue;
          found = &b;
          break;
        }
      }
      if (!found) return true;
      at += found->token.size();
      if (!binary(level + 1)) return false;
      emit(found->op, 0, -1);
    }
  }

  bool unary() {
    skipSpace();
    if (at < in.size() && (in[at] == '-' || in[at] == '!' || in[at] == '~')) {
      const char c = in[at++];
      // A run of prefix operators recurses without passing through level 0, so nesting doesn't see
      // it and it needs a bound of its own. The count is over the whole text, not over one run.
      if (++unaries > 1024) return error("too deeply nested", at);
      if (!unary()) return false;
      // Emitted after the operand, so the operator nearest to it is applied first: "-~x" runs
      // bnot, then neg.
      emit(c == '-' ? Op::neg : c == '!' ? Op::lnot : Op::bnot, 0, 0);
      return true;
    }
    return primary();
  }

  bool primary() {
    skipSpace();
    if (at == in.size()) return error("a value expected", at);
    const std::size_t start = at;
    const char c = in[at];
    if (c == '(' || c == '[') {
      ++at;
      if (!binary(0)) return false;
      skipSpace();
      const char close = c == '(' ? ')' : ']';
      if (at == in.size() || in[at] != close)
        return error(std::string("'") + close + "' expected", at);
      ++at;
      // The address on the stack is replaced by the byte found there, so the depth stays the same.
      // Parentheses emit nothing, as the order of the code already expresses them.
      if (c == '[') emit(Op::memory, 0, 0);
      return true;
    }
    // A "%" where a value is due starts a binary number; after a value binaryFrom takes it as the
    // remainder. "7 % %11" is therefore 7 % 3, or 1.
    if (c == '$' || c == '%' || std::isdigit(static_cast<unsigned char>(c))) return numberAt(start);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@') {
      while (at < in.size() &&
             (std::isalnum(static_cast<unsigned char>(in[at])) || in[at] == '_' || in[at] == '@'))
        ++at;
      const std::string_view name = in.substr(start, at - start);
      std::string lower(name);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      for (const Name& n : kNames) {
        if (n.name == lower) {
          emit(Op::reg, static_cast<std::int64_t>(n.reg), 1);
          return true;
        }
      }
      const Symbol* sym = info ? info->symbol(name) : nullptr;
      if (!sym) return error("unknown symbol '" + std::string(name) + "'", start);
      // The symbol's value is copied into the code as a plain number, so evaluation needs no debug
      // info.
      emit(Op::number, sym->value, 1);
      return true;
    }
    return error(std::string("unexpected '") + c + "'", start);
  }

  // Takes the whole run of letters and digits before converting, so "12ab" is one bad number
  // instead of 12 followed by a name. from_chars knows no prefixes, which is why they are skipped
  // first. A prefix with no digits and a value too large for 64 signed bits are faults as well.
  bool numberAt(std::size_t start) {
    int base = 10;
    if (in[at] == '$') {
      base = 16;
      ++at;
    } else if (in[at] == '%') {
      base = 2;
      ++at;
    } else if (in.substr(at, 2) == "0x" || in.substr(at, 2) == "0X") {
      base = 16;
      at += 2;
    }
    const std::size_t digits = at;
    while (at < in.size() && std::isalnum(static_cast<unsigned char>(in[at]))) ++at;
    std::int64_t value = 0;
    const auto [end, err] = std::from_chars(in.data() + digits, in.data() + at, value, base);
    if (digits == at || err != std::errc() || end != in.data() + at) {
      return error("a bad number '" + std::string(in.substr(start, at - start)) + "'", start);
    }
    emit(Op::number, value, 1);
    return true;
  }
};

Expression::Parsed Expression::parse(std::string_view text, const DebugInfo* info) {
  return ExpressionParser(text, info).run();
}

namespace {

// context.machine must not be null. Flags are reduced to 0 or 1, so that "z == 1" works whatever
// bit the flag occupies.
std::int64_t registerValue(Reg reg, const EvalContext& context) {
  const Machine& m = *context.machine;
  const auto flagBit = [&](std::uint8_t mask) -> std::int64_t { return (m.cpu.p & mask) ? 1 : 0; };
  switch (reg) {
    case Reg::a:
      return m.cpu.a;
    case Reg::x:
      return m.cpu.x;
    case Reg::y:
      return m.cpu.y;
    case Reg::sp:
      return m.cpu.sp;
    case Reg::p:
      return m.cpu.p;
    case Reg::pc:
      return m.cpu.pc;
    case Reg::n:
      return flagBit(m6502::flag::N);
    case Reg::v:
      return flagBit(m6502::flag::V);
    case Reg::b:
      return flagBit(m6502::flag::B);
    case Reg::d:
      return flagBit(m6502::flag::D);
    case Reg::i:
      return flagBit(m6502::flag::I);
    case Reg::z:
      return flagBit(m6502::flag::Z);
    case Reg::c:
      return flagBit(m6502::flag::C);
    case Reg::value:
      return context.value;
    case Reg::write:
      return context.write ? 1 : 0;
    case Reg::address:
      return context.address;
    case Reg::frame:
      return m.frameCount;
    case Reg::cycle:
      return m.cpu.cycleCount;
    case Reg::step:
      return context.step;
  }
  return 0;
}

// The address may be the result of any expression, so it is checked at full width: [0-1] reads 0.
// From kMirror up it is folded by kMirrorMask on to the byte that is stored.
std::uint8_t storedByte(const Machine& m, std::int64_t address) {
  if (address < 0 || address >= m6502::kMemorySize) return 0;
  const auto a = static_cast<std::size_t>(address >= kMirror ? (address & kMirrorMask) : address);
  return m.board.memory[a];
}

// Arithmetic wraps round, as it would in the registers, rather than overflowing.
std::int64_t wrap(std::uint64_t v) {
  // Callers do the sum in unsigned numbers, where overflow is defined, and convert back here. The
  // largest value plus 1 becomes the smallest.
  return static_cast<std::int64_t>(v);
}

}  // namespace

// Runs the postfix code from left to right. It has no checks on the stack, relying on parse() for
// operands in place and a bounded depth.
std::int64_t Expression::evaluate(const EvalContext& context) const {
  std::array<std::int64_t, kMaxDepth + 1> stack;  // only what was pushed is read
  std::size_t top = 0;                            // values on the stack
  for (const Code& c : code) {
    if (c.op == Op::number) {
      stack[top++] = c.operand;
      continue;
    }
    if (c.op == Op::reg) {
      stack[top++] = registerValue(static_cast<Reg>(c.operand), context);
      continue;
    }
    // Not yet popped: the unary operations rewrite the top value in place and go on to the next
    // code. The others fall out of the switch to the binary part.
    std::int64_t& x = stack[top - 1];
    switch (c.op) {
      case Op::memory:
        x = storedByte(*context.machine, x);
        continue;
      case Op::neg:
        x = wrap(0 - static_cast<std::uint64_t>(x));
        continue;
      case Op::lnot:
        x = x == 0 ? 1 : 0;
        continue;
      case Op::bnot:
        x = ~x;
        continue;
      default:
        break;
    }
    // The right operand was pushed last, so it comes off first; the result then overwrites the
    // left one. For "10-4" r is 4, l is 10, and 6 remains.
    const std::int64_t r = stack[--top];
    std::int64_t& l = stack[top - 1];
    switch (c.op) {
      case Op::mul:
        l = wrap(static_cast<std::uint64_t>(l) * static_cast<std::uint64_t>(r));
        break;
      case Op::div:
        // The smallest value divided by -1 has no 64-bit result and would be undefined, so it
        // gives 0 like a zero divisor.
        l = (r == 0 || (r == -1 && l == INT64_MIN)) ? 0 : l / r;
        break;
      case Op::mod:
        l = (r == 0 || r == -1) ? 0 : l % r;
        break;
      case Op::add:
        l = wrap(static_cast<std::uint64_t>(l) + static_cast<std::uint64_t>(r));
        break;
      case Op::sub:
        l = wrap(static_cast<std::uint64_t>(l) - static_cast<std::uint64_t>(r));
        break;
      case Op::shl:
        // Counts outside 0 to 62 give 0, which keeps the shift itself defined. shr has the same
        // range but keeps the sign within it: -8 >> 1 is -4, while -8 >> 63 is 0.
        l = (r < 0 || r > 62) ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(l) << r);
        break;
      case Op::shr:
        l = (r < 0 || r > 62) ? 0 : l >> r;
        break;
      case Op::lt:
        l = l < r;
        break;
      case Op::le:
        l = l <= r;
        break;
      case Op::gt:
        l = l > r;
        break;
      case Op::ge:
        l = l >= r;
        break;
      case Op::eq:
        l = l == r;
        break;
      case Op::ne:
        l = l != r;
        break;
      case Op::band:
        l &= r;
        break;
      case Op::bxor:
        l ^= r;
        break;
      case Op::bor:
        l |= r;
        break;
      case Op::land:
        // Both sides have already been computed, so there is no short circuit. It makes no
        // difference to the result, since no operation has side effects and division by zero
        // yields a value.
        l = (l != 0 && r != 0);
        break;
      case Op::lor:
        l = (l != 0 || r != 0);
        break;
      default:
        break;
    }
  }
  // Parsed code leaves exactly one value. An expression with no code, such as a
  // default-constructed one, evaluates to 0.
  return top == 1 ? stack[0] : 0;
}

}  // namespace vorlix
