// The debugger's forward run: a frame one step6502 at a time, breakpoints checked around each
// step, the call stack followed, goals reached; and its views of the machine.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <queue>

#include "DebuggerImpl.h"
#include "Movie.h"

namespace vorlix {

namespace {

using m6502::Ins;
using m6502::Mode;

// Immediate, implied, accumulator and relative modes are left out, and so are the indirect modes
// of jumps, so that touchOf gives ASL on the accumulator or LDA of a constant no data traffic.
constexpr bool touchesMemory(Mode m) {
  return m == Mode::zp || m == Mode::zpx || m == Mode::zpy || m == Mode::abs || m == Mode::absx ||
         m == Mode::absy || m == Mode::indx || m == Mode::indy || m == Mode::indzp;
}

// A plain linear search that can run at compile time, which the tables below need: they are
// constexpr and call it through touchOf.
constexpr bool isOneOf(Ins r, std::initializer_list<Ins> set) {
  for (Ins i : set)
    if (i == r) return true;
  return false;
}

// Sorts an opcode into bits of traffic. The step loops use them to choose what follows step6502:
// flow leads to followCalls, read, write and push lead to the data checks. Jumps and branches give
// 0, since they move neither the stack pointer nor data.
constexpr std::uint8_t touchOf(const m6502::OpcodeEntry& e) {
  using enum Ins;
  const Ins r = e.routine;
  if (isOneOf(r, {adc, and_, bit, cmp, cpx, cpy, eor, lda, ldx, ldy, ora, sbc}))
    return touchesMemory(e.mode) ? touch::read : 0;
  if (isOneOf(r, {sta, stx, sty, stz})) return touch::write;
  // These read a byte, change it and write it back, so a watch on either access must see them.
  // Their accumulator forms touch no memory and give 0.
  if (isOneOf(r, {asl, lsr, rol, ror, inc, dec, tsb, trb}))
    return touchesMemory(e.mode) ? touch::read | touch::write : 0;
  if (isOneOf(r, {pha, php, phx, phy})) return touch::push;
  if (isOneOf(r, {jsr, brk})) return touch::push | touch::flow;
  // Instructions that can raise the stack pointer, and so end frames of the call stack. TXS
  // belongs here because it can jump over several frames at once. Pulls carry no read bit:
  // checkAccesses does not report them as data reads.
  if (isOneOf(r, {rts, rti, pla, plp, plx, ply, txs})) return touch::flow;
  return 0;
}

// Each opcode's memory traffic, derived from the opcode map.
constexpr std::array<std::uint8_t, 256> kTouch = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t op = 0; op < 256; ++op) t[op] = touchOf(m6502::kOpcodeMap[op]);
  return t;
}();
// STA, LDA absolute and LDA immediate: the same routine must come out as a read or as nothing
// depending on its mode. The two lines below check a read-modify-write (INC absolute), then JSR
// and RTS.
static_assert(kTouch[0x8D] == touch::write && kTouch[0xAD] == touch::read && kTouch[0xA9] == 0);
static_assert(kTouch[0xEE] == (touch::read | touch::write));
static_assert(kTouch[0x20] == (touch::push | touch::flow) && kTouch[0x60] == touch::flow);

// INC and DEC on memory, which change even the ROM, in place.
constexpr std::array<bool, 256> kChangesInPlace = [] {
  std::array<bool, 256> t{};
  for (std::size_t op = 0; op < 256; ++op) {
    const m6502::OpcodeEntry& e = m6502::kOpcodeMap[op];
    // The accumulator forms of INC and DEC are excluded by their mode. Where an entry is true, the
    // step loops look at cpu.ea afterwards, because a changed ROM byte makes the runway table out
    // of date.
    t[op] = (e.routine == Ins::inc || e.routine == Ins::dec) && touchesMemory(e.mode);
  }
  return t;
}();

// Brings a program counter into the 16-bit range so that it can index memory and the watch table.
// The unsigned comparison catches negative values together with those that are too large: -1
// becomes 0xFFFF.
std::int32_t wrappedPc(std::int32_t pc) {
  return static_cast<std::uint32_t>(pc) >= static_cast<std::uint32_t>(m6502::kMemorySize)
             ? (pc & 0xFFFF)
             : pc;
}

// Low byte first, as the 6502 stores words: the bytes 0x34, 0x12 give 0x1234. Both at and at + 1
// are used as indices without wrapping.
std::uint16_t wordAt(const m6502::Memory& memory, std::int32_t at) {
  return static_cast<std::uint16_t>(memory[static_cast<std::size_t>(at)] |
                                    memory[static_cast<std::size_t>(at + 1)] << 8);
}

}  // namespace

// --- Construction --------------------------------------------------------------------------------

Debugger::Impl::Impl(Debugger& owner, int count)
    : d(owner),
      watched(static_cast<std::size_t>(m6502::kMemorySize), 0),
      checkpoints(static_cast<std::size_t>(std::max(count, 1))),
      records(static_cast<std::size_t>(std::max(count, 1) + 1) * kCheckpointEvery),
      scratch(kRawStateSize) {
  for (Checkpoint& c : checkpoints) c.state.resize(kRawStateSize);
  // Needs watched at its full size already, and reads the owner's breakpoints and the target's
  // memory through d, so those members of the owner must exist before impl is made.
  rebuildWatch();
}

Debugger::Debugger(Machine& machine, int checkpointCount)
    : target(machine), impl(std::make_unique<Impl>(*this, checkpointCount)) {}

// Defined here because destroying the std::unique_ptr that holds Impl needs the complete type,
// which DebuggerImpl.h provides.
Debugger::~Debugger() = default;

// --- Symbols -------------------------------------------------------------------------------------

std::optional<std::string> Debugger::loadDebugInfo(const std::filesystem::path& file) {
  DebugInfo::Read read = DebugInfo::readFile(file);
  // A refused file leaves the symbols loaded earlier in use, since info is replaced after this
  // test. Breakpoints that are already set keep the conditions and addresses they were given; they
  // are not resolved again with the new symbols.
  if (read.fault) return file.string() + ": " + *read.fault;
  info = std::make_unique<DebugInfo>(std::move(read.info));
  return {};
}

std::optional<std::string> Debugger::loadDebugInfoBeside(const std::filesystem::path& folder) {
  const std::optional<std::filesystem::path> file = DebugInfo::findBeside(folder);
  // Finding no file is not a fault: the empty result is the same as after a successful load. A
  // caller that must tell the two apart has to look at whether debug info is present.
  if (!file) return {};
  return loadDebugInfo(*file);
}

std::string Debugger::describe(std::int32_t address) const {
  std::array<char, 16> hex{};
  // At least four digits, so 0x200 gives "$0200". This text is the whole answer without debug
  // info, and stands in for the label where none lies at or below the address.
  std::snprintf(hex.data(), hex.size(), "$%04X", static_cast<unsigned>(address));
  if (!info) return hex.data();
  std::string text = info->describe(address);
  if (text.empty()) text = hex.data();
  if (const std::optional<SourceLine> line = info->lineAt(address)) {
    // The directories are dropped, which gives text such as "main_loop+3 (main.s:42)".
    text += " (" + std::filesystem::path(line->file).filename().string() + ":" +
            std::to_string(line->line) + ")";
  }
  return text;
}

// --- Breakpoints ---------------------------------------------------------------------------------

