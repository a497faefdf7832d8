// The main window: the picture, the menus and the About box and the key handlers; its frame loop
// (FrameLoop.h) drives the machine. Everything runs on the user-interface thread; window events
// are served only in the pump between two frames, so no handler sees a half-run frame. The
// player's comforts (real time, pause, zoom, full screen, screenshots) live in the Options menu
// and on keys that no cabinet control uses; left alone, they change nothing.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>

#include "CommandLine.h"
#include "FrameLoop.h"
#include "PictureBox.h"
#include "X11WindowWatch.h"
#include "vorlix.h"

class QAction;
class QDialog;
class QMenu;

namespace vorlix {

class frmVorlix : public QMainWindow {
  Q_OBJECT

 public:
  // How the loop leaves the process, reads the time and waits; tests put in their own.
  using Hooks = FrameLoop::Hooks;

  // The start options apply in Form_Load; the defaults are the window as it always starts.
  explicit frmVorlix(Hooks hooks = {}, StartOptions options = {});
  ~frmVorlix() override;

  // --- Start-up and the frame loop (frmVorlix.cpp, FrameLoop.cpp) --------------------------------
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

  // --- Options menu: the player's comforts -------------------------------------------------------
  void mnuOptionsRealTime_Click();  // also F10
  void mnuOptionsPause_Click();     // also P and Pause
  void mnuOptionsZoom_Click(int zoom);
  void mnuOptionsFullScreen_Click();  // also F11
  void mnuOptionsScreenshot_Click();  // also F12
  // Where screenshots go; empty (the default) for the user's pictures folder.
  void setPicturesFolder(const QString& folder) { picturesFolder = folder; }
  const QString& lastScreenshot() const { return screenshotPath; }  // "" before the first

  // --- Keyboard: the entry of keyState at a key code follows that key --------------------------
  void Form_KeyDown(int keyCode, int shift);
  void Form_KeyUp(int keyCode, int shift);
  void picScreen_KeyDown(int keyCode, int shift);
  void picScreen_KeyUp(int keyCode, int shift);

  Machine& machine() { return *emulator; }
  PictureBox* picture() const { return picScreen; }
  FrameLoop& loop() { return *frameLoop; }

  static QString aboutText();

  // Runs a modal dialog (a message box, say) from a handler: the loop is held until it closes, so
  // the caption and the picture are brought up to date first. Every modal box goes through here.
  int execModal(QDialog& dialog);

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
  void buildMenus();
  void setFrameSkip(std::int32_t skip);
  void showStartupFault(const StartupReport& report);
  void commandKey(int keyCode);  // a key of the Options menu, pressed (not repeated)
  // Options keys act on their first press only. A press while the key is already down is a
  // repeat, whether or not the platform marks it so (an X server asked for detectable repeat
  // sends repeated presses unmarked).
  void optionKeyDown(const QKeyEvent& event);
  void optionKeyUp(const QKeyEvent& event);
  void fitWindowToZoom();
  void placeWithinScreen(QSize size, QPoint centre);
  void followWindowState();  // the picture's zoom and the full-screen mark follow the window
  void followScreen();       // the display interval of the screen the window is on

  std::unique_ptr<Machine> emulator;  // the board and its processor
  std::unique_ptr<FrameLoop> frameLoop;
  X11WindowWatch destroyedByOthers{*this, [this] { Form_Unload(); }};  // ends as a close does
  StartOptions start;
  int zoomChoice = 1;                      // the zoom chosen for the window outside full screen
  bool maximisedBeforeFullScreen = false;  // what leaving full screen goes back to
  bool zoomFitPending = false;             // the window is to take the zoom once it is restored
  QString picturesFolder;
  QString screenshotPath;
  std::array<bool, 256> optionKeysDown{};  // by key code; forgotten when the window loses focus

  PictureBox* picScreen = nullptr;
  QAction* mnuFileReset = nullptr;
  QAction* mnuFileExit = nullptr;
  QAction* mnuFrameSkip1 = nullptr;
  QAction* mnuFrameSkip2 = nullptr;
  QAction* mnuFrameSkip3 = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QAction* mnuOptionsRealTime = nullptr;
  QAction* mnuOptionsPause = nullptr;
  std::array<QAction*, PictureBox::kMaxZoom> mnuOptionsZoom{};  // zoom 1 to 4
  QAction* mnuOptionsFullScreen = nullptr;
  QAction* mnuOptionsScreenshot = nullptr;
};

}  // namespace vorlix
