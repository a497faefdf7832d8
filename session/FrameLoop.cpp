#include "FrameLoop.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// The sanitizer build checks for leaks when the process exits, which std::_Exit skips.
#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VORLIX_LEAK_CHECK 1
#endif
#endif
#ifdef VORLIX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vorlix {

namespace {

constexpr std::string_view kCaptionStart = "Vor\xC2\xB7lix - ";  // the product name, middle dot
constexpr std::string_view kCaptionEnd = " FPS";

double steadySeconds() {
  using Seconds = std::chrono::duration<double>;
  return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

[[noreturn]] void endProcess(int status) {
  std::fflush(nullptr);
#ifdef VORLIX_LEAK_CHECK
  __lsan_do_leak_check();  // ends the process with the sanitizer's status when something leaked
#endif
  std::_Exit(status);  // at once: no destructor, no further event, no frame
}

}  // namespace

FrameLoop::FrameLoop(Machine& machineToRun, PictureSurface& surface, Window windowSide, Hooks given)
    : machine(machineToRun),
      picture(surface),
      window(std::move(windowSide)),
      hooks(std::move(given)) {
  if (!hooks.exitProcess) hooks.exitProcess = endProcess;
  if (!hooks.clock) hooks.clock = steadySeconds;
  if (!hooks.wait) hooks.wait = sleepFor;
}

void FrameLoop::run() {
  if (loopState != State::Starting && loopState != State::Stopped) return;
  do {
    newRunRequested = false;
    loopState = State::Running;
    current = Run{};
    schedule.restart();
    runFrames();
    showLatest();  // the run's exact last caption and picture stay on show
  } while (newRunRequested && loopState == State::Running);
  if (loopState == State::Running) loopState = State::Stopped;
  setPaused(false);  // a pause belongs to the run it paused
}

void FrameLoop::runFrames() {
  while (machine.board.keyState[kKeyEscape] == 0) {
    const bool advancing = pausedNow && advanceWanted;
    if (heldNow || (pausedNow && !advancing)) {
      if (idle(kPausedWait)) return;
      continue;  // Escape, the pause and real time are looked at afresh
    }
    advanceWanted = false;
    const double frameStart = hooks.clock();
    if (!advancing) {
      const double wait = schedule.claim(frameStart);
      if (wait > 0.0) {
        if (idle(wait)) return;
        continue;
      }
    }
    if (framesBy.run) {
      framesBy.run(frameStart);
    } else {
      machine.runFrame(picture);
    }
    latestFrameEnd = hooks.clock();
    current.accumulated += latestFrameEnd - frameStart;
    ++current.tally;
    // A clock too coarse to see the first frames leaves the caption as it was.
    const double rate = 1.0 / (current.accumulated / static_cast<double>(current.tally));
    if (std::isfinite(rate)) {
      setCaption(rate);
      if (!captionPending) {
        current.captionShown = true;  // the window system already shows this very text
      } else if (!current.captionShown || latestFrameEnd - lastHandOver >= kCaptionInterval) {
        handOver(latestFrameEnd);
      }
    }
    if (paceNow.showEveryFrame || advancing || latestFrameEnd - lastPictureShown >= displayEvery) {
      showPicture(latestFrameEnd);
    }
    if (framesBy.after) framesBy.after(frameStart);  // once the picture is on its way
    if (window.frameDone) window.frameDone();
    window.pumpEvents();
    if (runInterrupted()) return;
  }
}

bool FrameLoop::idle(double seconds) {
  hooks.wait(seconds);
  window.pumpEvents();
  return runInterrupted();
}

// "0.0": at least one digit, exactly one decimal, halves rounded away from zero; the decimal
// separator is a point whatever the locale.
void FrameLoop::setCaption(double rate) {
  char* out = text.data();
  std::memcpy(out, kCaptionStart.data(), kCaptionStart.size());
  char* const digits = out + kCaptionStart.size();
  char* const limit = text.data() + text.size() - kCaptionEnd.size();
  const auto [end, fault] =
      std::to_chars(digits, limit, std::round(rate * 10.0) / 10.0, std::chars_format::fixed, 1);
  char* last = fault == std::errc{} ? end : digits;  // cannot fail: the buffer holds any double
  std::memcpy(last, kCaptionEnd.data(), kCaptionEnd.size());
  textLength = static_cast<std::size_t>(last - out) + kCaptionEnd.size();
  captionPending =
      textLength != shownLength || std::memcmp(text.data(), shown.data(), textLength) != 0;
}

void FrameLoop::handOver(double now) {
  std::memcpy(shown.data(), text.data(), textLength);
  shownLength = textLength;
  captionPending = false;
  lastHandOver = now;
  current.captionShown = true;
  ++handOvers;
  window.showCaption(caption());
}

void FrameLoop::showPicture(double now) {
  lastPictureShown = now;
  if (window.showPicture) window.showPicture();
}

void FrameLoop::showLatest() {
  if (captionPending) handOver(latestFrameEnd);
  showPicture(latestFrameEnd);
}

void FrameLoop::reset() {
  if (loopState == State::Starting || loopState == State::Ended) return;
  setPaused(false);  // Reset starts the machine again
  if (framesBy.reset) {
    framesBy.reset();
  } else {
    machine.reset(picture);
  }
  if (loopState == State::Running) {
    newRunRequested = true;  // the loop starts the new run once the pump returns
  } else {
    run();  // Stopped: the platform's own loop is running, so the run starts here
  }
}

void FrameLoop::end(int status) {
  showLatest();
  loopState = State::Ended;
  hooks.exitProcess(status);
}

void FrameLoop::setPace(const Pace& pace) {
  paceNow = pace;
  schedule.setRate(pace.framesPerSecond);  // a new rate starts its schedule with the next frame
  paceNow.framesPerSecond = schedule.rate();
}

void FrameLoop::setFrameRate(double framesPerSecond) {
  Pace pace;
  pace.framesPerSecond = framesPerSecond;
  pace.showEveryFrame = framesPerSecond > 0.0 && std::isfinite(framesPerSecond);
  setPace(pace);
}

void FrameLoop::setPaused(bool on) {
  if (loopState != State::Running) on = false;
  if (on == pausedNow) return;
  pausedNow = on;
  advanceWanted = false;
  if (on) {
    showLatest();  // the caption and the picture stay as the last frame left them
  } else {
    schedule.restart();  // no catching up on the paused time
  }
  if (window.pausedChanged) window.pausedChanged(on);
}

void FrameLoop::setHeld(bool on) {
  if (on == heldNow) return;
  heldNow = on;
  if (on) {
    showLatest();  // the frame the machine stopped after, and its caption
  } else {
    schedule.restart();  // no catching up on the time held
  }
}

void FrameLoop::advanceFrame() {
  if (loopState != State::Running) return;
  if (pausedNow) {
    advanceWanted = true;
  } else {
    setPaused(true);
  }
}

}  // namespace vorlix
