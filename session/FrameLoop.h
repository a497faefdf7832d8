// The frame loop that drives the machine from the window: start-up's run, Escape, Reset and the
// end of the program, each run's timing, the frame-rate caption and when the picture is shown, and
// the pace (Pacing.h) and pause the player chose. It knows no window type: the window hands it
// what it needs (the caption, the event pump) as plain functions, so that the loop can run, and be
// tested, without one. A front that the platform calls back once per frame instead of one that
// blocks (a browser page) drives the machine with Pacing.h's rule and schedule directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "Pacing.h"
#include "vorlix.h"

namespace vorlix {

// The loop's states; a run is Running from its first frame until Escape or the end:
//
//   Starting --run()--> Running --Escape--> Stopped --reset()--> Running --> ...
//                        |    ^
//                        +----+  reset() inside the pump: the same run() starts a new run
//
//   end() from any state (Exit, closing, a start-up fault) --> Ended
//
// The three ways into the loop, each a call stack, outermost first. Everything runs on the one
// thread, so a run always sits inside one of the first two, and the third nests inside a run:
//
//   1. Start-up's first run, before the platform's own loop exists:
//        main -> frmVorlix::Form_Load -> run() -> runFrames()
//   2. Reset while Stopped, from a menu slot of the platform's loop:
//        main -> QApplication::exec -> frmVorlix::mnuFileReset_Click -> reset() -> run()
//        -> runFrames(); the slot returns when that run ends. A state loaded or a movie started
//        while Stopped calls run() the same way, from its menu slot or key handler.
//   3. The pump, after every frame and after every wait (paused, or ahead of time):
//        runFrames() -> Window::pumpEvents -> the window's handlers: a key sets keyState,
//        Reset only asks for a new run, Exit and closing call end()
//      A modal box (About, a screenshot that cannot be written, a file dialog, a state refused)
//      nests here: its exec() serves events in a loop of its own, so no frame runs until it
//      closes, and the latest caption and picture are handed over before it opens (showLatest,
//      by frmVorlix::execModal). A start-up fault's box opens in Form_Load before any run, and
//      end() follows it.
class FrameLoop {
 public:
  enum class State { Starting, Running, Stopped, Ended };

  // What the loop does to the window it runs in.
  struct Window {
    std::function<void(std::string_view caption)> showCaption;  // UTF-8; at most 30 times a second
    std::function<void()> pumpEvents;  // serves every pending window event once
    std::function<void()> frameDone;   // after each frame's caption, before the pump; may be empty
    std::function<void(bool paused)>
        pausedChanged;  // whenever the pause begins or ends; may be empty
    // Repaints what the renderer drew since the last call; may be empty. Called after a frame's
    // caption, before the pump: after every frame when the pace shows every frame, otherwise at
    // most once per display interval, and whenever the loop hands over the latest caption
    // (showLatest).
    std::function<void()> showPicture;
  };

  // How the loop reads the time, waits and leaves the process. Empty hooks get the defaults: a
  // steady clock, a sleep of the thread and an exit at once.
  struct Hooks {
    std::function<void(int status)> exitProcess;  // must not return, unless in tests
    std::function<double()> clock;                // seconds; only differences are used
    // Waits this many seconds between two frames, outside their timed parts: when paced until the
    // next frame is due (FrameSchedule), and while paused. The loop pumps the window's events after
    // every wait.
    std::function<void(double seconds)> wait;
  };

  // The caption reaches the window system at most this often: a window manager redraws its title
  // bar on every change, and one that falls behind also falls behind with its clicks.
  static constexpr double kCaptionInterval = 1.0 / 30.0;

  // A paced loop starts its frames on the fixed schedule of FrameSchedule (Pacing.h).
  static constexpr double kUnpaced = Pace::kUnpaced;
  static constexpr double kRealTimeRate = vorlix::kRealTimeRate;
  static constexpr int kCatchUpFrames = FrameSchedule::kCatchUpFrames;
  // How long a paused loop sleeps between two pumps of the window's events.
  static constexpr double kPausedWait = 1.0 / kRealTimeRate;
  // Unpaced, the picture is repainted at most once per refresh of the display: a display shows no
  // more than that, and each repaint costs a round trip to the window system. The window sets the
  // interval from its screen; this is a display of 60 Hz.
  static constexpr double kDefaultDisplayInterval = 1.0 / 60.0;

  // How a frame runs and how Reset resets the machine, for a window that records, plays back or
  // rewinds: run gets the frame's start on the loop's clock and is the frame's timed part; after
  // gets the same start once the frame's end is read, for the work that follows a frame without
  // being part of it (keeping its state for rewind), so that the caption's rate is the machine's
  // own. Empty members, the default, run the machine's own runFrame and reset, and nothing after.
  struct Frames {
    std::function<void(double frameStart)> run;
    std::function<void()> reset;
    std::function<void(double frameStart)> after;
  };

