// The main window: the picture, the menus and the About box and the key handlers; its frame loop
// (FrameLoop.h) drives the machine. Everything runs on the user-interface thread; window events
// and pads are served only in the pump between two frames, so no handler sees a half-run frame.
// The player's comforts (real time, pause, zoom, full screen, screenshots, controls, ROM folders,
// notes over the picture, remembered settings, saved states, rewind, frame advance, fast forward
// and movies) live in the Options menu and on keys that no cabinet control uses; left alone, they
// change nothing and save nothing.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "Controls.h"
#include "FrameLoop.h"
#include "MessageOverlay.h"
#include "PadPump.h"
#include "PictureBox.h"
#include "Placement.h"
#include "RomFolders.h"
#include "RomSets.h"
#include "Settings.h"
#include "SlotMenus.h"
#include "StateSlots.h"
#include "Timeline.h"
#include "X11WindowWatch.h"
#include "vorlix.h"

class QAction;
class QDialog;
class QMenu;
class QProxyStyle;
class QTimer;

namespace vorlix {

class ControlsDialog;
class DebuggerWindow;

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
  void mnuOptionsKeys_Click();  // the controls' bindings and the window's keys
  void mnuOptionsLoadStateFile_Click();
  void loadStateFile(const QString& file);  // chosen or dropped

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
  // The debugger's window beside this one (front/debugger/); opened again, it comes to the front.
  // Closing it lets the game run on.
  void mnuOptionsDebugger_Click();
  DebuggerWindow* debugger() const { return debugWindow.get(); }  // nullptr while closed
  // The bindings in force: the defaults at start, then what the Controls dialog keeps.
  const Bindings& bindings() const { return controls.bindings(); }
  void setBindings(const Bindings& bindings) { controls.setBindings(bindings); }
  Gamepads& gamepads() { return padPump->gamepads(); }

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
  const std::filesystem::path& romFolder() const { return romSets.runningFolder(); }  // absolute
  const std::vector<std::filesystem::path>& recentFolders() const {
    return romSets.recentFolders();
  }
  // A note over the picture for about two seconds, when notes are on: one call for every part
  // of the window that has something to say.
  void showMessage(const QString& text);
  const MessageOverlay& messages() const { return *overlay; }
  // --- Options menu: saved states, rewind and movies (frmVorlixStates.cpp) -----------------------
  // Slots 1 to 9 of the ROM set running; F5 saves and F8 loads the current slot, the one last
  // saved or loaded (1 at first). A load asks nothing, can be undone once, and starts a stopped
  // machine; a file that is refused changes nothing and a message box says why.
  void mnuOptionsSaveState_Click(int slot);
  void mnuOptionsLoadState_Click(int slot);
  void mnuOptionsUndoLoad_Click();
  // Rewind on makes the ring of recent states, off frees it: only then does Backspace rewind.
  void mnuOptionsRewind_Click();
  void mnuOptionsFrameAdvance_Click();  // also the backslash key: one frame while paused
  void mnuOptionsRecordMovie_Click();   // from here; asks for the file
  void mnuOptionsRecordMovieFromPowerOn_Click();
  void mnuOptionsStopRecording_Click();
  void mnuOptionsPlayMovie_Click();  // asks for the file; the verdict shows at its end
  // The movie commands without their file dialogs.
  void recordMovie(const QString& file, bool fromPowerOn);
  void playMovie(const QString& file);
  // Where the slots' folders go; empty (the default) for the user's data folder.
  void setStatesFolder(const QString& folder) { slotFiles = StateSlots(folder); }
  const StateSlots& stateSlots() const { return slotFiles; }
  int currentSlot() const { return slotInUse; }
  Timeline& timeline() { return *course; }

