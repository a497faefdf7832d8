// The debugger of ROM authors (Debugger.cpp, History.cpp, Trace.cpp): breakpoints on execute,
// read and write over address ranges with conditions, hit counts and logpoints; stepping into,
// over and out, by instruction or by source line, to the next frame or interrupt; stepping back
// and running back to the previous hit; a trace file; the last writer of each byte; a call stack;
// the assembler's symbols and source lines. No window type is known here.
//
// How it runs the machine: while a debugger is attached, its client calls Debugger::runFrame in
// place of Machine::runFrame. The debugger then runs the frame itself, one step6502 at a time,
// with the frame's end as Machine::runFrame has it (4000 steps, kFrameEnd stored at 0x2000, a
// render on the frame skip, the frame counted), checking execute breakpoints on pc before each
// step and data breakpoints after it, from the opcode map's routine and mode and the ea the step
// leaves. The core has no hook: with no debugger attached a frame costs what it always did.
//
// Positions: a stop leaves the machine between two instructions of a frame, at step k of
// frame f (k instructions of the frame run, 0 to 4000; 4000 is after the last one, before the
// frame's end). The next runFrame carries on from there. Going back restores a frame start the
// debugger kept and runs forward, deterministically, to the position wanted; the controls held
// in each frame, the frame skip and the Reset commands are kept with the history, so running
// forward again through frames already run replays them exactly.
//
// Nothing is allocated while a frame runs (a logpoint's text and the trace's lines are formed in
// fixed buffers); breakpoints, the debug info and the history allocate when they are set up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DebugInfo.h"
#include "Disassembler.h"
#include "Expression.h"
#include "vorlix.h"

namespace vorlix {

// --- Breakpoints ---------------------------------------------------------------------------------

// What a breakpoint watches; the bits combine.
namespace access {
inline constexpr std::uint8_t execute = 1;  // the instruction at the address is about to run
inline constexpr std::uint8_t read = 2;     // an instruction read the byte (stops after it)
inline constexpr std::uint8_t write = 4;    // an instruction wrote the byte (stops after it)
}  // namespace access

struct BreakpointSpec {
  std::int32_t first = 0;  // the range watched, both ends included
  std::int32_t last = 0;
  std::uint8_t access = access::execute;
  std::string condition;   // the condition language (Expression.h); empty: always
  std::string logMessage;  // not empty: a logpoint, which logs this and goes on; {expr} in it is
                           // replaced by the expression's value ({a}, {[$12]}, {$x:pc} in hex)
  std::int64_t hitTarget = 0;  // stops only from the hit of this number on (0 and 1: every hit)
};

struct Breakpoint {
  int id = 0;  // from 1, never reused
  BreakpointSpec setup;
  Expression condition;               // parsed from setup.condition
  std::vector<Expression> logValues;  // the {expr} of setup.logMessage, in order, parsed
  std::int64_t hits = 0;              // times its condition held, running forward
  bool enabled = true;
};

// An id, or why the breakpoint could not be set (nothing is then changed).
struct BreakpointSet {
  int id = 0;
  std::optional<std::string> fault;
};

// Where a breakpoint is: an address ("$4012", "0x4012", "16402"), a symbol ("main_loop",
// "main_loop+3", "irq@low"), a source line ("demo.s:215"), or a range of two addresses or
// symbols ("$1000-$13BF", "sprites..sprites+47"); the addresses it stands for, and for a source
// line the line that made code (the one asked for or the next). Parsed by Debugger::resolve.
struct Where {
  std::vector<std::int32_t> addresses;  // one per piece of code of a line; else one
  std::int32_t last = 0;                // a range: its last address (addresses holds its first)
  bool range = false;
  std::optional<SourceLine> line;  // for a source line
};
struct WhereResolved {
  std::optional<std::string> fault;  // "unknown symbol 'mian_loop'", "no code at demo.s:9999"
  Where where;
};

// --- Stops ---------------------------------------------------------------------------------------

enum class StopReason : std::uint8_t {
  none,          // the frame ran to its end, nothing stopped it
  breakpoint,    // an execute breakpoint (breakpoint holds its id)
  data,          // a read or write breakpoint (breakpoint, address, value, write say which)
  step,          // the step asked for is done
  frame,         // runToNextFrame: at the next frame's start
  interrupt,     // runToNextInterrupt: at the first instruction of the interrupt's handler
  historyStart,  // going back reached the oldest state kept
};

struct Stop {
  StopReason reason = StopReason::none;
  int breakpoint = 0;
  std::int32_t address = 0;  // data: the address read or written
  std::uint8_t value = 0;    // data: the byte
  bool write = false;
  bool stopped() const { return reason != StopReason::none; }
};

// What to run to, from the position the machine is at.
enum class Goal : std::uint8_t {
  run,            // until a breakpoint
  stepInto,       // one instruction
  stepOver,       // one instruction, a JSR's routine run to its return
  stepOut,        // until the routine (or interrupt handler) running now returns
  lineInto,       // until pc is on another source line (into routines)
  lineOver,       // the same, routines called on the way run to their return
  nextFrame,      // until the next frame starts
  nextInterrupt,  // until the periodic interrupt is taken
};

struct Position {
  std::int64_t frame = 0;  // Machine::frameCount
  int step = 0;            // instructions of that frame already run
  friend auto operator<=>(const Position&, const Position&) = default;
};

// --- Call stack ----------------------------------------------------------------------------------

struct CallFrame {
  std::int32_t call = 0;    // pc of the JSR, or of the instruction the interrupt came after
  std::int32_t target = 0;  // the routine's (or handler's) first instruction
  std::uint8_t sp = 0;      // sp before the call's pushes: the frame ends when sp is above it again
  bool interrupt = false;
};

// --- The last writer of a byte -------------------------------------------------------------------

struct WriteRecord {
  std::int32_t pc = 0;  // the instruction that wrote it
  Position at;          // where it ran
};

// --- The debugger --------------------------------------------------------------------------------

class Debugger {
 public:
  static constexpr int kCallDepth = 64;           // frames kept on the call stack
  static constexpr int kCheckpointEvery = 30;     // frames between two kept frame starts
  static constexpr int kDefaultCheckpoints = 64;  // so, 32 s of a game at 60 frames a second

