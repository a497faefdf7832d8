// The main window: the picture, the menus and the About box and the key handlers; its frame loop
// (FrameLoop.h) drives the machine. Everything runs on the user-interface thread; window events
// and pads are served only in the pump between two frames, so no handler sees a half-run frame.
// The player's comforts (real time, pause, zoom, full screen, screenshots, controls) live in the
// Options menu and on keys that no cabinet control uses; left alone, they change nothing.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>

#include "CommandLine.h"
#include "Controls.h"
#include "FrameLoop.h"
#include "PictureBox.h"
#include "X11WindowWatch.h"
#include "vorlix.h"

class QAction;
class QDialog;
class QMenu;
class QProxyStyle;
class QTimer;

namespace vorlix {

class ControlsDialog;
class Gamepads;

class frmVorlix : public QMainWindow {
  Q_OBJECT

 public:
  // How the loop leaves the process, reads the time and waits; tests put in their own.
  using Hooks = FrameLoop::Hooks;

  // The start options apply in Form_Load; left at their defaults, they change nothing.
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
  void mnuOptionsControls_Click();  // the Controls dialog; the loop waits while it is open
  void mnuOptionsPauseOnFocusLoss_Click();
  // The bindings in force: the defaults at start, then what the Controls dialog keeps.
  const Bindings& bindings() const { return controls.bindings(); }
  void setBindings(const Bindings& bindings) { controls.setBindings(bindings); }
  Gamepads& gamepads() { return *pads; }

  // --- Keyboard: keyState follows the keys and the controls bound to them ----------------------
  // The entry at a control's code follows the control (Controls.h), every other entry its key.
  // The first press of a window key (F10, F11, F12, P, Pause) also acts on the Options menu.
  void Form_KeyDown(const HostKey& key, int shift);
  void Form_KeyUp(const HostKey& key, int shift);
  void picScreen_KeyDown(const HostKey& key, int shift);
  void picScreen_KeyUp(const HostKey& key, int shift);

  Machine& machine() { return *emulator; }
  PictureBox* picture() const { return picScreen; }
  FrameLoop& loop() { return *frameLoop; }
  // The player's choices as the menus show them now.
  const Options& options() const { return choices; }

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
  void pollPads();
  void padInput(const Input& input, bool down);
  // Keys and buttons released in another window, or in a menu, never reach the picture: every
  // one is let go when the window loses the keyboard.
  void releaseInputs();
  void focusChanged(bool active);
  void fitWindowToZoom();
  void placeWithinScreen(QSize size, QPoint centre);
  void followWindowState();  // the picture's zoom and the full-screen mark follow the window
  void followScreen();       // the display interval of the screen the window is on

  std::unique_ptr<Machine> emulator;  // the board and its processor
  Controls controls;                  // the keys and pads that hold the cabinet controls
  std::unique_ptr<FrameLoop> frameLoop;
  X11WindowWatch destroyedByOthers{*this, [this] { Form_Unload(); }};  // ends as a close does
  StartOptions start;
  Options choices;  // the zoom among them is the window's outside full screen
  bool maximisedBeforeFullScreen = false;  // what leaving full screen goes back to
  bool zoomFitPending = false;             // the window is to take the zoom once it is restored
  QString picturesFolder;
  QString screenshotPath;
  std::unique_ptr<Gamepads> pads;
  QTimer* padTimer = nullptr;  // polls the pads when no pump does: stopped, or in a modal box
  bool padsPolled = false;     // by a pump since the timer last looked
  ControlsDialog* openControls = nullptr;  // while the Controls dialog is open
  bool pausedByFocus = false;  // the pause in force is the focus rule's, not the player's
  std::unique_ptr<QProxyStyle> menuBarStyle;

  PictureBox* picScreen = nullptr;
  QAction* mnuFileReset = nullptr;
  QAction* mnuFileExit = nullptr;
  QAction* mnuFrameSkip1 = nullptr;
  QAction* mnuFrameSkip2 = nullptr;
  QAction* mnuFrameSkip3 = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QAction* mnuOptionsRealTime = nullptr;
  QAction* mnuOptionsPause = nullptr;
  std::array<QAction*, kZoom.last> mnuOptionsZoom{};  // zoom 1 to 4
  QAction* mnuOptionsFullScreen = nullptr;
  QAction* mnuOptionsScreenshot = nullptr;
  QAction* mnuOptionsControls = nullptr;
  QAction* mnuOptionsPauseOnFocusLoss = nullptr;
};

}  // namespace vorlix
