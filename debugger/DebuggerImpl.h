// The debugger's working parts, shared by its source files (Debugger.cpp: stepping and
// breakpoints; History.cpp: the kept frame starts and going back; Trace.cpp: the trace file).
#pragma once

#include <cstdio>
#include <memory>

#include "Debugger.h"
#include "MachineState.h"

namespace vorlix {

// What an opcode does to memory besides its fetch, from the opcode map.
namespace touch {
inline constexpr std::uint8_t read = 1;
inline constexpr std::uint8_t write = 2;
inline constexpr std::uint8_t push = 4;  // bytes pushed on the stack
inline constexpr std::uint8_t flow = 8;  // calls, returns and pulls: the call stack moves
inline constexpr std::uint8_t any = read | write | push;
}  // namespace touch

// The trace file: one line per instruction, repeating loops folded (Trace.cpp).
class TraceWriter {
 public:
  static constexpr int kLongestLoop = 16;
  ~TraceWriter() { close(); }
  std::optional<std::string> open(const std::filesystem::path& file);
  void close();
  bool isOpen() const { return out != nullptr; }
  // The instruction about to run at the machine's pc.
  void instruction(const Machine& machine, const DebugInfo* info);
  void note(std::string_view line);  // a logpoint's line, or a stop

 private:
  std::FILE* out = nullptr;
  std::unique_ptr<char[]> buffer;
  std::array<std::int32_t, 2 * kLongestLoop> recent{};  // the last pcs, a ring
  std::int64_t seen = 0;                                // instructions since the trace began
  int period = 0;                                       // folding a loop of this length
  std::int64_t folded = 0;
  void endFold();
  std::int32_t back(int n) const {
    return recent[static_cast<std::size_t>((seen - n) % static_cast<std::int64_t>(recent.size()))];
  }
};

// Frame starts kept to go back to, and what each frame since the oldest was run with.
struct FrameRecord {
  std::uint8_t controls = 0;  // the cabinet controls held (heldControls)
  std::uint8_t frameSkip = 1;
  bool resetBefore = false;  // the Reset command came just before the frame
};

struct Checkpoint {
  std::int64_t frame = -1;
  std::vector<std::uint8_t> state;  // writeRawState's sections
  std::array<CallFrame, Debugger::kCallDepth> calls{};
  int depth = 0;
};

// A hit found while running back over the history.
struct ScanHit {
  bool found = false;
  Position at;
  Stop stop;
};

struct Debugger::Impl {
  explicit Impl(Debugger& owner, int checkpoints);

  Debugger& d;
  // Per address, the access bits any enabled breakpoint watches there.
  std::vector<std::uint8_t> watched;
  bool anyExecute = false;
  bool anyData = false;
  std::function<void(std::string_view)> sink;
  int lastId = 0;  // breakpoint ids are never given twice
  std::array<char, 256> logLine{};

  // The call stack: the oldest frames go when it is full.
  std::array<CallFrame, kCallDepth> calls{};
  int depth = 0;

  // The goal being run to and where it started.
  Position goalStart;
  int goalDepth = 0;
  std::uint8_t goalSp = 0;
  std::optional<SourceLine> goalLine;
  // A run that starts where the machine stopped (or was put) does not stop at once on the
  // instruction there.
  std::optional<Position> resumeAt;
  bool frameBegun = false;  // the current frame's start has been recorded
  bool resetDue = false;    // the Reset command waits for the next frame start
  bool resetDone = false;   // it was made before the next frame start, which records it

  TraceWriter trace;
  std::vector<WriteRecord> writers;  // per address; pc -1: none yet

  // History (History.cpp).
  std::vector<Checkpoint> checkpoints;  // a ring by frame / kCheckpointEvery
  std::vector<FrameRecord> records;     // a ring by frame
  std::int64_t oldestFrame = -1;        // the oldest kept frame start; -1: none
  std::int64_t newestFrame = -1;        // the newest frame with a record
  std::vector<std::uint8_t> scratch;    // a state's sections

  enum class Checks : std::uint8_t { live, scan, none };
  // One instruction; a stop when a breakpoint or the goal stops it (live), or the hit noted in
  // scan (scan).
  Stop stepOnce(Checks checks, ScanHit* scan, Position before);
  // The rest of the frame, live, with no goal and no trace: stepOnce's work in a lean loop, and
  // runs of run6502 wherever the runway allows.
  Stop runLive();

  // The runway: for each address of the program ROM, how many instructions can run from there,
  // on any path, before one that the debugger must see by itself: one on an execute
  // breakpoint's address, one that may touch a watched byte, one that moves the call stack, an
  // indirect jump, an INC or DEC that may change the ROM, or a step out of the ROM. Such runs go
  // to run6502 in one batch, at the core's own speed; none is longer than the cycles left before
  // the interrupt allow, so that no interrupt comes inside one. Rebuilt when the breakpoints or
  // the ROM's bytes may have changed.
  std::vector<std::uint16_t> runway;
  bool runwayValid = false;
  std::vector<std::int32_t> readsBefore;   // watched-for-read addresses below each address
  std::vector<std::int32_t> writesBefore;  // the same for writes
  std::vector<bool> inLeaf;                // per ROM address: inside a routine a run may call whole
  void buildRunway();
  void afterRun(bool startedInLeaf);
  bool mayTouchWatched(std::int32_t address) const;
  void beginFrame(PictureSurface& surface);
  void endFrame(PictureSurface& surface);
  // After a step that may have moved the call stack: calls, returns, pulls, the interrupt.
  [[gnu::noinline]] void followCalls(std::int32_t pcBefore, std::uint8_t op, std::uint8_t spBefore,
                                     std::int32_t cyclesBefore);
  // After a step whose memory traffic a data breakpoint or the writers' record may want.
  [[gnu::noinline]] Stop checkAccesses(Checks checks, ScanHit* scan, Position before,
                                       std::int32_t pcBefore, std::uint8_t op,
                                       std::uint8_t spBefore);
  bool lastInterrupted = false;  // the step just run took the interrupt
  Stop checkExecute(Checks checks);
  Stop checkData(std::int32_t address, std::uint8_t value, bool write, Checks checks);
  bool breakpointHolds(Breakpoint& point, const EvalContext& context, Checks checks);
  void log(const Breakpoint& point, const EvalContext& context);
  bool goalReached(bool interrupted, std::uint8_t op);
  void rebuildWatch();

  // History.cpp
  void recordFrameStart(PictureSurface& surface);
  void forget();
  // The frames from `frame` on are no longer those the history holds.
  void truncateFrom(std::int64_t frame);
  const Checkpoint* checkpointAtOrBefore(std::int64_t frame) const;
  // Restores the kept frame start at or before where, then runs forward to where; false with
  // nothing changed when where is out of the history.
  bool seek(Position where, PictureSurface& surface, Checks checks, ScanHit* scan);
  void runTo(Position where, PictureSurface& surface, Checks checks, ScanHit* scan);
};

}  // namespace vorlix
