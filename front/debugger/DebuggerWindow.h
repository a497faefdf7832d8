// The debugger's window, beside the game's: the registers and flags, the disassembly with the
// assembler's labels and source lines, the breakpoints, the call stack, the watches, the log of
// logpoints, the memory view and the views of the video hardware, refreshed at the display's rate
// while the machine runs; the commands that stop, run and step it both ways, on keys that no
// cabinet control and no key of the game's window uses. It exists only while it is open, and with
// it the debugger (Debugger.h) that runs the frames: closed, the game's window runs its frames as
// it always did, and nothing here costs the machine anything.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Debugger.h"

class QAction;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;

namespace vorlix {

class BreakpointList;
class CallStackView;
class DisassemblyView;
class MemoryView;
class PaletteView;
class PlayfieldView;
class RegistersPanel;
class SpriteView;
class TileView;
class WatchList;

// What the debugger needs of the game's window.
struct DebuggerHost {
  Machine* machine = nullptr;         // started
  PictureSurface* picture = nullptr;  // the game's picture
  std::filesystem::path romFolder;    // where the debug-info file is looked for
  // Held: the game's frame loop runs no frame, its caption says the machine is stopped in the
  // debugger and the cabinet keys do nothing. Released: all of that undone.
  std::function<void(bool held)> hold;
  // What was plotted on the picture, repainted now.
  std::function<void()> showPicture;
  // Runs a modal dialog as the game's window runs every one (its loop waits); empty: exec().
  std::function<int(QDialog&)> execModal;
};

class DebuggerWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The keys of the commands, in the debugger's window: none is a cabinet control or a key of
  // the game's window.
  static constexpr QKeyCombination kRunKey{Qt::Key_F9};
  static constexpr QKeyCombination kStopKey{Qt::Key_F4};
  static constexpr QKeyCombination kStepIntoKey{Qt::Key_F7};
  static constexpr QKeyCombination kStepOverKey{Qt::Key_F6};
  static constexpr QKeyCombination kStepOutKey = Qt::SHIFT | Qt::Key_F6;
  static constexpr QKeyCombination kStepBackKey = Qt::SHIFT | Qt::Key_F7;
  static constexpr QKeyCombination kReverseContinueKey = Qt::SHIFT | Qt::Key_F9;
  static constexpr QKeyCombination kNextFrameKey{Qt::Key_F3};
  static constexpr QKeyCombination kRunToHereKey = Qt::SHIFT | Qt::Key_F3;
  static constexpr QKeyCombination kBreakpointKey{Qt::Key_F2};

  explicit DebuggerWindow(DebuggerHost host, QWidget* parent = nullptr);
  ~DebuggerWindow() override;

  // --- Driven by the game's window ---------------------------------------------------------------
  // The frame loop's frame while the window is open: the debugger runs it, and a breakpoint may
  // stop it in the middle.
  void runFrame();
  void resetMachine();  // the Reset command while the window is open
  // Around a change from outside (a state loaded, a rewind, a movie's frame): before it, a frame
  // stopped in is run to its end; after it, the history starts again and the views follow.
  void beforeMachineChange();
  void machineChanged();

  // --- Commands ----------------------------------------------------------------------------------
  void stop();    // between two frames
  void resume();  // the game runs on (past the breakpoint it stopped at)
  void stepInto();
  void stepOver();
  void stepOut();
  void stepBack();
  void reverseContinue();
  void nextFrame();
  void runTo(std::int32_t address);             // stops there, or at a breakpoint on the way
  void toggleBreakpoint(std::int32_t address);  // an execute breakpoint on one address
  void setTrace(bool on);                       // asks for the file
  bool stopped() const { return isStopped; }
  Debugger& debugger() { return *attached; }
  // Why the machine last stopped, as the status bar says it ("Breakpoint 1 at main_loop ...").
  QString stopText() const;

  // --- Views, for tests --------------------------------------------------------------------------
  MemoryView& memory() { return *memoryView; }
  TileView& tiles() { return *tileView; }
  SpriteView& sprites() { return *spriteView; }
  PaletteView& colours() { return *paletteView; }
  PlayfieldView& playfield() { return *playfieldView; }
  RegistersPanel& registers() { return *registersPanel; }
  DisassemblyView& disassembly() { return *code; }
  BreakpointList& breakpointList() { return *breakpoints; }
  WatchList& watches() { return *watchList; }
  CallStackView& callStack() { return *calls; }
  QPlainTextEdit* log() const { return logView; }
  QTabWidget* tabs() const { return views; }
  // Every view brought up to date now (the timer does it at the display's rate while running).
  void refreshViews();
  std::int64_t refreshes() const { return refreshCount; }

  // Where the window goes: to the right of the game's window where it fits, else to its left;
  // where neither side has room but the screen holds both, the game's window moves to the
  // screen's left edge and this one beside it.
  void placeBeside(QWidget& game);

 signals:
  // The window was closed: its owner deletes it once the event that closed it is over.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildViews();
  void buildActions();
  // Each command that runs the machine: the picture back to the board's record first, then the
  // stop it gives shown.
  template <class Run>
  void command(Run&& run);
  void stopAt(const Stop& stop);  // running or stepping ended in a stop
  void stoppedHere();             // the picture of the moment, the views, the marks
  void showMoment();              // the game's picture as the machine stands, mid-frame included
  void restorePicture();
  void updateCommands();
  void flushLog();
  void finishFrame();  // stopped in the middle of a frame: its rest run, no breakpoint acting

  DebuggerHost host;
  Machine& machine;
  std::unique_ptr<Debugger> attached;
  bool isStopped = false;
  Stop lastStop;
  QString lastStopText;
  int runToPoint = 0;             // the breakpoint of "run to here", removed at the next stop
  std::unique_ptr<Board> moment;  // a copy of the board, rendered for the picture of a stop
  bool momentShown = false;       // the game's picture shows moment's render, not the board's
  std::int64_t refreshCount = 0;

  // Logpoints print while a frame runs, when nothing may be allocated: their lines wait here, in
  // place, until the next refresh shows them.
  static constexpr std::size_t kLogLines = 256;
  static constexpr std::size_t kLogWidth = 160;
  std::unique_ptr<std::array<std::array<char, kLogWidth>, kLogLines>> logRing;
  std::array<std::size_t, kLogLines> logLengths{};
  std::size_t logWaiting = 0;  // lines in the ring not yet shown
  std::int64_t logDropped = 0;

  QTimer* refreshTimer = nullptr;
  QTabWidget* views = nullptr;
  QTabWidget* lists = nullptr;
  MemoryView* memoryView = nullptr;
  TileView* tileView = nullptr;
  SpriteView* spriteView = nullptr;
  PaletteView* paletteView = nullptr;
  PlayfieldView* playfieldView = nullptr;
  RegistersPanel* registersPanel = nullptr;
  DisassemblyView* code = nullptr;
  BreakpointList* breakpoints = nullptr;
  CallStackView* calls = nullptr;
  WatchList* watchList = nullptr;
  QPlainTextEdit* logView = nullptr;
  QLabel* status = nullptr;
  QAction* actRun = nullptr;
  QAction* actStop = nullptr;
  QAction* actTrace = nullptr;
  std::vector<QAction*> whileStopped;  // the commands that need a stopped machine
};

}  // namespace vorlix