namespace {

// 'text', built by appending (GCC 12 warns wrongly of "..." + std::string).
std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

// Returns a view into the caller's text, not a copy, so it lives no longer than that text. Spaces
// and tabs are removed, other white space stays.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Turns the text of a place into addresses. The forms are tried in a fixed order: a colon makes it
// a source line, then ".." or a joining "-" makes it a range, and what remains is one address
// expression. Exactly one outcome is set up: either out.fault says why it failed, or out.where is
// filled.
WhereResolved Debugger::resolve(std::string_view text) const {
  WhereResolved out;
  text = trim(text);
  if (text.empty()) {
    out.fault = "no place given";
    return out;
  }
  // A source line: FILE:LINE.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const std::string_view file = trim(text.substr(0, colon));
    const std::string_view number = trim(text.substr(colon + 1));
    int line = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
    // std::from_chars stops at the first character that is not part of the number, so the end is
    // compared too: "12x" is refused. An empty number sets error, and "-3" parses but fails the
    // test for at least 1.
    if (file.empty() || error != std::errc() || end != number.data() + number.size() || line < 1) {
      out.fault = quoted(text) + ": a source line is FILE:LINE, the line from 1";
      return out;
    }
    if (!info) {
      out.fault = "no debug info: source lines are not known";
      return out;
    }
    const std::optional<LineAddresses> found = info->addressesOf(file, line);
    if (!found) {
      out.fault = "no code at " + std::string(text) + " (nor in the " +
                  std::to_string(DebugInfo::kLineSearch) + " lines after it)";
      return out;
    }
    // One source line can have made several pieces of code, so there may be several addresses. The
    // line stored next is the one found, which can lie after the line that was asked for.
    out.where.addresses = found->addresses;
    out.where.line = found->line;
    return out;
  }
  // A range FIRST-LAST or FIRST..LAST; else one address.
  auto address = [&](std::string_view part, std::int32_t& value) -> bool {
    const Expression::Parsed parsed = Expression::parse(part, info.get());
    if (parsed.fault) {
      out.fault = quoted(part) + ": " + *parsed.fault;
      return false;
    }
    // Evaluated once, here: whatever the expression reads from the machine is read as it stands
    // now, and the place does not follow later changes. The result stays 64 bits wide until the
    // range check has passed, so that a large value cannot wrap into a valid address.
    const std::int64_t v = parsed.expression.evaluate({&target, 0, 0, false, 0});
    if (v < 0 || v >= m6502::kMemorySize) {
      out.fault = quoted(part) + " is " + std::to_string(v) + ", outside the address space (0 to " +
                  std::to_string(m6502::kMemorySize - 1) + ")";
      return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
  };
  // ".." is looked for first, so the ends of such a range may contain minus signs themselves, as
  // in "irq-2..irq+4".
  std::size_t split = text.find("..");
  std::size_t skip = 2;
  if (split == std::string_view::npos) {
    // "-" between two operands, not a leading minus: the first '-' after a character that ends
    // an operand.
    for (std::size_t i = 1; i < text.size(); ++i) {
      // The character before the minus decides. "100-120" splits at index 3 into 100 and 120,
      // while "irq - 3" is left whole and evaluated as a subtraction, because a space stands
      // before the minus. A range written with "-" therefore must not have a space in front of it.
      if (text[i] == '-' && text[i - 1] != ' ' && text[i - 1] != '(' && text[i - 1] != '-') {
        split = i;
        skip = 1;
        break;
      }
    }
  }
  std::int32_t first = 0;
  if (split == std::string_view::npos) {
    if (!address(text, first)) return out;
    out.where.addresses = {first};
    out.where.last = first;
    return out;
  }
  std::int32_t last = 0;
  if (!address(trim(text.substr(0, split)), first) ||
      !address(trim(text.substr(split + skip)), last))
    return out;
  // Equal ends are accepted and give a range of one address.
  if (last < first) {
    out.fault = quoted(text) + ": the range ends before it starts";
    return out;
  }
  // For a range, addresses holds just the first address and last the inclusive end; addBreakpoints
  // reads them that way when range is set.
  out.where.addresses = {first};
  out.where.last = last;
  out.where.range = true;
  return out;
}

// Checks the whole setup before it changes anything: a refused breakpoint leaves points and the
// watch tables as they were and uses up no id.
BreakpointSet Debugger::addBreakpoint(const BreakpointSpec& setup) {
  BreakpointSet out;
  // rebuildWatch uses the addresses from first to last as indices into watched without a check of
  // its own, so the bounds must be settled here.
  if (setup.first < 0 || setup.last >= m6502::kMemorySize || setup.last < setup.first) {
    out.fault = "the range must lie within 0 to " + std::to_string(m6502::kMemorySize - 1);
    return out;
  }
  if ((setup.access & (access::execute | access::read | access::write)) == 0 ||
      (setup.access & ~(access::execute | access::read | access::write)) != 0) {
    out.fault = "a breakpoint watches execute, read or write";
    return out;
  }
  Breakpoint point;
  point.setup = setup;
  // A blank condition leaves point.condition as constructed, with an empty text, which
  // breakpointHolds takes as "no condition".
  if (!trim(setup.condition).empty()) {
    Expression::Parsed parsed = Expression::parse(setup.condition, info.get());
    if (parsed.fault) {
      out.fault = "condition '" + setup.condition + "': " + *parsed.fault;
      return out;
    }
    point.condition = std::move(parsed.expression);
  }
  // The expressions of a logpoint's message are checked now, so that a typo is said at once.
  for (std::size_t open = setup.logMessage.find('{'); open != std::string::npos;
       open = setup.logMessage.find('{', open + 1)) {
    const std::size_t close = setup.logMessage.find('}', open);
    if (close == std::string::npos) {
      out.fault = "log message: a '{' without its '}'";
      return out;
    }
    std::string_view inner = std::string_view(setup.logMessage).substr(open + 1, close - open - 1);
    // The prefix "$x:" asks for hexadecimal output and is not part of the expression. log()
    // removes it in the same way when it writes the value.
    if (inner.substr(0, 3) == "$x:") inner.remove_prefix(3);
    Expression::Parsed parsed = Expression::parse(inner, info.get());
    if (parsed.fault) {
      out.fault = "log message '{" + std::string(inner) + "}': " + *parsed.fault;
      return out;
    }
    // The order matters: log() keeps no names, but takes the expressions by counting the
    // placeholders from the start of the message.
    point.logValues.push_back(std::move(parsed.expression));
  }
  point.id = ++impl->lastId;
  out.id = point.id;
  points.push_back(std::move(point));
  // The step loops look at the tables made here and not at points, so a new breakpoint has no
  // effect until they are rebuilt. The same holds for removing, enabling and clearing.
  impl->rebuildWatch();
  return out;
}

// Reads a typed breakpoint: an optional access word, the place, then an optional condition. With
// "write 100-120 if x", accessBits becomes write, the condition is "x" and resolve gets "100-120".
// A place with several addresses yields several breakpoints that share the condition, and either
// all of them are set or none.
Debugger::BreakpointsSet Debugger::addBreakpoints(std::string_view text, std::uint8_t accessBits) {
  BreakpointsSet out;
  std::string_view where = trim(text);
  std::string condition;
  // The space at the end of each word is part of the match, so a label such as "readkey" is not
  // mistaken for the word "read". A word found here overrides the accessBits the caller passed.
  constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kWatches{
      {{"read ", access::read},
       {"write ", access::write},
       {"access ", static_cast<std::uint8_t>(access::read | access::write)}}};
  for (const auto& [word, bits] : kWatches) {
    if (where.substr(0, word.size()) == word) {
      accessBits = bits;
      where = trim(where.substr(word.size()));
      break;
    }
  }
  // "WHERE if CONDITION"
  for (std::size_t at = where.find("if"); at != std::string_view::npos;
       at = where.find("if", at + 1)) {
    // "if" counts only as a word of its own: the one inside "notify" has a letter before it, and
    // the search goes on. The first that qualifies ends the place.
    const bool before = at == 0 || where[at - 1] == ' ' || where[at - 1] == '\t';
    const bool after = at + 2 == where.size() || where[at + 2] == ' ' || where[at + 2] == '\t';
    if (before && after) {
      // Copied out before where is shortened, since both are parts of the same view.
      condition = std::string(trim(where.substr(at + 2)));
      where = trim(where.substr(0, at));
      if (condition.empty()) {
        out.fault = "'if' without a condition";
        return out;
      }
      break;
    }
  }
  const WhereResolved resolved = resolve(where);
  if (resolved.fault) {
    out.fault = resolved.fault;
    return out;
  }
  out.where = resolved.where;
  std::vector<BreakpointSpec> setups;
  if (resolved.where.range) {
    // A range becomes one breakpoint with one id and one hit count, however many addresses it
    // covers. The separate addresses of a source line below get an id and a count each.
    setups.push_back(
        {resolved.where.addresses[0], resolved.where.last, accessBits, condition, {}, 0});
  } else {
    for (std::int32_t a : resolved.where.addresses)
      setups.push_back({a, a, accessBits, condition, {}, 0});
  }
  for (const BreakpointSpec& setup : setups) {
    const BreakpointSet set = addBreakpoint(setup);
    if (set.fault) {
      // Takes back those set earlier in this call, so that a failure does not leave half of a
      // source line's breakpoints behind.
      for (int id : out.ids) removeBreakpoint(id);
      out.ids.clear();
      out.fault = set.fault;
      return out;
    }
    out.ids.push_back(set.id);
  }
  return out;
}

bool Debugger::removeBreakpoint(int id) {
  const auto it =
      std::find_if(points.begin(), points.end(), [&](const Breakpoint& b) { return b.id == id; });
  // An unknown id changes nothing, and the tables need no rebuilding.
  if (it == points.end()) return false;
  points.erase(it);
  impl->rebuildWatch();
  return true;
}

bool Debugger::enableBreakpoint(int id, bool enabled) {
  for (Breakpoint& b : points) {
    if (b.id == id) {
      // The breakpoint stays in points with its id and its hit count; rebuildWatch just passes
      // over it while it is disabled.
      b.enabled = enabled;
      impl->rebuildWatch();
      return true;
    }
  }
  return false;
}

void Debugger::clearBreakpoints() {
  points.clear();
  impl->rebuildWatch();
}

const Breakpoint* Debugger::breakpoint(int id) const {
  // The pointer leads into the points vector, so adding, removing or clearing breakpoints can make
  // it invalid. Keep the id rather than the pointer.
  for (const Breakpoint& b : points)
    if (b.id == id) return &b;
  return nullptr;
}

void Debugger::setLogSink(std::function<void(std::string_view line)> sink) {
  impl->sink = std::move(sink);
}

void Debugger::Impl::rebuildWatch() {
  // Builds everything that is derived from the enabled breakpoints, from nothing each time:
  // overlapping breakpoints share a byte of watched, so one of them could not simply clear its
  // bits when it goes.
  std::fill(watched.begin(), watched.end(), 0);
  anyExecute = anyData = false;
  for (const Breakpoint& b : d.points) {
    if (!b.enabled) continue;
    for (std::int32_t a = b.setup.first; a <= b.setup.last; ++a)
      watched[static_cast<std::size_t>(a)] |= b.setup.access;
    anyExecute = anyExecute || (b.setup.access & access::execute) != 0;
    anyData = anyData || (b.setup.access & (access::read | access::write)) != 0;
  }
  // Running counts: readsBefore[n] is the number of read-watched addresses below n. The extra
  // element lets a range that ends at the last address be counted by one subtraction. With reads
  // watched at 5 and 7, the range 5 to 7 gives readsBefore[8] - readsBefore[5] = 2 - 0, and 6 to 6
  // gives 1 - 1 = 0.
  readsBefore.assign(watched.size() + 1, 0);
  writesBefore.assign(watched.size() + 1, 0);
  for (std::size_t a = 0; a < watched.size(); ++a) {
    readsBefore[a + 1] = readsBefore[a] + ((watched[a] & access::read) ? 1 : 0);
    writesBefore[a + 1] = writesBefore[a] + ((watched[a] & access::write) ? 1 : 0);
  }
  // Must come last, since it classifies instructions by watched, anyData and the counts above.
  buildRunway();
}

namespace {

// Both ends are inclusive. last may lie past the end of memory: an indexed operand of 0xFFF0 gives
// 0x100EF, and mayTouchWatched clamps it before counting.
struct DataRange {
  std::int64_t first;
  std::int64_t last;
};

// The bytes an instruction may read or write, whatever the registers hold: its operand's
// address, or the span an index can add to it, or anything for the indirect modes.
DataRange dataRange(const m6502::OpcodeEntry& e, std::int32_t operand) {
  switch (e.mode) {
    case Mode::zp:
    case Mode::abs:
      return {operand, operand};
    case Mode::zpx:
    case Mode::zpy:
      return {0, operand + 0xFF};  // wrapped in zero page or not
    case Mode::absx:
    case Mode::absy:
      return {operand, operand + 0xFF};
    default:
      // An indirect mode takes its target from memory when it runs, so the operand says nothing
      // useful about it and the whole address space has to be assumed.
      return {0, m6502::kMemorySize - 1};
  }
}

}  // namespace

// Tells from the bytes of an instruction alone whether it could touch a watched address. The
// answer leans towards true: a needless true costs speed, as the instruction is then stepped
// singly, while a wrong false would let a batch run past a data breakpoint.
bool Debugger::Impl::mayTouchWatched(std::int32_t address) const {
  const auto& memory = d.target.board.memory;
  const std::uint8_t op = memory[static_cast<std::size_t>(address)];
  const m6502::OpcodeEntry& e = m6502::kOpcodeMap[op];
  const std::uint8_t traffic = kTouch[op];
  const auto count = [](const std::vector<std::int32_t>& before, std::int64_t first,
                        std::int64_t last) {
    first = std::clamp<std::int64_t>(first, 0, m6502::kMemorySize - 1);
    last = std::clamp<std::int64_t>(last, 0, m6502::kMemorySize - 1);
    return before[static_cast<std::size_t>(last + 1)] - before[static_cast<std::size_t>(first)];
  };
  if (traffic & touch::push) {
    // The stack pointer at that moment is not known, so a write watch anywhere in the stack page
    // counts.
    if (count(writesBefore, 0x100, 0x1FF) > 0) return true;
  }
  if ((traffic & (touch::read | touch::write)) == 0) return false;
  // The zero-page and indexed-indirect modes have one operand byte. Reading a word there would
  // take in the next opcode: operand 0x10 followed by an RTS (0x60) would become 0x6010.
  const std::int32_t operand = e.mode == Mode::zp || e.mode == Mode::zpx || e.mode == Mode::zpy ||
                                       e.mode == Mode::indx || e.mode == Mode::indy ||
                                       e.mode == Mode::indzp
                                   ? memory[static_cast<std::size_t>(address + 1)]
                                   : wordAt(memory, address + 1);
  const DataRange r = dataRange(e, operand);
  if ((traffic & touch::write) && count(writesBefore, r.first, r.last) > 0) return true;
  if (traffic & touch::read) {
    if (count(readsBefore, r.first, r.last) > 0) return true;
    // Reads from the mirror reach the bytes below it.
    if (r.last >= kMirror && count(readsBefore, 0, kMirrorMask) > 0) return true;
  }
  return false;
}

// Computes, for each ROM address, how many instructions can run in one batch from there before one
// that must be seen singly; 0 means that the instruction itself must be. It classifies the
// instructions, finds the routines that can be run through, then measures distances backwards from
// the stopping points. The result depends on the ROM bytes and the watch tables, so a change in
// either calls for a rebuild.
void Debugger::Impl::buildRunway() {
  constexpr std::int32_t kFirst = kProgramRom;
  constexpr std::int32_t kSize = kProgramRomEnd - kProgramRom;
  // Stays as the value of instructions from which no stopping point can be reached, such as a
  // closed loop. It is also the largest value that a 16-bit runway entry holds.
  constexpr int kUnbounded = 0xFFFF;
  const auto& memory = d.target.board.memory;
  const auto inRom = [](std::int32_t a) { return a >= kFirst && a < kProgramRomEnd; };

  // What each instruction is to a run: seen alone, the last of a run (it pulls from the stack,
  // so that the call stack's frames that end are known when the run ends), or one among others.
  enum class Kind : std::uint8_t { alone, last, among };
  std::vector<Kind> kind(kSize, Kind::among);
  // An entry is an index relative to kFirst, -1 for no successor, or -2 for one outside the ROM.
  // The searches below tell the three apart.
  std::vector<std::array<std::int32_t, 2>> next(kSize, {-1, -1});  // successors in the ROM
  for (std::int32_t i = 0; i < kSize; ++i) {
    const std::int32_t a = kFirst + i;
    const std::uint8_t op = memory[static_cast<std::size_t>(a)];
    const m6502::OpcodeEntry& e = m6502::kOpcodeMap[op];
    const int length = instructionLength(op);
    const std::int32_t operand = wordAt(memory, a + 1);
    const bool pulls = e.routine == Ins::rts || e.routine == Ins::rti || e.routine == Ins::pla ||
                       e.routine == Ins::plp || e.routine == Ins::plx || e.routine == Ins::ply ||
                       e.routine == Ins::txs;
    // Seen alone are an instruction whose bytes run past the end of the ROM, BRK, jumps whose
    // target is read from memory at run time, and whatever a breakpoint watches or may watch.
    bool alone = a + length > kProgramRomEnd || e.routine == Ins::brk || e.mode == Mode::ind ||
                 e.mode == Mode::indabsx ||
                 (watched[static_cast<std::size_t>(a)] & access::execute) != 0 ||
                 ((anyData || !writers.empty()) && mayTouchWatched(a));
    if (kChangesInPlace[op])
      alone = alone || (operand + 0xFF >= kProgramRom && operand < kProgramRomEnd);
    // alone wins over last: an RTS with an execute breakpoint on it must not be taken into a
    // batch, even as its final step.
    kind[static_cast<std::size_t>(i)] = alone ? Kind::alone : pulls ? Kind::last : Kind::among;
    if (alone || pulls) continue;
    std::array<std::int32_t, 2> to{a + length, -1};
    if (e.mode == Mode::rel) {
      // The offset is signed and counts from the next instruction: at 0x9000 with offset 0xFB (-5)
      // the target is 0x9000 + 2 - 5 = 0x8FFD. BRA has this one successor, the conditional
      // branches have both.
      const std::int32_t taken =
          a + 2 + static_cast<std::int8_t>(memory[static_cast<std::size_t>(a + 1)]);
      to = e.routine == Ins::bra ? std::array<std::int32_t, 2>{taken, -1}
                                 : std::array<std::int32_t, 2>{a + 2, taken};
    } else if (e.routine == Ins::jmp) {
      to = {operand, -1};
    } else if (e.routine == Ins::jsr) {
      to = {operand, -1};  // for the routines' own search below; the run's edge is set after
    }
    for (std::size_t k = 0; k < 2; ++k) {
      if (to[k] >= 0) next[static_cast<std::size_t>(i)][k] = inRom(to[k]) ? to[k] - kFirst : -2;
    }
  }

  // A routine that can run whole inside a run: from its entry, every instruction it can reach
  // before its RTS is one among others, in the ROM, and neither calls, pushes nor pulls, so
  // that its RTS returns to its caller. Then a JSR to it is one step to the JSR's next
  // instruction, as long as the routine's shortest way through. inLeaf marks their bytes, so
  // that a run that ends inside one knows the call it is in.
  inLeaf.assign(kSize, false);
  std::vector<int> through(kSize, -1);  // per entry: steps from it to its RTS, RTS included
  std::vector<int> distance(kSize, -1);
  std::vector<std::int32_t> queue;
  for (std::int32_t i = 0; i < kSize; ++i) {
    const std::int32_t a = kFirst + i;
    if (kind[static_cast<std::size_t>(i)] != Kind::among ||
        m6502::kOpcodeMap[memory[static_cast<std::size_t>(a)]].routine != Ins::jsr)
      continue;
    const std::int32_t entry = next[static_cast<std::size_t>(i)][0];
    // An entry that several calls share is searched once; a routine already refused holds -2 and
    // is skipped as well.
    if (entry < 0 || through[static_cast<std::size_t>(entry)] != -1) continue;
    // A search from the entry; -2 marks a routine found not to fit.
    queue.assign(1, entry);
    std::fill(distance.begin(), distance.end(), -1);
    // Distances count the instruction itself, so the entry starts at 1. For LDA, STA, RTS they are
    // 1, 2 and 3, and through becomes 3.
    distance[static_cast<std::size_t>(entry)] = 1;
    // -2 means that no RTS has been found yet, -3 that the routine does not fit. Both end up as -2
    // in through, so a routine that never reaches an RTS is refused too.
    int shortest = -2;
    for (std::size_t head = 0; head < queue.size() && shortest != -3; ++head) {
      const std::int32_t j = queue[head];
      const std::uint8_t op = memory[static_cast<std::size_t>(kFirst + j)];
      const Ins routine = m6502::kOpcodeMap[op].routine;
      const Kind k = kind[static_cast<std::size_t>(j)];
      if (routine == Ins::rts && k == Kind::last) {
        // The search goes breadth first, so the first RTS it meets is the nearest. It still
        // continues, because the other paths have to qualify as well.
        if (shortest < 0) shortest = distance[static_cast<std::size_t>(j)];
        continue;
      }
      // PLA and the other pulls are of Kind::last and are refused here, as is an RTS that must be
      // seen alone. Any of these could leave the stack different from what afterRun expects.
      if (k != Kind::among || routine == Ins::jsr || (kTouch[op] & touch::push) != 0) {
        shortest = -3;
        break;
      }
      for (std::int32_t n : next[static_cast<std::size_t>(j)]) {
        if (n == -2) shortest = -3;
        if (n < 0 || distance[static_cast<std::size_t>(n)] != -1) continue;
        distance[static_cast<std::size_t>(n)] = distance[static_cast<std::size_t>(j)] + 1;
        queue.push_back(n);
      }
    }
    through[static_cast<std::size_t>(entry)] = shortest >= 0 ? shortest : -2;
    if (shortest >= 0) {
      for (std::int32_t j : queue) inLeaf[static_cast<std::size_t>(j)] = true;
    }
  }

  // Steps before one that must be seen alone, on the shortest way there: a search back from
  // them, each edge as long as the steps it stands for.
  std::vector<std::vector<std::pair<std::int32_t, int>>> before(kSize);
  std::vector<int> length(kSize, kUnbounded);
  using Item = std::pair<int, std::int32_t>;  // steps, instruction
  // With std::greater the smallest step count comes out first. This is Dijkstra's algorithm over
  // the reversed edges, started from all stopping points at once.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  for (std::int32_t i = 0; i < kSize; ++i) {
    const Kind k = kind[static_cast<std::size_t>(i)];
    if (k != Kind::among) {
      // An instruction seen alone allows no batch at all; one that pulls may still run as the
      // batch's last step, hence 1.
      length[static_cast<std::size_t>(i)] = k == Kind::alone ? 0 : 1;
      open.push({length[static_cast<std::size_t>(i)], i});
      continue;
    }
    const std::uint8_t op = memory[static_cast<std::size_t>(kFirst + i)];
    if (m6502::kOpcodeMap[op].routine == Ins::jsr) {
      const std::int32_t entry = next[static_cast<std::size_t>(i)][0];
      // The call can be crossed in a batch if its routine was accepted and the instruction after
      // the three-byte JSR lies in the ROM too.
      if (entry < 0 || through[static_cast<std::size_t>(entry)] < 0 || !inRom(kFirst + i + 3)) {
        length[static_cast<std::size_t>(i)] = 0;  // a call that must be seen
        open.push({0, i});
        continue;
      }
      // The edge goes from the instruction after the call back to the JSR and counts the JSR plus
      // the routine: 1 + 3 = 4 for a routine of three steps. If the program takes a longer way
      // through, the batch merely ends earlier, perhaps inside the routine, which afterRun deals
      // with.
      before[static_cast<std::size_t>(i + 3)].push_back(
          {i, 1 + through[static_cast<std::size_t>(entry)]});
      continue;
    }
    for (std::int32_t n : next[static_cast<std::size_t>(i)]) {
      if (n == -2) {
        length[static_cast<std::size_t>(i)] = 1;  // the next step leaves the ROM
        open.push({1, i});
      } else if (n >= 0) {
        before[static_cast<std::size_t>(n)].push_back({i, 1});
      }
    }
  }
  while (!open.empty()) {
    const auto [steps, i] = open.top();
    open.pop();
    // An entry left over from before a shorter way was found; the shorter one has its own entry in
    // the queue.
    if (steps > length[static_cast<std::size_t>(i)]) continue;
    for (const auto& [p, w] : before[static_cast<std::size_t>(i)]) {
      // Capped below kUnbounded, so that a long but finite distance is not confused with having no
      // stopping point. The minimum over the successors is what counts, since the program may take
      // either side of a branch.
      const int via = std::min(steps + w, kUnbounded - 1);
      if (via < length[static_cast<std::size_t>(p)]) {
        length[static_cast<std::size_t>(p)] = via;
        open.push({via, p});
      }
    }
  }
  runway.assign(kSize, 0);
  for (std::int32_t i = 0; i < kSize; ++i)
    runway[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(length[static_cast<std::size_t>(i)]);
  runwayValid = true;
}

// After a run: the frames whose return it ended with are gone, and a run that ended inside a
// routine it called (a routine of inLeaf, which pushes nothing) has that call on top.
void Debugger::Impl::afterRun(bool startedInLeaf) {
  const Machine& machine = d.target;
  const auto& cpu = machine.cpu;
  while (depth > 0 && cpu.sp >= calls[static_cast<std::size_t>(depth - 1)].sp) --depth;
  // A batch that began inside such a routine had the call's frame already, so adding one here
  // would list the call twice.
  if (startedInLeaf || !inLeaf[static_cast<std::size_t>(cpu.pc - kProgramRom)]) return;
  const auto& memory = machine.board.memory;
  // JSR pushes the address of its own last byte. A call at 0x9000 leaves 0x9002 on the stack, and
  // taking off 2 gives the address of the JSR again.
  const std::int32_t back = wordAt(memory, 0x100 + ((cpu.sp + 1) & 0xFF));  // the JSR's last byte
  const std::int32_t call = back - 2;
  if (call < 0 || call + 2 >= m6502::kMemorySize) return;
  if (depth == kCallDepth) {
    // When the list is full the oldest frame is dropped, so the innermost calls are the ones kept.
    std::move(calls.begin() + 1, calls.end(), calls.begin());
    --depth;
  }
  // The routine has pushed nothing, so sp + 2 is the stack pointer as it was before the JSR.
  // followCalls stores the same value for a call it sees directly.
  calls[static_cast<std::size_t>(depth++)] = {call, wordAt(memory, call + 1),
                                              static_cast<std::uint8_t>(cpu.sp + 2), false};
}

// --- Running forward -----------------------------------------------------------------------------

void Debugger::setGoal(Goal goal) {
  // Records where the step starts: depth, stack pointer and source line are what goalReached
  // compares against later. It therefore has to be called before the machine moves.
  want = goal;
  Impl& m = *impl;
  m.goalStart = position();
  m.goalDepth = m.depth;
  m.goalSp = target.cpu.sp;
  m.goalLine.reset();
  if (info) m.goalLine = info->lineAt(wrappedPc(target.cpu.pc));
}

Stop Debugger::runFrame(PictureSurface& surface) {
  if (!target.ready()) return {};
  Impl& m = *impl;
  // A breakpoint on a frame's first instruction stops with stepInFrame still 0. frameBegun keeps
  // the next call from beginning, and recording, the same frame a second time.
  if (stepInFrame == 0 && !m.frameBegun) m.beginFrame(surface);
  // The fast loop handles neither goals nor the trace. If it returns without a stop, the frame's
  // steps are all done and the loop below has nothing left to do.
  if (want == Goal::run && !m.trace.isOpen()) {
    const Stop stop = m.runLive();
    if (stop.stopped()) {
      // A data stop can come on the frame's last step. The frame is then finished first, so the
      // position remembered is step 0 of the next one.
      if (stepInFrame == Machine::kStepsPerFrame) m.endFrame(surface);
      m.resumeAt = position();
      return stop;
    }
  }
  while (stepInFrame < Machine::kStepsPerFrame) {
    const Stop stop = m.stepOnce(Impl::Checks::live, nullptr, position());
    if (stop.stopped()) {
      if (stepInFrame == Machine::kStepsPerFrame) m.endFrame(surface);
      // A stop of any kind ends the step under way, so a breakpoint hit during a step over does
      // not leave the old goal in force. resumeAt then lets the next run leave this place without
      // stopping on the same breakpoint again.
      want = Goal::run;
      m.resumeAt = position();
      return stop;
    }
  }
  m.endFrame(surface);
  // This goal is met by the frame's end, which is why goalReached answers false for it.
  if (want == Goal::nextFrame) {
    want = Goal::run;
    m.resumeAt = position();
    return {StopReason::frame};
  }
  return {};
}

Stop Debugger::run(PictureSurface& surface, std::int64_t maxFrames) {
  for (std::int64_t i = 0; i < maxFrames; ++i) {
    const Stop stop = runFrame(surface);
    if (stop.stopped()) return stop;
  }
  return {};
}

Stop Debugger::step(Goal goal, PictureSurface& surface, std::int64_t maxFrames) {
  setGoal(goal);
  // A step from the middle of a frame finishes that frame first: one more frame end than asked.
  const Stop stop = run(surface, maxFrames + (stepInFrame > 0 ? 1 : 0));
  // Cleared also when maxFrames ran out before the goal was met; otherwise a later runFrame would
  // carry on with the step.
  want = Goal::run;
  return stop;
}

void Debugger::reset(PictureSurface& surface) {
  Impl& m = *impl;
  if (stepInFrame == 0 && !m.frameBegun) {
    // Between frames: at once. Frames from this one on are no longer those the history holds.
    m.truncateFrom(target.frameCount);
    target.reset(surface);
    m.depth = 0;
    m.resetDone = true;
  } else {
    // Within a frame the reset is only noted and the frame runs to its end, so the history is cut
    // from the next frame on, not from this one.
    m.truncateFrom(target.frameCount + 1);
    m.resetDue = true;
  }
}

void Debugger::Impl::beginFrame(PictureSurface& surface) {
  frameBegun = true;
  recordFrameStart(surface);
}

void Debugger::Impl::endFrame(PictureSurface& surface) {
  Machine& machine = d.target;
  machine.board.memory[kPortIn0] = kFrameEnd;  // as Machine::runFrame ends a frame
  // Tested before the count goes up, so frame 0 is drawn; with a frameSkip of 3, frames 0, 3 and 6
  // are.
  if (machine.frameCount % machine.frameSkip == 0) machine.board.renderScreen(surface);
  ++machine.frameCount;
  d.stepInFrame = 0;
  frameBegun = false;
}

// The common step costs a few host instructions besides step6502: the execute check is one
// byte of `watched`, and only an opcode that moves the call stack, one that touches memory while
// data breakpoints or the writers' record are on, or the counter at 0 (the interrupt, or a
// clear) take the longer way, afterStep.
Stop Debugger::Impl::stepOnce(Checks checks, ScanHit* scan, Position before) {
  Machine& machine = d.target;
  auto& cpu = machine.cpu;
  const std::int32_t pcBefore = wrappedPc(cpu.pc);
  if (anyExecute && (watched[static_cast<std::size_t>(pcBefore)] & access::execute) &&
      checks != Checks::none && !(resumeAt && *resumeAt == before)) {
    // A live run stops here, before the instruction has run. A scan notes the hit and goes on, so
    // a later hit overwrites an earlier one and *scan ends with the last. scan must point to
    // something whenever checks is neither live nor none.
    const Stop stop = checkExecute(checks);
    if (stop.stopped()) {
      if (checks == Checks::live) return stop;
      *scan = {true, before, stop};
    }
  }
  // The exemption lasts one step, so a loop that comes back to this address stops again. While it
  // is set, runLive also starts no batch.
  if (resumeAt) resumeAt.reset();
  if (checks == Checks::live && trace.isOpen()) trace.instruction(machine, d.info.get());

  // The opcode, the stack pointer and the cycle count are taken before the step, since the step
  // changes the last two and could overwrite the opcode's own byte.
  const std::uint8_t op = machine.board.memory[static_cast<std::size_t>(pcBefore)];
  const std::uint8_t spBefore = cpu.sp;
  const std::int32_t cyclesBefore = cpu.cycleCount;
  cpu.step6502();
  ++d.stepInFrame;
  if (kChangesInPlace[op] && cpu.ea >= kProgramRom && cpu.ea < kProgramRomEnd) {
    runwayValid = false;  // the program changed its own ROM in place
  }
  const std::uint8_t traffic = kTouch[op];
  lastInterrupted = false;
  if ((traffic & touch::flow) != 0 || cpu.cycleCount == 0) {
    followCalls(pcBefore, op, spBefore, cyclesBefore);
  }
  if (checks != Checks::none && (traffic & touch::any) != 0 && (anyData || !writers.empty())) {
    // Most accesses touch no watched byte: that is seen here, and only a watched one, a push or
    // the writers' record go on to checkAccesses.
    const auto ea = static_cast<std::uint32_t>(cpu.ea);
    // Pushes and the interrupt write to the stack rather than to ea, so the quick test of ea
    // cannot rule them out.
    bool further = !writers.empty() || (traffic & touch::push) != 0 || lastInterrupted;
    if (!further && ea < static_cast<std::uint32_t>(m6502::kMemorySize)) {
      const std::uint32_t from =
          ea >= static_cast<std::uint32_t>(kMirror) ? (ea & kMirrorMask) : ea;
      further = ((traffic & touch::read) && (watched[from] & access::read)) ||
                ((traffic & touch::write) && (watched[ea] & access::write));
    }
    if (further) {
      const Stop stop = checkAccesses(checks, scan, before, pcBefore, op, spBefore);
      if (stop.stopped()) return stop;
    }
  }
  // Comes after the breakpoint checks: where both apply to the same instruction, the breakpoint is
  // reported.
  if (checks == Checks::live && d.want != Goal::run && goalReached(lastInterrupted, op)) {
    if (d.want == Goal::nextInterrupt) return {StopReason::interrupt};
    return {StopReason::step};
  }
  return {};
}

// The rest of the frame with nothing but breakpoints to check: the loop of stepOnce with what it
// reads each step held in locals, so that the opaque call to step6502 does not make the
// compiler fetch them again. An instruction on a watched address, or a pc outside the array,
// goes through stepOnce itself.
Stop Debugger::Impl::runLive() {
  Machine& machine = d.target;
  auto& cpu = machine.cpu;
  const std::uint8_t* const memory = machine.board.memory.data();
  const std::uint8_t* const watch = watched.data();
  const bool execute = anyExecute;
  const bool data = anyData || !writers.empty();
  const bool dataOnly = anyData && writers.empty();
  const std::int64_t frame = machine.frameCount;
  const bool batches = writers.empty();
  if (batches && !runwayValid) buildRunway();
  // A local copy of the step count. It has to be written back before stepOnce or checkAccesses,
  // which read d.stepInFrame, and fetched again after stepOnce, which advances it.
  int step = d.stepInFrame;
  while (step < Machine::kStepsPerFrame) {
    const std::int32_t pc = cpu.pc;
    constexpr int kShortest = 8;  // a shorter run costs run6502 more than it saves
    if (batches && pc >= kProgramRom && pc < kProgramRomEnd && !resumeAt &&
        runway[static_cast<std::size_t>(pc - kProgramRom)] >= kShortest) {
      // The number of steps that cannot bring the counter to the interrupt threshold, even if each
      // takes the longest time. For example, with a threshold of 1000, at most 8 cycles a step and
      // a count of 899, room is 100 / 8 = 12, which ends at 995 at the latest. The interrupt thus
      // always falls on a single step, where followCalls sees it.
      const int room = (m6502::kInterruptThreshold - 1 - cpu.cycleCount) / m6502::kMaxStepCycles;
      const int n = std::min({static_cast<int>(runway[static_cast<std::size_t>(pc - kProgramRom)]),
                              room, Machine::kStepsPerFrame - step});
      // Tested again because room or the end of the frame may have cut the run below the length
      // that pays.
      if (n >= kShortest) {
        const bool startedInLeaf = inLeaf[static_cast<std::size_t>(pc - kProgramRom)];
        cpu.run6502(n);
        step += n;
        afterRun(startedInLeaf);
        continue;
      }
    }
    if (static_cast<std::uint32_t>(pc) >= static_cast<std::uint32_t>(m6502::kMemorySize) ||
        (execute && (watch[pc] & access::execute) != 0) || resumeAt) {
      d.stepInFrame = step;
      const Stop stop = stepOnce(Checks::live, nullptr, {frame, step});
      step = d.stepInFrame;
      if (stop.stopped()) return stop;
      continue;
    }
    const std::uint8_t op = memory[pc];
    const std::uint8_t sp = cpu.sp;
    const std::int32_t cycles = cpu.cycleCount;
    cpu.step6502();
    ++step;
    if (kChangesInPlace[op] && cpu.ea >= kProgramRom && cpu.ea < kProgramRomEnd) {
      // Rebuilt at once, unlike in stepOnce, because the next turn of this loop may already read
      // the table.
      buildRunway();  // the program changed its own ROM in place
    }
    const std::uint8_t traffic = kTouch[op];
    lastInterrupted = false;
    if ((traffic & touch::flow) != 0 || cpu.cycleCount == 0) followCalls(pc, op, sp, cycles);
    if (!data || (traffic & touch::any) == 0) continue;
    const auto ea = static_cast<std::uint32_t>(cpu.ea);
    bool further = !dataOnly || (traffic & touch::push) != 0 || lastInterrupted;
    if (!further && ea < static_cast<std::uint32_t>(m6502::kMemorySize)) {
      const std::uint32_t from =
          ea >= static_cast<std::uint32_t>(kMirror) ? (ea & kMirrorMask) : ea;
      further = ((traffic & touch::read) && (watch[from] & access::read)) ||
                ((traffic & touch::write) && (watch[ea] & access::write));
    }
    if (further) {
      d.stepInFrame = step;
      // step has been counted up already, so step - 1 is the position before the instruction, as
      // stepOnce passes it.
      const Stop stop = checkAccesses(Checks::live, nullptr, {frame, step - 1}, pc, op, sp);
      if (stop.stopped()) return stop;
    }
  }
  d.stepInFrame = step;
  return {};
}

void Debugger::Impl::followCalls(std::int32_t pcBefore, std::uint8_t op, std::uint8_t spBefore,
                                 std::int32_t cyclesBefore) {
  Machine& machine = d.target;
  auto& cpu = machine.cpu;
  // The periodic interrupt, taken after the instruction: the counter was near the threshold and
  // is now 0, and pc is at the handler.
  const std::int32_t handler = wordAt(machine.board.memory, m6502::kInterruptVector);
  // A count of 0 alone could also come from the program clearing the counter. So pc must be at the
  // handler, the count must have been within one step of the threshold, and BRK is excluded
  // because it goes through the same vector. The interrupt pushes three bytes, hence the sp + 3
  // below for the stack pointer as the instruction left it.
  const bool interrupted = cpu.cycleCount == 0 && cpu.pc == handler && op != 0x00 &&
                           cyclesBefore + m6502::kMaxStepCycles >= m6502::kInterruptThreshold;
  lastInterrupted = interrupted;

  // The call stack: frames whose stack bytes were pulled end; JSR, BRK and the interrupt begin
  // one.
  const std::uint8_t spAfterInstruction =
      interrupted ? static_cast<std::uint8_t>(cpu.sp + 3) : cpu.sp;
  while (depth > 0 && spAfterInstruction >= calls[static_cast<std::size_t>(depth - 1)].sp) --depth;
  auto push = [&](CallFrame frame) {
    if (depth == kCallDepth) {
      std::move(calls.begin() + 1, calls.end(), calls.begin());
      --depth;
    }
    calls[static_cast<std::size_t>(depth++)] = frame;
  };
  const m6502::OpcodeEntry& entry = m6502::kOpcodeMap[op];
  if (entry.routine == Ins::jsr) {
    // The frame keeps the stack pointer from before the call. With 0xFF before it, JSR leaves
    // 0xFD; a pull in the routine gives 0xFE and the frame stays, while RTS gives 0xFF and the
    // loop above ends it.
    push({pcBefore, wordAt(machine.board.memory, pcBefore + 1), spBefore, false});
  } else if (entry.routine == Ins::brk) {
    push({pcBefore, wordAt(machine.board.memory, m6502::kInterruptVector), spBefore, true});
  }
  if (interrupted) {
    const auto stackByte = [&](int i) {
      return machine.board.memory[static_cast<std::size_t>(0x100 + ((cpu.sp + i) & 0xFF))];
    };
    // The interrupt pushes the return address and then the status, so the status is at sp + 1 and
    // the address at sp + 2 and sp + 3, low byte first. The frame's origin is thus the place where
    // the program was interrupted.
    push({stackByte(2) | stackByte(3) << 8, handler, spAfterInstruction, true});
  }
}

Stop Debugger::Impl::checkAccesses(Checks checks, ScanHit* scan, Position before,
                                   std::int32_t pcBefore, std::uint8_t op, std::uint8_t spBefore) {
  // Data breakpoints and the writers' record, from the opcode's traffic and the ea it formed.
  Machine& machine = d.target;
  auto& cpu = machine.cpu;
  const m6502::OpcodeEntry& entry = m6502::kOpcodeMap[op];
  const std::uint8_t traffic = kTouch[op];
  const bool interrupted = lastInterrupted;
  Stop stop;
  auto access = [&](std::int32_t address, std::uint8_t value, bool write) {
    // Recorded before the test for a stop, so the writers stay complete for all bytes of a push
    // even when the first one already hit a breakpoint.
    if (write && !writers.empty()) writers[static_cast<std::size_t>(address)] = {pcBefore, before};
    if (!anyData || stop.stopped()) return;
    if (watched[static_cast<std::size_t>(address)] & (write ? access::write : access::read)) {
      stop = checkData(address, value, write, checks);
    }
  };
  const std::int32_t ea = cpu.ea;
  const auto stored = [&](std::int32_t a) {
    return machine.board.memory[static_cast<std::size_t>(a)];
  };
  if ((traffic & touch::read) && ea >= 0 && ea < m6502::kMemorySize) {
    const std::int32_t from = ea >= kMirror ? (ea & kMirrorMask) : ea;
    std::uint8_t value = stored(from);
    // The step is over, so for loads the value is taken from the register that received it,
    // without relying on what the byte holds now. The plain stores below likewise report the value
    // they sent.
    if (entry.routine == Ins::lda) value = cpu.a;
    if (entry.routine == Ins::ldx) value = cpu.x;
    if (entry.routine == Ins::ldy) value = cpu.y;
    access(from, value, false);
  }
  if ((traffic & touch::write) && ea >= 0 && ea < m6502::kMemorySize) {
    std::uint8_t value = stored(ea);
    if (entry.routine == Ins::sta) value = cpu.a;
    if (entry.routine == Ins::stx) value = cpu.x;
    if (entry.routine == Ins::sty) value = cpu.y;
    if (entry.routine == Ins::stz) value = 0;
    access(ea, value, true);
  }
  if ((traffic & touch::push) || interrupted) {
    // The mask handles a stack pointer that wrapped: from 0x01 down to 0xFF is 2 bytes. The loop
    // goes from the highest address down, which is the order in which they were pushed.
    const int pushed = (spBefore - cpu.sp) & 0xFF;
    for (int i = pushed; i >= 1; --i) {
      const std::int32_t a = 0x100 + ((cpu.sp + i) & 0xFF);
      access(a, stored(a), true);
    }
  }
  if (stop.stopped()) {
    // A data stop comes after its instruction, an execute stop before it; that is why a scan
    // records step + 1 here and the plain position in stepOnce.
    if (checks == Checks::live) return stop;
    *scan = {true, Position{before.frame, before.step + 1}, stop};
  }
  return {};
}

bool Debugger::Impl::goalReached(bool interrupted, std::uint8_t op) {
  const auto& cpu = d.target.cpu;
  const m6502::Ins routine = m6502::kOpcodeMap[op].routine;
  switch (d.want) {
    case Goal::run:
    case Goal::nextFrame:
      return false;
    case Goal::stepInto:
      return true;
    case Goal::stepOver:
      // After a JSR the depth is one greater until the routine's frame ends, so the stop comes
      // back in the caller. An instruction that calls nothing meets the test at once.
      return depth <= goalDepth;
    case Goal::stepOut:
      // With a known frame the goal is for it to end. At depth 0 no caller is known, so a return
      // that lifts the stack pointer above where the step began counts instead; this passes over
      // the returns of routines called in between.
      if (goalDepth > 0) return depth < goalDepth;
      return (routine == Ins::rts || routine == Ins::rti) && cpu.sp > goalSp;
    case Goal::nextInterrupt:
      return interrupted;
    case Goal::lineInto:
    case Goal::lineOver: {
      if (d.want == Goal::lineOver && depth > goalDepth) return false;
      // Without debug info a line step acts as an instruction step. With it, code that belongs to
      // no known line is passed over, and a start without a known line stops at the first line
      // that has one.
      if (!d.info) return true;
      const std::optional<SourceLine> line = d.info->lineAt(wrappedPc(cpu.pc));
      if (!line) return false;
      return !goalLine || line->line != goalLine->line || line->file != goalLine->file;
    }
  }
  return false;
}

bool Debugger::Impl::breakpointHolds(Breakpoint& point, const EvalContext& context, Checks checks) {
  // A condition that fails is not a hit: the count below stays as it is and nothing is logged.
  if (!point.condition.text().empty() && point.condition.evaluate(context) == 0) return false;
  // Scans neither count hits nor log, so looking through past frames leaves the breakpoints
  // unchanged. They also take no account of hitTarget.
  if (checks != Checks::live) return point.setup.logMessage.empty();
  ++point.hits;
  if (!point.setup.logMessage.empty()) {
    log(point, context);
    return false;
  }
  // The count has gone up already, so a target of 0 or 1 stops at the first hit, and 3 lets two
  // pass. Once reached, later hits stop as well.
  return point.hits >= point.setup.hitTarget;
}

Stop Debugger::Impl::checkExecute(Checks checks) {
  const Machine& machine = d.target;
  const std::int32_t pc = wrappedPc(machine.cpu.pc);
  const EvalContext context{&machine, pc, 0, false, d.stepInFrame};
  Stop stop;
  for (Breakpoint& point : d.points) {
    // watched says that some enabled breakpoint covers the address, not which one, so they are all
    // compared here.
    if (!point.enabled || (point.setup.access & access::execute) == 0 || pc < point.setup.first ||
        pc > point.setup.last)
      continue;
    // breakpointHolds comes first in the test on purpose: the loop goes on after a stop, so that
    // the other breakpoints here still count their hits and write their messages. The first one to
    // hold is the one reported.
    if (breakpointHolds(point, context, checks) && !stop.stopped()) {
      stop = {StopReason::breakpoint, point.id, pc, 0, false};
    }
  }
  return stop;
}

Stop Debugger::Impl::checkData(std::int32_t address, std::uint8_t value, bool write,
                               Checks checks) {
  const std::uint8_t bit = write ? access::write : access::read;
  const EvalContext context{&d.target, address, value, write, d.stepInFrame};
  Stop stop;
  for (Breakpoint& point : d.points) {
    if (!point.enabled || (point.setup.access & bit) == 0 || address < point.setup.first ||
        address > point.setup.last)
      continue;
    // As in checkExecute, the remaining breakpoints are still counted and logged after the first
    // that holds.
    if (breakpointHolds(point, context, checks) && !stop.stopped()) {
      stop = {StopReason::data, point.id, address, value, write};
    }
  }
  return stop;
}

void Debugger::Impl::log(const Breakpoint& point, const EvalContext& context) {
  // The message with each {expr} replaced, in the fixed line buffer.
  const std::string& message = point.setup.logMessage;
  std::size_t used = 0;
  std::size_t part = 0;  // which of logValues
  auto put = [&](const char* text, std::size_t n) {
    // Text that does not fit is cut off, and one byte of the buffer is left unused. Once it is
    // full, further pieces add nothing.
    n = std::min(n, logLine.size() - 1 - used);
    std::copy_n(text, n, logLine.data() + used);
    used += n;
  };
  for (std::size_t i = 0; i < message.size();) {
    const std::size_t open = message.find('{', i);
    put(message.data() + i, std::min(open, message.size()) - i);
    if (open == std::string::npos) break;
    const std::size_t close = message.find('}', open);
    std::string_view inner = std::string_view(message).substr(open + 1, close - open - 1);
    const bool hex = inner.substr(0, 3) == "$x:";
    if (hex) inner.remove_prefix(3);
    std::array<char, 24> number{};
    const std::int64_t v =
        part < point.logValues.size() ? point.logValues[part].evaluate(context) : 0;
    ++part;
    // Hexadecimal shows the 64-bit pattern, so -1 comes out as "$" and sixteen F digits; number
    // has room for that and for the longest decimal value.
    const int n =
        hex ? std::snprintf(number.data(), number.size(), "$%llX",
                            static_cast<unsigned long long>(v))
            : std::snprintf(number.data(), number.size(), "%lld", static_cast<long long>(v));
    put(number.data(), static_cast<std::size_t>(std::max(n, 0)));
    i = close + 1;
  }
  // A view into the buffer that the next message overwrites, so a sink that keeps the line has to
  // copy it.
  const std::string_view line(logLine.data(), used);
  if (sink) sink(line);
  if (trace.isOpen()) trace.note(line);
}

// --- The machine as the debugger shows it --------------------------------------------------------

std::optional<std::uint8_t> Debugger::peek(std::int32_t address) const {
  if (address < 0 || address >= m6502::kMemorySize) return {};
  // Reads the byte that the program would get, since an address in the mirror stands for the one
  // below it.
  const std::int32_t at = address >= kMirror ? (address & kMirrorMask) : address;
  return target.board.memory[static_cast<std::size_t>(at)];
}

bool Debugger::poke(std::int32_t address, std::uint8_t byte) {
  if (address < 0 || address >= m6502::kMemorySize) return false;
  target.board.memory[static_cast<std::size_t>(address)] = byte;
  // The byte may be part of the ROM's code, from which the runway was computed. The recorded
  // history goes as well, because it was made without this change.
  impl->buildRunway();
  forgetHistory();
  return true;
}

bool Debugger::setRegister(std::string_view name, std::int64_t value) {
  auto& cpu = target.cpu;
  std::string lower(name);
  // std::tolower is undefined for negative values other than EOF, hence the parameter of type
  // unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto byte = [&](std::uint8_t& r) {
    // A value outside 0 to 255 is refused rather than cut to a byte, and the register keeps its
    // old content.
    if (value < 0 || value > 255) return false;
    r = static_cast<std::uint8_t>(value);
    return true;
  };
  bool done = false;
  if (lower == "a")
    done = byte(cpu.a);
  else if (lower == "x")
    done = byte(cpu.x);
  else if (lower == "y")
    done = byte(cpu.y);
  else if (lower == "sp")
    done = byte(cpu.sp);
  else if (lower == "p")
    done = byte(cpu.p);
  else if (lower == "pc") {
    done = value >= 0 && value < m6502::kMemorySize;
    if (done) cpu.pc = static_cast<std::int32_t>(value);
  } else {
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 7> flags{
        {{"n", m6502::flag::N},
         {"v", m6502::flag::V},
         {"b", m6502::flag::B},
         {"d", m6502::flag::D},
         {"i", m6502::flag::I},
         {"z", m6502::flag::Z},
         {"c", m6502::flag::C}}};
    for (const auto& [flagName, mask] : flags) {
      // A flag takes just 0 or 1; with another value the loop finds no match and the method
      // returns false. The rest of p is left as it is.
      if (lower == flagName && (value == 0 || value == 1)) {
        cpu.p = static_cast<std::uint8_t>(value ? (cpu.p | mask) : (cpu.p & ~mask));
        done = true;
      }
    }
  }
  // A refused name or value changed nothing, so the history may stay.
  if (done) forgetHistory();
  return done;
}