  FrameLoop(Machine& machine, PictureSurface& picture, Window window, Hooks hooks = {});
  void setFrames(Frames frames) { framesBy = std::move(frames); }

  // --- Commands of the window (FrameLoop.cpp) ----------------------------------------------------
  // Starting or Stopped: runs until Escape, a new run in place of the current one for every
  // Reset; returns Stopped, or Ended when the program ended inside the pump.
  void run();
  // The Reset command: processor reset and the picture cleared, then a new run. While Running it
  // takes effect when the pump returns; while Stopped the new run starts here. Ignored while
  // Starting (nothing is loaded yet) and once Ended.
  void reset();
  // Hands the window system the last frame's caption and picture if it has not got them yet:
  // called at the end of every run, when the pause begins, and before anything that holds the
  // loop (a modal box) or shows the picture elsewhere (a screenshot).
  void showLatest();
  // Ends the program: the latest caption is handed over, then the exit hook is called.
  void end(int status);
  // Seconds between two refreshes of the display that shows the window (see
  // kDefaultDisplayInterval); 0 shows the picture after every frame whatever the pace.
  void setDisplayInterval(double seconds) { displayEvery = seconds; }

  // --- The player's choices (FrameLoop.cpp) ------------------------------------------------------
  // The pace that pacingRule picked: its rate, and whether the picture is shown after every
  // frame. It may change at any time; it applies from the next frame on, and a new rate starts
  // its schedule afresh. Unpaced (the start) runs frames back to back, as fast as the host runs
  // them.
  void setPace(const Pace& pace);
  const Pace& pace() const { return paceNow; }
  // A pace of this rate that shows every frame while paced: kUnpaced (and anything not above 0)
  // runs frames back to back; kRealTimeRate is real-time speed.
  void setFrameRate(double framesPerSecond);
  double frameRate() const { return schedule.rate(); }
  bool paced() const { return schedule.paced(); }
  // Pause: only a run can be paused. While paused no frame runs, and the window's events are served
  // (keys still reach keyState); resuming carries on the same run, the paused time outside every
  // frame. Escape ends a paused run at once, since the loop waits at the top of its next frame, and
  // a Reset starts its new run unpaused; either way the pause ends.
  void setPaused(bool on);
  bool paused() const { return pausedNow; }
  // Frame advance: a paused run runs one frame at the next turn of the loop and stays paused; a
  // run that is not paused pauses. Nothing outside a run.
  void advanceFrame();
  // Held by the debugger: no frame runs, as in a pause, but the player's pause and its keys
  // neither end the hold nor show it; the window's events are served. Escape still ends the run.
  void setHeld(bool on);
  bool held() const { return heldNow; }

  // --- What the loop shows -----------------------------------------------------------------------
  State state() const { return loopState; }
  std::string_view caption() const { return {text.data(), textLength}; }  // "" before any rate
  std::int64_t captionsShown() const { return handOvers; }                // hand-overs since start
  double lastFrameEnd() const { return latestFrameEnd; }  // on the loop's clock; 0 before any

 private:
  struct Run {
    std::int64_t tally = 0;     // frames timed in this run
    double accumulated = 0.0;   // seconds spent in their timed parts
    bool captionShown = false;  // this run's caption has reached the window system
  };

  void runFrames();  // one run; returns on Escape, on a Reset and when the program ends
  // Waits outside a frame, then serves the window's events; true when they ended the run.
  bool idle(double seconds);
  bool runInterrupted() const { return newRunRequested || loopState == State::Ended; }
  void setCaption(double rate);
  void handOver(double now);
  void showPicture(double now);

  Machine& machine;
  PictureSurface& picture;
  Window window;
  Hooks hooks;

  State loopState = State::Starting;
  bool newRunRequested = false;  // set by Reset inside the pump; the loop starts the new run
  Run current;

  // "Vor·lix - <rate> FPS" in UTF-8, formatted in place: a frame allocates nothing. Room for every
  // finite rate a double can hold.
  using Text = std::array<char, 400>;
  Text text{};
  std::size_t textLength = 0;
  Text shown{};  // what the window system was last handed
  std::size_t shownLength = 0;
  bool captionPending = false;  // text differs from what the window system shows
  double latestFrameEnd = 0.0;  // clock reading at the end of the latest frame
  double lastHandOver = 0.0;    // the same for the frame last handed over
  std::int64_t handOvers = 0;
  double displayEvery = kDefaultDisplayInterval;
  double lastPictureShown = 0.0;  // clock reading at the end of the frame last shown

  Pace paceNow;
  FrameSchedule schedule;
  bool pausedNow = false;
  bool advanceWanted = false;  // one frame to run while paused
  bool heldNow = false;        // by the debugger, stopped in the middle of the game
  Frames framesBy;
};

}  // namespace vorlix
