// The debugger's readers under fuzzing: DebugInfo::parse and Expression::parse.
#include "DebugInfoHarness.h"

#include <memory>
#include <string_view>

#include "DebugInfo.h"
#include "Expression.h"

namespace vorlix::fuzz {

namespace {

std::optional<std::string> checkDebugInfo(std::string_view text) {
  const DebugInfo::Read read = DebugInfo::parse(text);
  // rfind with position 0 matches only at the very start, so this is a prefix test: a fault that
  // mentions "line " further in still fails.
  if (read.fault) {
    if (read.fault->rfind("line ", 0) != 0) return "a refusal without its line: " + *read.fault;
    return {};
  }
  const DebugInfo& info = read.info;
  // Only names are compared, so symbols sharing a name pass whichever of them the lookup returns.
  for (const Symbol& s : info.symbols()) {
    const Symbol* found = info.symbol(s.name);
    if (!found || found->name != s.name) return "symbol '" + s.name + "' not found by its name";
  }
  // Every address that has a line: a breakpoint on that line stops at code of that line.
  for (std::int32_t a = 0; a < 0x10000; a += 97) {
    // The stride of 97 samples 676 addresses, 0 to 65475, to keep each input quick.
    const std::optional<SourceLine> line = info.lineAt(a);
    (void)info.describe(a);
    if (!line) continue;
    const std::optional<LineAddresses> back = info.addressesOf(line->file, line->line);
    if (!back || back->addresses.empty()) {
      return "line " + std::to_string(line->line) + " made code but has no addresses";
    }
  }
  return {};
}

std::optional<std::string> checkExpression(std::string_view text) {
  // Built on the first call and kept for later ones, so inputs don't each pay for a new machine.
  static const auto machine = std::make_unique<Machine>();
  const Expression::Parsed parsed = Expression::parse(text, nullptr);
  if (parsed.fault) {
    if (parsed.fault->rfind("column ", 0) != 0)
      return "a refusal without its column: " + *parsed.fault;
    // Skips the seven characters of "column "; without digits after them strtol gives 0, which the
    // range check refuses.
    const long column = std::strtol(parsed.fault->c_str() + 7, nullptr, 10);
    // One past the end is allowed, for a fault found where the text stops: five characters permit
    // columns 1 to 6.
    if (column < 1 || column > static_cast<long>(text.size()) + 1) {
      return "a column outside the text: " + *parsed.fault;
    }
    return {};
  }
  const EvalContext context{machine.get(), 0x4000, 0x12, true, 7};
  if (parsed.expression.evaluate(context) != parsed.expression.evaluate(context)) {
    return "two evaluations differ";
  }
  return {};
}

}  // namespace

std::optional<std::string> runDebugInput(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  // Needs the empty check above, since size() - 1 would wrap around for no data.
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  return (data[0] & 1) == 0 ? checkDebugInfo(text) : checkExpression(text);
}

}  // namespace vorlix::fuzz