Debugger::Evaluated Debugger::evaluate(std::string_view expression) const {
  const Expression::Parsed parsed = Expression::parse(expression, info.get());
  if (parsed.fault) return {{}, parsed.fault};
  return {parsed.expression.evaluate({&target, wrappedPc(target.cpu.pc), 0, false, stepInFrame}),
          {}};
}

Disassembled Debugger::disassemble(std::int32_t address) const {
  return vorlix::disassemble(target.board.memory, address, info.get());
}

std::span<const CallFrame> Debugger::callStack() const {
  // The outermost call comes first and the innermost last. The span leads into impl's own array,
  // so running the machine changes what it shows.
  return {impl->calls.data(), static_cast<std::size_t>(impl->depth)};
}

// --- Trace and writers ---------------------------------------------------------------------------

std::optional<std::string> Debugger::startTrace(const std::filesystem::path& file) {
  // While a trace is open, runFrame takes the single-step path, since that is where instructions
  // are written to it.
  return impl->trace.open(file);
}

void Debugger::stopTrace() {
  impl->trace.close();
}

bool Debugger::tracing() const {
  return impl->trace.isOpen();
}

void Debugger::trackWrites(bool on) {
  // Turning it on twice keeps the records made so far. While the table is not empty runLive makes
  // no batches, so tracking slows the run. The pc of -1 marks a byte with no write seen yet, for
  // which lastWriter returns nothing.
  if (on && impl->writers.empty()) {
    impl->writers.assign(static_cast<std::size_t>(m6502::kMemorySize), WriteRecord{-1, {}});
  } else if (!on) {
    impl->writers.clear();
    impl->writers.shrink_to_fit();
  }
}

std::optional<WriteRecord> Debugger::lastWriter(std::int32_t address) const {
  if (address < 0 || address >= m6502::kMemorySize || impl->writers.empty()) return {};
  const WriteRecord& r = impl->writers[static_cast<std::size_t>(address)];
  if (r.pc < 0) return {};
  return r;
}

}  // namespace vorlix
