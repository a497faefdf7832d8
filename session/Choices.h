// The player's choices: each one's name, range and default, declared once here (the machine's
// frame skip in board/Options.h, which they take in). The window starts with them and its menus
// change them, each bound in one row to its entry (front/window/frmVorlix.cpp); the command line,
// the headless runner and whatever saves them read their ranges from here, and forEachChoice
// walks them all. Left at their defaults they give the machine and the window exactly as they
// always start.
#pragma once

#include "Options.h"

namespace vorlix {

inline constexpr Switch kRealTime{"real-time", "real time", false};
inline constexpr Range kZoom{"zoom", "zoom", 1, 4, 1};
inline constexpr Switch kFullScreen{"full-screen", "full screen", false};
inline constexpr Switch kPauseOnFocusLoss{"pause-on-focus-loss", "pause on focus loss", false};
// The window keeps its recent states so that Backspace held runs the game backwards; off, it keeps
// none and holds no memory for them.
inline constexpr Switch kRewind{"rewind", "rewind", false};
// Short notes over the picture when a comfort acts ("Paused", "Screenshot saved: ..."); what
// the board itself does never shows one.
inline constexpr Switch kMessages{"messages", "on-screen messages", true};

static_assert(kZoom.holds(kZoom.byDefault));

// The choices' values, each starting at its default.
struct Options {
  bool realTime = kRealTime.byDefault;  // frames at 60 a second instead of back to back
  int zoom = kZoom.byDefault;           // the window's picture this many times as large
  bool fullScreen = kFullScreen.byDefault;
  int frameSkip = kFrameSkip.byDefault;  // render every frameSkip-th frame
  // No frame while another window has the focus; the focus coming back ends that pause.
  bool pauseOnFocusLoss = kPauseOnFocusLoss.byDefault;
  bool rewind = kRewind.byDefault;      // the recent states kept, to run them backwards
  bool messages = kMessages.byDefault;  // notes over the picture

  bool operator==(const Options&) const = default;
};

// Calls visit(choice, member) for each choice in the order of the Options menu, member being the
// pointer to its member of Options: the one list of the choices.
template <class Visit>
constexpr void forEachChoiceMember(Visit&& visit) {
  visit(kRealTime, &Options::realTime);
  visit(kZoom, &Options::zoom);
  visit(kFullScreen, &Options::fullScreen);
  visit(kFrameSkip, &Options::frameSkip);
  visit(kPauseOnFocusLoss, &Options::pauseOnFocusLoss);
  visit(kRewind, &Options::rewind);
  visit(kMessages, &Options::messages);
}

// Calls visit(choice, value) for each choice, value being a reference to its member of options
// (const for a const options).
template <class GivenOptions, class Visit>
constexpr void forEachChoice(GivenOptions& options, Visit&& visit) {
  forEachChoiceMember([&](const auto& choice, auto member) { visit(choice, options.*member); });
}

}  // namespace vorlix
