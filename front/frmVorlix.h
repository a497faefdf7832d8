// The main window: the picture, the menus and the About box and the key handlers; its frame loop
// (FrameLoop.h) drives the machine. Everything runs on the user-interface thread; window events
// are served only in the pump between two frames, so no handler sees a half-run frame. The
// player's comforts (real time, pause, zoom, full screen, screenshots, ROM folders, notes over the
// picture, remembered settings) live in the Options menu and on keys that no cabinet control
// uses; left alone, they change nothing and save nothing.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "FrameLoop.h"
#include "MessageOverlay.h"
#include "PictureBox.h"
#include "RomFolders.h"
#include "Settings.h"
#include "vorlix.h"

class QAction;
class QMenu;

namespace vorlix {

class frmVorlix : public QMainWindow {
  Q_OBJECT

 public:
  // How the loop leaves the process, reads the time and waits; tests put in their own.
  using Hooks = FrameLoop::Hooks;

  // The start options and what settings holds apply in Form_Load; left at their defaults, they
  // change nothing. Without a store of its own the window reads and saves no settings.
  explicit frmVorlix(Hooks hooks = {}, StartOptions options = {}, Settings settings = {});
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

  // --- Options menu: ROM folders, notes and settings (frmVorlix.cpp) ---------------------------
  void mnuOptionsOpenFolder_Click();  // the platform's folder dialog, then openRomFolder
  void mnuOptionsClearRecent_Click();
  void mnuOptionsMessages_Click();
  void mnuOptionsResetSettings_Click();  // asks first, then resetSettings
  // Starts folder's ROM set as start-up starts one (the same checks, the wait cursor): a fresh
  // machine, which takes the running one's place only when every file loaded, then a new run.
  // On a fault the message box lists the faults and the running machine carries on as it was.
  // True when the new set runs.
  bool openRomFolder(const std::filesystem::path& folder);
  // The defaults back, the window as it starts without a settings file, and the file removed.
  void resetSettings();
  const std::filesystem::path& romFolder() const { return runningFolder; }  // absolute
  const std::vector<std::filesystem::path>& recentFolders() const { return recent; }
  // A note over the picture for about two seconds, when notes are on: one call for every part
  // of the window that has something to say.
  void showMessage(const QString& text);
  const MessageOverlay& messages() const { return *overlay; }

  // --- Keyboard: the entry of keyState at a key code follows that key --------------------------
  void Form_KeyDown(int keyCode, int shift);
  void Form_KeyUp(int keyCode, int shift);
  void picScreen_KeyDown(int keyCode, int shift);
  void picScreen_KeyUp(int keyCode, int shift);

  Machine& machine() { return *emulator; }
  PictureBox* picture() const { return picScreen; }
  FrameLoop& loop() { return *frameLoop; }
  // The player's choices as the menus show them now.
  const Options& options() const { return choices; }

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
  // A folder, or one of its six ROM files, dropped on the window opens that folder.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void setFrameSkip(std::int32_t skip);
  void setZoomChoice(int zoom, bool fitWindow);
  void waitCursor(bool busy);
  // The faults in a message box and on standard error, as start-up reports them.
  void reportRomFault(const StartupReport& report);
  StartupReport startRomSet();   // start-up's load: the folder given, else the working one
  void commandKey(int keyCode);  // a key of the Options menu, pressed (not repeated)
  // Options keys act on their first press only. A press while the key is already down is a
  // repeat, whether or not the platform marks it so (an X server asked for detectable repeat
  // sends repeated presses unmarked).
  void optionKeyDown(const QKeyEvent& event);
  void optionKeyUp(const QKeyEvent& event);
  void fitWindowToZoom();
  void followWindowState();     // the picture's zoom and the full-screen mark follow the window
  QRect startGeometry() const;  // the window as it opens without a saved place
  QRect placedOnScreen(QRect wanted) const;  // moved and shrunk onto the desktop
  void updateRecentMenu();

  // --- What is saved, and when (frmVorlix.cpp)
  // ---------------------------------------------------- Only what the player changed: every choice
  // that differs from what the file holds (or, for one named on the command line, from what the run
  // started with), the size and place at the end when they changed, the folders when one opens.
  void rememberChoices();
  void rememberWindow();
  void rememberFolders();
  struct Place {
    QRect normal;  // the size and place outside maximised and full screen
    bool maximised = false;
    bool operator==(const Place&) const = default;
  };
  Place placeNow() const;
  // Where the control bindings are read from and saved to the store: the defaults at start,
  // what the file holds, and each change the player makes.
  void restoreBindings(const Remembered& saved);
  void rememberBindings();

  std::unique_ptr<Machine> emulator;  // the board and its processor
  std::unique_ptr<FrameLoop> frameLoop;
  StartOptions start;
  Settings settings;
  Options choices;            // the zoom among them is the window's outside full screen
  Options savedChoices;       // what the store holds, as far as this run knows
  Place savedPlace;           // the same for the window's size and place
  bool playerActing = false;  // the start's choices are applied: what changes now is the player's
  std::filesystem::path runningFolder;        // the running set's folder, absolute
  std::filesystem::path lastFolder;           // the last folder opened from the window
  std::vector<std::filesystem::path> recent;  // most recent first
  MessageOverlay* overlay = nullptr;
  bool maximisedBeforeFullScreen = false;  // what leaving full screen goes back to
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
  std::array<QAction*, kZoom.last> mnuOptionsZoom{};  // zoom 1 to 4
  QAction* mnuOptionsFullScreen = nullptr;
  QAction* mnuOptionsScreenshot = nullptr;
  QAction* mnuOptionsOpenFolder = nullptr;
  QMenu* mnuOptionsRecent = nullptr;
  std::array<QAction*, kRecentFolders> mnuOptionsRecentFolder{};
  QAction* mnuOptionsClearRecent = nullptr;
  QAction* mnuOptionsMessages = nullptr;
  QAction* mnuOptionsResetSettings = nullptr;
};

}  // namespace vorlix