  // --- Keyboard: keyState follows the keys and the controls bound to them ----------------------
  // The entry at a control's code follows the control (Controls.h), every other entry its key.
  // The first press of a window key (KeyMap.h) also acts on the Options menu.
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
  // A folder, or one of its six ROM files, dropped on the window opens that folder.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void setFrameSkip(std::int32_t skip);     // the player's choice: the machine's, marked and saved
  void chooseFrameSkip(std::int32_t skip);  // a FrameSkip entry: while a movie plays, marks only
  void markFrameSkip();                     // the entries checked as the machine has it
  void setZoomChoice(int zoom, bool fitWindow);
  void waitCursor(bool busy);
  // The faults in a message box and on standard error, as start-up reports them.
  void reportRomFault(const StartupReport& report);
  StartupReport startRomSet();   // start-up's load: the folder given, else the working one
  void commandKey(int keyCode);  // a key of the Options menu, pressed (not repeated)
  // Between frames: the held window keys (rewind, fast forward) and the frame rate they give,
  // the frame-skip marks as the machine has it (a load or a movie may change it), and a movie's
  // end.
  void betweenFrames();
  void followHeldKeys();
  // A menu entry named for tests and settings, its handler connected.
  QAction* addEntry(QMenu* menu, const char* name, const QString& caption,
                    void (frmVorlix::*handler)());
  void buildStateMenus(QMenu* options);
  void updateStateEntries();  // what the machine's course allows now
  void resumeStopped();       // a stopped machine runs again after a load or a movie's start
  QString endPlayback();      // the movie stopped, its controls let go; its verdict
  void finishPlayback();
  QString askForMovie(const QString& title, bool writing);
  void messageBox(QMessageBox::Icon icon, const QString& text);  // modal: the loop waits
  QString rewindRefusal() const;  // Backspace while a movie records or plays
  void pollPadsBetweenFrames();
  void padInput(const Input& input, bool down);
  // Keys and buttons released in another window, or in a menu, never reach the picture: every
  // one is let go when the window loses the keyboard.
  void releaseInputs();
  void focusChanged(bool active);
  void followWindowState();  // the picture's zoom and the full-screen mark follow the window
  void followScreen();       // the display interval of the screen the window is on
  void updateRecentMenu();
  void holdForDebugger(bool held);  // the loop, the caption and the cabinet keys while stopped
  // A change of the machine from outside the debugger (a load, a rewind, a movie) with the
  // debugger open: a frame it stopped in is finished first, and its history starts again after.
  void debuggerAround(const std::function<void()>& change);

  // --- What is saved, and when (frmVorlix.cpp) ------------------------------------------------
  // Only what the player changed: every choice that differs from what the file holds (or, for one
  // named on the command line, from what the run started with), the size and place at the end
  // when they changed, the folders when one opens.
  void rememberChoices();
  // When a row's value is taken: at the start, at the start over the window's saved place (the
  // zoom then keeps the saved size), or at the reset.
  enum class Taken { AtStart, AtStartOverSavedPlace, AtReset };
  // The on/off choices, each bound in one row to its Options member and its entry. A choice that
  // is the window's own state (full screen) names the routine that takes it: the start takes it
  // in place of the window's first show, the reset first of all, and its mark follows the window
  // (followWindowState) rather than the entry.
  struct SwitchRow {
    const Switch* choice;
    bool Options::*member;
    QAction* frmVorlix::*entry;
    void (frmVorlix::*takeWindowState)(bool on, Taken moment) = nullptr;
  };
  static const std::array<SwitchRow, 5> kSwitchRows;
  // Triggers each entry whose mark differs from wanted; unless defaultsToo, only for the choices
  // that wanted changes from their defaults (the start: what was chosen before it stays). The
  // window's own states are left to applyWindowStates.
  void applySwitches(const Options& wanted, bool defaultsToo);
  // The rows of the window's own states: each one that wanted moves from its default (at the
  // start) or every one (at the reset) is taken. True when one of them showed the window.
  bool applyWindowStates(const Options& wanted, Taken moment);
  void takeFullScreen(bool on, Taken moment);
  // The choices among values (a radio group, an entry with a check mark per value), each bound in
  // one row to its Options member, its value's entry and the routine that takes a value.
  struct GroupRow {
    const Range* choice;
    int Options::*member;
    QAction* (frmVorlix::*entryOf)(int value) const;
    void (frmVorlix::*take)(int value, Taken moment);
    bool defaultMarked;  // the menus show the default's mark before the start
  };
  static const std::array<GroupRow, 2> kGroupRows;
  void markGroup(const GroupRow& row, int value);  // the value's entry checked, the others not
  // The start: each group that wanted (or the command line) moves from its default takes it.
  void applyGroups(const Options& wanted, bool placeRestored);
  QAction* frameSkipEntry(int skip) const;
  QAction* zoomEntry(int zoom) const;
  void takeFrameSkip(int skip, Taken moment);
  void takeZoom(int zoom, Taken moment);
  void rememberWindow();
  void rememberFolders();
  // The control bindings: the defaults, with each control the file holds in place of its own
  // (a bad entry warned about, that control left at its default); saved a control at a time
  // when the player changed it.
  void restoreBindings(const Remembered& saved);
  void rememberBindings();

