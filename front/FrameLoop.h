// The frame loop that drives the machine from the window: start-up's run, Escape, Reset and the
// end of the program, each run's timing, the frame-rate caption and when the picture is shown, and
// the player's choices of pacing (real time) and pause. It knows no window type: the window hands
// it what it needs (the caption, the event pump) as plain functions, so that the loop can run, and
// be tested, without one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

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
    // caption, before the pump: paced after every frame, unpaced at most once per display
    // interval, and whenever the loop hands over the latest caption (showLatest).
    std::function<void()> showPicture;
  };

  // How the loop reads the time, waits and leaves the process. Empty hooks get the defaults: a
  // steady clock, a sleep of the thread and an exit at once.
  struct Hooks {
    std::function<void(int status)> exitProcess;  // must not return, unless in tests
    std::function<double()> clock;                // seconds; only differences are used
    // Waits this many seconds between two frames, outside their timed parts: when paced until the
    // next frame is due, and while paused. The loop pumps the window's events after every wait.
    std::function<void(double seconds)> wait;
  };

  // The caption reaches the window system at most this often: a window manager redraws its title
  // bar on every change, and one that falls behind also falls behind with its clicks.
  static constexpr double kCaptionInterval = 1.0 / 30.0;

  // A paced loop starts its frames on a fixed schedule of its frame rate; real time is 60 a second.
  // A frame that starts later than kCatchUpFrames intervals after its time restarts the schedule so
  // that at most that many frames follow back to back: after a stall the machine catches up a
  // little and then carries on from now, instead of racing through every frame it missed.
  static constexpr double kUnpaced = 0.0;
  static constexpr double kRealTimeRate = 60.0;
  static constexpr int kCatchUpFrames = 3;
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
  // kDefaultDisplayInterval); 0 shows the picture after every frame.
  void setDisplayInterval(double seconds) { displayEvery = seconds; }

  // --- The player's choices (FrameLoop.cpp) ------------------------------------------------------
  // Frames a second: kUnpaced (the start, and anything not above 0) runs frames back to back, as
  // fast as the host runs them; kRealTimeRate is real-time speed. It may change at any time; it
  // applies from the next frame on, on a schedule that starts afresh.
  void setFrameRate(double framesPerSecond);
  double frameRate() const { return framesPerSecondNow; }
  bool paced() const { return framesPerSecondNow > 0.0; }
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

  double framesPerSecondNow = kUnpaced;
  double interval = 0.0;  // its inverse while paced
  bool pausedNow = false;
  bool advanceWanted = false;  // one frame to run while paused
  bool heldNow = false;        // by the debugger, stopped in the middle of the game
  Frames framesBy;
  // The paced schedule: frame n after the anchor is due at anchor + n * interval, so that waking
  // a little late now and then never adds up to drift.
  bool scheduled = false;  // false: the next frame starts the schedule afresh, at once
  double anchor = 0.0;
  std::int64_t framesSinceAnchor = 0;
};

}  // namespace vorlix
