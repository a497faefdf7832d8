// The debugger's window, beside the game's: the processor's registers, the memory view and the
// views of the video hardware, refreshed at the display's rate while the machine runs; the commands
// that stop it, run it and step it, on keys that no cabinet control and no key of the game's window
// uses. It exists only while it is open: with it closed the window runs its frames as it always
// did, and nothing here costs the machine anything.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "vorlix.h"

class QAction;
class QLabel;
class QTabWidget;
class QTimer;

namespace vorlix {

class MemoryView;
class PaletteView;
class PlayfieldView;
class SpriteView;
class TileView;

// What the debugger needs of the game's window.
struct DebuggerHost {
  Machine* machine = nullptr;
  PictureSurface* picture = nullptr;  // the game's picture
  // One frame as the game's window runs it without a debugger (its rewind, its movies).
  std::function<void()> runFrame;
  // Held: the game's frame loop runs no frame, its caption says the machine is stopped in the
  // debugger and the cabinet keys do nothing. Released: all of that undone.
  std::function<void(bool held)> hold;
  // What was plotted on the picture, repainted now.
  std::function<void()> showPicture;
};

class DebuggerWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The keys of the commands: none is a cabinet control or a key of the game's window.
  static constexpr int kRunKey = Qt::Key_F9;
  static constexpr int kStopKey = Qt::Key_F4;
  static constexpr int kNextFrameKey = Qt::Key_F3;

  explicit DebuggerWindow(DebuggerHost host, QWidget* parent = nullptr);
  ~DebuggerWindow() override;

  // --- Driven by the game's frame loop -----------------------------------------------------------
  // The frame loop's frame while the window is open.
  void runFrame();

  // --- Commands ----------------------------------------------------------------------------------
  void stop();       // between two frames; the game's window is held
  void resume();     // the game runs on
  void nextFrame();  // stopped: one frame, then stopped again
  bool stopped() const { return isStopped; }

  // --- Views, for tests --------------------------------------------------------------------------
  MemoryView& memory() { return *memoryView; }
  TileView& tiles() { return *tileView; }
  SpriteView& sprites() { return *spriteView; }
  PaletteView& colours() { return *paletteView; }
  PlayfieldView& playfield() { return *playfieldView; }
  QTabWidget* tabs() const { return views; }
  // Every view brought up to date now (the timer does it at the display's rate while running).
  void refreshViews();
  std::int64_t refreshes() const { return refreshCount; }

  // Where the window goes: to the right of the game's window, on its screen.
  void placeBeside(const QWidget& game);

 signals:
  // The window was closed: its owner deletes it once the event that closed it is over.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildActions();
  void stoppedHere();  // after any stop: the picture of the moment, the views, the marks
  void showMoment();   // the game's picture as the machine stands, mid-frame included
  void updateRegisters();
  void updateCommands();

  DebuggerHost host;
  Machine& machine;
  bool isStopped = false;
  std::unique_ptr<Board> moment;  // a copy of the board, rendered for the picture of a stop
  bool momentShown = false;       // the game's picture shows moment's render, not the board's
  std::int64_t refreshCount = 0;

  QTimer* refreshTimer = nullptr;
  QTabWidget* views = nullptr;
  MemoryView* memoryView = nullptr;
  TileView* tileView = nullptr;
  SpriteView* spriteView = nullptr;
  PaletteView* paletteView = nullptr;
  PlayfieldView* playfieldView = nullptr;
  QLabel* registers = nullptr;
  QLabel* status = nullptr;
  QAction* actRun = nullptr;
  QAction* actStop = nullptr;
  QAction* actNextFrame = nullptr;
};

}  // namespace vorlix