  std::unique_ptr<Machine> emulator;  // the board and its processor
  Controls controls;                  // the keys and pads that hold the cabinet controls
  std::unique_ptr<FrameLoop> frameLoop;
  X11WindowWatch destroyedByOthers{*this, [this] { Form_Unload(); }};  // ends as a close does
  StartOptions start;
  Settings settings;
  Options choices;              // the zoom among them is the window's outside full screen
  Options savedChoices;         // what the store holds, as far as this run knows
  Placement::Place savedPlace;  // the same for the window's size and place
  Placement placement;          // the window's size and place, zoom and full screen
  Bindings savedBindings = Bindings::defaults();  // and for the control bindings
  bool playerActing = false;  // the start's choices are applied: what changes now is the player's
  std::int32_t markedFrameSkip = 0;  // the frame skip the FrameSkip entries show
  RomSets romSets;  // the running set's folder, the last one opened, the recent ones
  MessageOverlay* overlay = nullptr;
  QString picturesFolder;
  QString screenshotPath;
  std::unique_ptr<PadPump> padPump;        // the pads, read between frames and by a timer
  ControlsDialog* openControls = nullptr;  // while the Controls dialog is open
  bool pausedByFocus = false;  // the pause in force is the focus rule's, not the player's
  std::unique_ptr<QProxyStyle> menuBarStyle;
  std::unique_ptr<Timeline> course;  // rewind, undo and movies
  StateSlots slotFiles;
  int slotInUse = 1;
  QString movieFile;                            // the movie being recorded or played
  double heldKeysRate = FrameLoop::kUnpaced;    // the frame rate that real time and the keys ask
  std::unique_ptr<DebuggerWindow> debugWindow;  // while the debugger is open

  PictureBox* picScreen = nullptr;
  QAction* mnuFileReset = nullptr;
  QAction* mnuFileExit = nullptr;
  QAction* mnuFrameSkip1 = nullptr;
  QAction* mnuFrameSkip2 = nullptr;
  QAction* mnuFrameSkip3 = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QAction* mnuOptionsKeys = nullptr;
  QAction* mnuOptionsLoadStateFile = nullptr;
  QAction* mnuOptionsRealTime = nullptr;
  QAction* mnuOptionsPause = nullptr;
  std::array<QAction*, kZoom.last> mnuOptionsZoom{};  // zoom 1 to 4
  QAction* mnuOptionsFullScreen = nullptr;
  QAction* mnuOptionsScreenshot = nullptr;
  QAction* mnuOptionsControls = nullptr;
  QAction* mnuOptionsPauseOnFocusLoss = nullptr;
  QAction* mnuOptionsDebugger = nullptr;
  QAction* mnuOptionsOpenFolder = nullptr;
  QMenu* mnuOptionsRecent = nullptr;
  std::array<QAction*, kRecentFolders> mnuOptionsRecentFolder{};
  QAction* mnuOptionsClearRecent = nullptr;
  QAction* mnuOptionsMessages = nullptr;
  QAction* mnuOptionsResetSettings = nullptr;
  std::unique_ptr<SlotMenus> slotMenus;  // Save state and Load state, a slot an entry
  QAction* mnuOptionsUndoLoad = nullptr;
  QAction* mnuOptionsRewind = nullptr;
  QAction* mnuOptionsFrameAdvance = nullptr;
  QAction* mnuOptionsRecordMovie = nullptr;
  QAction* mnuOptionsRecordMovieFromPowerOn = nullptr;
  QAction* mnuOptionsStopRecording = nullptr;
  QAction* mnuOptionsPlayMovie = nullptr;
};

}  // namespace vorlix
