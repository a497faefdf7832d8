// Going back: frame starts kept every kCheckpointEvery frames, what each frame was run with, and
// the deterministic run forward from a kept start to the position wanted.
#include "DebuggerImpl.h"
#include "Movie.h"

namespace vorlix {

namespace {

Position normalised(Position p) {
  if (p.step >= Machine::kStepsPerFrame) return {p.frame + 1, 0};
  return p;
}

}  // namespace

void Debugger::Impl::recordFrameStart(PictureSurface& surface) {
  Machine& machine = d.target;
  const std::int64_t frame = machine.frameCount;
  if (oldestFrame >= 0 && (frame < oldestFrame || frame > newestFrame + 1)) forget();
  FrameRecord& record =
      records[static_cast<std::size_t>(frame % static_cast<std::int64_t>(records.size()))];
  if (oldestFrame >= 0 && frame <= newestFrame) {
    // A frame run before: as it was run then.
    if (record.resetBefore) {
      machine.reset(surface);
      depth = 0;
    }
    holdControls(machine.board, record.controls);
    machine.frameSkip = record.frameSkip;
    resetDue = resetDone = false;
    return;
  }
  if (resetDue) {
    machine.reset(surface);
    depth = 0;
  }
  record = {heldControls(machine.board), static_cast<std::uint8_t>(machine.frameSkip),
            resetDue || resetDone};
  resetDue = resetDone = false;
  newestFrame = frame;
  // A kept start every kCheckpointEvery frames, and one at once when none is kept.
  const Checkpoint* newest = checkpointAtOrBefore(frame);
  if (newest && frame % kCheckpointEvery != 0 && frame - newest->frame < kCheckpointEvery) return;
  Checkpoint* slot = &checkpoints[0];
  for (Checkpoint& c : checkpoints) {
    if (c.frame < slot->frame) slot = &c;  // the oldest, or one not used
  }
  slot->frame = frame;
  writeRawState(machine, std::span<std::uint8_t, kRawStateSize>(slot->state.data(), kRawStateSize));
  slot->calls = calls;
  slot->depth = depth;
  oldestFrame = frame;
  for (const Checkpoint& c : checkpoints) {
    if (c.frame >= 0 && c.frame < oldestFrame) oldestFrame = c.frame;
  }
}

void Debugger::Impl::forget() {
  for (Checkpoint& c : checkpoints) c.frame = -1;
  oldestFrame = newestFrame = -1;
}

void Debugger::Impl::truncateFrom(std::int64_t frame) {
  if (oldestFrame < 0) return;
  if (newestFrame >= frame) newestFrame = frame - 1;
  for (Checkpoint& c : checkpoints) {
    if (c.frame >= frame) c.frame = -1;
  }
  if (newestFrame < oldestFrame) forget();
}

const Checkpoint* Debugger::Impl::checkpointAtOrBefore(std::int64_t frame) const {
  const Checkpoint* best = nullptr;
  for (const Checkpoint& c : checkpoints) {
    if (c.frame >= 0 && c.frame <= frame && (!best || c.frame > best->frame)) best = &c;
  }
  return best;
}

bool Debugger::Impl::seek(Position where, PictureSurface& surface, Checks checks, ScanHit* scan) {
  where = normalised(where);
  if (oldestFrame < 0 || where.step < 0 || where < Position{oldestFrame, 0}) return false;
  const Position present = d.position();
  // Within the frames recorded, or up to the present.
  if (where > present && where.frame > newestFrame + (where.step == 0 ? 1 : 0)) return false;
  const Checkpoint* start = checkpointAtOrBefore(where.frame);
  if (!start) return false;
  if (readRawState(d.target, start->state)) return false;
  buildRunway();  // the ROM's bytes are the state's
  calls = start->calls;
  depth = start->depth;
  d.stepInFrame = 0;
  frameBegun = true;  // the kept start is after its frame's record was applied
  resumeAt.reset();
  resetDue = resetDone = false;
  runTo(where, surface, checks, scan);
  d.target.board.redrawSurface(surface);
  resumeAt = where;
  return true;
}

void Debugger::Impl::runTo(Position where, PictureSurface& surface, Checks checks, ScanHit* scan) {
  while (d.position() < where) {
    if (d.stepInFrame == 0 && !frameBegun) beginFrame(surface);
    const Position before = d.position();
    const ScanHit kept = scan ? *scan : ScanHit{};
    stepOnce(checks, scan, before);
    // A data hit shows after its instruction: one at `where` is not before it.
    if (scan && scan->found && normalised(scan->at) >= where) *scan = kept;
    if (scan && scan->found) scan->at = normalised(scan->at);
    if (d.stepInFrame == Machine::kStepsPerFrame) endFrame(surface);
  }
}

Position Debugger::oldest() const {
  if (impl->oldestFrame < 0) return position();
  return {impl->oldestFrame, 0};
}

void Debugger::forgetHistory() {
  impl->forget();
}

bool Debugger::seek(Position where, PictureSurface& surface) {
  want = Goal::run;
  return impl->seek(where, surface, Impl::Checks::none, nullptr);
}

Stop Debugger::stepBack(PictureSurface& surface, Back unit) {
  want = Goal::run;
  const Position start = position();
  const Position first = oldest();
  if (start <= first) return {StopReason::historyStart};
  auto previous = [](Position p) {
    return p.step > 0 ? Position{p.frame, p.step - 1}
                      : Position{p.frame - 1, Machine::kStepsPerFrame - 1};
  };
  const auto lineHere = [&]() -> std::optional<SourceLine> {
    if (!info) return {};
    return info->lineAt(target.cpu.pc & 0xFFFF);
  };
  const std::optional<SourceLine> startLine = lineHere();
  Position to = unit == Back::frame
                    ? (start.step > 0 ? Position{start.frame, 0} : Position{start.frame - 1, 0})
                    : previous(start);
  if (to < first) to = first;
  if (!impl->seek(to, surface, Impl::Checks::none, nullptr)) return {StopReason::historyStart};
  if (unit == Back::line && info) {
    // Back until pc is on a line other than the one it started on.
    for (;;) {
      const std::optional<SourceLine> here = lineHere();
      if (here && (!startLine || here->line != startLine->line || here->file != startLine->file))
        break;
      if (position() <= first) return {StopReason::historyStart};
      if (!impl->seek(previous(position()), surface, Impl::Checks::none, nullptr)) break;
    }
  }
  return {StopReason::step};
}

Stop Debugger::reverseContinue(PictureSurface& surface) {
  want = Goal::run;
  const Position start = position();
  if (impl->oldestFrame < 0 || start <= oldest()) return {StopReason::historyStart};
  Position upTo = start;
  while (true) {
    // The newest kept start before upTo, and the hits between it and upTo.
    const Checkpoint* from =
        impl->checkpointAtOrBefore(upTo.step == 0 ? upTo.frame - 1 : upTo.frame);
    if (!from) break;
    const Position begin{from->frame, 0};
    ScanHit hit;
    impl->seek(begin, surface, Impl::Checks::none, nullptr);
    impl->resumeAt.reset();
    impl->runTo(upTo, surface, Impl::Checks::scan, &hit);
    if (hit.found) {
      impl->seek(hit.at, surface, Impl::Checks::none, nullptr);
      return hit.stop;
    }
    upTo = begin;
    if (begin <= oldest()) break;
  }
  impl->seek(oldest(), surface, Impl::Checks::none, nullptr);
  return {StopReason::historyStart};
}

}  // namespace vorlix

namespace vorlix {

bool Debugger::replaying() const {
  const std::int64_t next =
      stepInFrame == 0 && !impl->frameBegun ? target.frameCount : target.frameCount + 1;
  return impl->oldestFrame >= 0 && next <= impl->newestFrame;
}

}  // namespace vorlix