  // Attaches to a machine that is started; the history begins at its current frame start.
  explicit Debugger(Machine& machine, int checkpoints = kDefaultCheckpoints);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  Machine& machine() { return target; }
  const Machine& machine() const { return target; }

  // --- Symbols and source (DebugInfo.h) ----------------------------------------------------------
  // Reads a debug-info file; on a fault the debugger carries on with what it had (or without
  // symbols) and says why. Breakpoints already set keep their addresses.
  [[nodiscard]] std::optional<std::string> loadDebugInfo(const std::filesystem::path& file);
  // The debug-info file beside the ROM files of folder, if there is one; the fault of a file
  // that is there but refused. Without one the debugger has no symbols, which is no fault.
  [[nodiscard]] std::optional<std::string> loadDebugInfoBeside(const std::filesystem::path& folder);
  const DebugInfo* debugInfo() const { return info.get(); }
  // "main_loop+3 (demo.s:215)", or "$4012" where nothing is known.
  std::string describe(std::int32_t address) const;

  // --- Breakpoints -------------------------------------------------------------------------------
  WhereResolved resolve(std::string_view where) const;
  BreakpointSet addBreakpoint(const BreakpointSpec& setup);
  // "WHERE", "WHERE if CONDITION": an execute breakpoint on each address of WHERE (a range:
  // one over the range) with the condition; the ids, or the fault with nothing set. A leading
  // "read ", "write " or "access " (read or write) watches data instead of accessBits:
  // "write lives if value == 0".
  struct BreakpointsSet {
    std::vector<int> ids;
    std::optional<std::string> fault;
    Where where;
  };
  BreakpointsSet addBreakpoints(std::string_view whereAndCondition,
                                std::uint8_t accessBits = access::execute);
  bool removeBreakpoint(int id);  // false when there is no such breakpoint
  bool enableBreakpoint(int id, bool enabled);
  void clearBreakpoints();
  const std::vector<Breakpoint>& breakpoints() const { return points; }
  const Breakpoint* breakpoint(int id) const;

