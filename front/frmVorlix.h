// The main window: the picture, the menus and the About box, the key handlers, and the frame
// loop that drives the machine. Everything runs on the user-interface thread; window events are
// served only in the pump between two frames, so no handler sees a half-run frame.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>

#include "PictureBox.h"
#include "vorlix.h"

class QAction;
class QMenu;

namespace vorlix {

class frmVorlix : public QMainWindow {
  Q_OBJECT

 public:
  // How the window leaves the process and reads the time. The defaults end the process at once
  // and read a steady clock; tests put in their own to watch both.
  struct Hooks {
    std::function<void(int status)> exitProcess;  // must not return, unless in tests
    std::function<double()> clock;                // seconds; only differences are used
  };

  explicit frmVorlix(Hooks hooks = {});
  ~frmVorlix() override;

  // --- Start-up and the frame loop (frmVorlix.cpp) -----------------------------------------------
  void Form_Load();  // start-up, then a run; returns when that run ends
  void mnuFileReset_Click();

  // --- Window, menus and About box ---------------------------------------------------------------
  void Form_Resize();
  void Form_Unload();
  void mnuFileExit_Click();
  void mnuFrameSkip1_Click();
  void mnuFrameSkip2_Click();
  void mnuFrameSkip3_Click();
  void mnuHelpAbout_Click();

  // --- Keyboard: the entry of keyState at a key code follows that key --------------------------
  void Form_KeyDown(int keyCode, int shift);
  void Form_KeyUp(int keyCode, int shift);
  void picScreen_KeyDown(int keyCode, int shift);
  void picScreen_KeyUp(int keyCode, int shift);

  Machine& machine() { return *emulator; }
  PictureBox* picture() const { return picScreen; }

  static QString aboutText();

 signals:
  // After each frame's caption, before the event pump: what the pump serves next lands between
  // this frame and the next.
  void frameDone();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  enum class LoopState { Starting, Running, Stopped, Ended };

  void buildMenus();
  void setFrameSkip(std::int32_t skip);
  void runLoop();    // runs until Escape, starting a new run in place for every Reset
  void runFrames();  // one run; returns on Escape, on a Reset and when the program ends
  void pumpEvents();
  void showStartupFault(const StartupReport& report);

  Hooks hooks;
  std::unique_ptr<Machine> emulator;  // the board and its processor
  LoopState state = LoopState::Starting;
  bool newRunRequested = false;  // set by Reset inside the pump; the loop starts the new run

  PictureBox* picScreen = nullptr;
  QAction* mnuFileReset = nullptr;
  QAction* mnuFileExit = nullptr;
  QAction* mnuFrameSkip1 = nullptr;
  QAction* mnuFrameSkip2 = nullptr;
  QAction* mnuFrameSkip3 = nullptr;
  QAction* mnuHelpAbout = nullptr;
};

}  // namespace vorlix