  // Where logpoints' lines go (and hits, while a trace is written, to the trace as well). By
  // default they are dropped.
  void setLogSink(std::function<void(std::string_view line)> sink);

  // --- Running forward ---------------------------------------------------------------------------
  // Runs from the current position to the frame's end, or until the goal set is reached or a
  // breakpoint stops it. The goal then goes back to Goal::run.
  Stop runFrame(PictureSurface& surface);
  void setGoal(Goal goal);
  Goal goal() const { return want; }
  // runFrame over and over: until a stop, or maxFrames frame ends (reason none).
  Stop run(PictureSurface& surface, std::int64_t maxFrames);
  // setGoal then run; a goal not reached within maxFrames frames gives reason none.
  Stop step(Goal goal, PictureSurface& surface, std::int64_t maxFrames = 600);
  // The Reset command between frames, kept in the history so that going back replays it. Use it
  // in place of Machine::reset while attached; in the middle of a frame it waits for its end.
  void reset(PictureSurface& surface);
  Position position() const { return {target.frameCount, stepInFrame}; }

  // --- Going back --------------------------------------------------------------------------------
  // One instruction, one source line (until pc is on another line), or to the start of the frame
  // (the one before, when at a frame's start). The surface is redrawn.
  enum class Back : std::uint8_t { instruction, line, frame };
  Stop stepBack(PictureSurface& surface, Back unit = Back::instruction);
  // Back to the latest breakpoint hit before the current position, within the history kept.
  Stop reverseContinue(PictureSurface& surface);
  // Back (or forward, within the history) to a position; false, with nothing changed, when it is
  // not within the history or the present.
  bool seek(Position where, PictureSurface& surface);
  Position oldest() const;  // the oldest position going back can reach
  // Whether the next frame start is one the history holds: its controls, frame skip and Reset
  // come from there, and a client's own are ignored until the present is reached again.
  bool replaying() const;
  // After the machine was changed from outside (memory, registers, a state loaded) the history
  // no longer leads to it: call this; it starts again from the next frame start.
  void forgetHistory();

  // --- The machine as the debugger shows it ------------------------------------------------------
  // A byte as stored, with the read mirror applied above 0x7FFF; no port is read and nothing
  // changes. Addresses from 0 to m6502::kMemorySize - 1; nothing outside.
  std::optional<std::uint8_t> peek(std::int32_t address) const;
  // Stores a byte straight into the array (the program ROM too); false for an address outside.
  // The history is forgotten.
  bool poke(std::int32_t address, std::uint8_t byte);
  // A register or flag by the condition language's name ("a", "pc", "c"); false for another
  // name or a value out of its range. The history is forgotten.
  bool setRegister(std::string_view name, std::int64_t value);
  // The condition language over the machine as it is (address is pc, value 0).
  struct Evaluated {
    std::optional<std::int64_t> value;
    std::optional<std::string> fault;
  };
  Evaluated evaluate(std::string_view expression) const;
  Disassembled disassemble(std::int32_t address) const;
  std::span<const CallFrame> callStack() const;

  // --- Trace -------------------------------------------------------------------------------------
  // One line an instruction run forward: frame, cycle, pc and label, bytes, disassembly and the
  // registers before it; a loop that repeats itself (a body of up to 16 instructions) is written
  // twice and then folded into one line that says how often it ran. Starting a trace ends one
  // that was being written.
  [[nodiscard]] std::optional<std::string> startTrace(const std::filesystem::path& file);
  void stopTrace();
  bool tracing() const;

  // --- The last writer of each byte --------------------------------------------------------------
  // Off by default (it costs a record per byte); on, every write from then on is recorded.
  void trackWrites(bool on);
  std::optional<WriteRecord> lastWriter(std::int32_t address) const;

 private:
  struct Impl;
  Machine& target;
  std::unique_ptr<DebugInfo> info;
  std::vector<Breakpoint> points;
  Goal want = Goal::run;
  int stepInFrame = 0;
  std::unique_ptr<Impl> impl;
};

}  // namespace vorlix
