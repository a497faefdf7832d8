#include "frmVorlix.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ControlsDialog.h"
#include "DebuggerWindow.h"
#include "KeyEvents.h"
#include "KeysText.h"
#include "PadPump.h"
#include "Screenshot.h"
#include "X11Keyboard.h"

// The icon's resource lives in a static library: naming it keeps it in the program.
static void initIconResource() {
  Q_INIT_RESOURCE(vorlix_icon);
}

namespace vorlix {

namespace {

constexpr int kClientWidth = 242;  // the client area below the menu bar, in pixels
constexpr int kClientHeight = 261;
constexpr double kMostRefreshRate = 1000.0;  // above this a screen's figure is taken as unknown

// The product name with its middle dot.
QString productCaption() {
  return QStringLiteral("Vor\u00B7lix");
}

// The icon, in every size the resource holds (data/icon.txt draws it).
QIcon vorlixIcon() {
  initIconResource();
  QIcon icon;
  const QDir sizes(QStringLiteral(":/vorlix"), QStringLiteral("vorlix-*.png"));
  for (const QString& name : sizes.entryList()) icon.addFile(sizes.filePath(name));
  return icon;
}

// Qt's own folder dialog checks the chosen folder by the name it shows, which for a name that is
// not UTF-8 is not the folder's own: such a folder is checked by its bytes instead.
class FolderDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1 && !QFileInfo::exists(chosen.front())) {
      std::error_code fault;
      const std::filesystem::path folder =
          folderFromShown(QFile::encodeName(chosen.front()).toStdString());
      if (std::filesystem::is_directory(folder, fault)) {
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
};

// The shift state handed to the key handlers: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers();
  return (held.testFlag(Qt::ShiftModifier) ? 1 : 0) | (held.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (held.testFlag(Qt::AltModifier) ? 4 : 0);
}

// While a run is in progress Alt alone leaves the keyboard with the picture: a tap of it would
// otherwise put the menu bar in charge of the arrows, with no menu open to show it. Alt with a
// menu's letter and the mouse open the menus as ever.
class MenuBarStyle : public QProxyStyle {
 public:
  explicit MenuBarStyle(std::function<bool()> running) : inRun(std::move(running)) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_MenuBar_AltKeyNavigation && inRun()) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

 private:
  std::function<bool()> inRun;
};

}  // namespace

frmVorlix::frmVorlix(Hooks hooks, StartOptions options, Settings store)
    : emulator(std::make_unique<Machine>()),
      controls(*emulator),
      start(std::move(options)),
      settings(std::move(store)),
      placement(*this, QSize(kClientWidth, kClientHeight)) {
  setObjectName(QStringLiteral("frmVorlix"));
  setWindowTitle(QStringLiteral("Form1"));
  setWindowIcon(vorlixIcon());
  useDetectableKeyRepeat();  // a held key never reads as released between its repeats
  // The window's back colour: the desktop's colour for an active window's surround.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Active, QPalette::Window));
  setPalette(colours);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  picScreen = new PictureBox(client);
  picScreen->setObjectName(QStringLiteral("picScreen"));
  picScreen->setGeometry(0, 0, 233, 281);  // the layout size, fitted by Form_Resize
  picScreen->setFocus();
  overlay = new MessageOverlay(*picScreen);
  setAcceptDrops(true);
  connect(picScreen, &PictureBox::keyDown, this,
          [this](QKeyEvent* event) { picScreen_KeyDown(hostKeyOf(*event), 0); });
  connect(picScreen, &PictureBox::keyUp, this,
          [this](QKeyEvent* event) { picScreen_KeyUp(hostKeyOf(*event), 0); });

  buildMenus();
  menuBarStyle = std::make_unique<MenuBarStyle>(
      [this] { return frameLoop && frameLoop->state() == FrameLoop::State::Running; });
  menuBar()->setStyle(menuBarStyle.get());

  padPump = std::make_unique<PadPump>(
      this, [this](const Input& input, bool down) { padInput(input, down); },
      [this] {
        if (openControls) openControls->setPads(padPump->gamepads().pads());
      });

  frameLoop = std::make_unique<FrameLoop>(
      *emulator, *picScreen,
      FrameLoop::Window{[this](std::string_view caption) {
                          setWindowTitle(QString::fromUtf8(caption.data(),
                                                           static_cast<qsizetype>(caption.size())));
                        },
                        [this] {
                          pollPadsBetweenFrames();  // a button, like a key, lands between frames
                          QCoreApplication::processEvents(QEventLoop::AllEvents);
                          betweenFrames();
                        },
                        [this] { emit frameDone(); },
                        [this](bool paused) {
                          mnuOptionsPause->setChecked(paused);
                          if (!paused) pausedByFocus = false;
                          overlay->setStandingMessage(paused ? QStringLiteral("Paused")
                                                             : QString());
                        },
                        [this] { picScreen->showChanges(); }},
      std::move(hooks));
  course = std::make_unique<Timeline>(*emulator, *picScreen);
  // With the debugger open its frames run through it, but for those of a movie and of rewind,
  // which it then no longer knows.
  frameLoop->setFrames({[this](double) {
                          if (!debugWindow) {
                            course->runFrame();
                          } else if (course->mode() == Timeline::Mode::Free &&
                                     !course->rewinding()) {
                            debugWindow->runFrame();
                          } else {
                            debuggerAround([this] { course->runFrame(); });
                          }
                        },
                        [this] {
                          if (debugWindow && course->mode() == Timeline::Mode::Free) {
                            debugWindow->resetMachine();
                          } else {
                            course->reset();
                          }
                        },
                        [this](double frameStart) { course->afterFrame(frameStart); }});
  followHeldKeys();
  followScreen();

  setGeometry(placement.startGeometry());
}

frmVorlix::~frmVorlix() {
  debugWindow.reset();  // it lets go of the loop it holds
  // The styles go before the menus do (the slot menus' with them).
  menuBar()->setStyle(nullptr);
  slotMenus.reset();
}

QAction* frmVorlix::addEntry(QMenu* menu, const char* name, const QString& caption,
                             void (frmVorlix::*handler)()) {
  auto* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  connect(action, &QAction::triggered, this, handler);
  return action;
}

void frmVorlix::buildMenus() {
  QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileReset = addEntry(mnuFile, "mnuFileReset", QStringLiteral("Reset 6502"),
                          &frmVorlix::mnuFileReset_Click);
  mnuFileExit =
      addEntry(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), &frmVorlix::mnuFileExit_Click);

  QMenu* mnuFrameSkip = menuBar()->addMenu(QStringLiteral("&FrameSkip"));
  mnuFrameSkip->setObjectName(QStringLiteral("mnuFrameSkip"));
  mnuFrameSkip1 =
      addEntry(mnuFrameSkip, "mnuFrameSkip1", QStringLiteral("1"), &frmVorlix::mnuFrameSkip1_Click);
  mnuFrameSkip2 =
      addEntry(mnuFrameSkip, "mnuFrameSkip2", QStringLiteral("2"), &frmVorlix::mnuFrameSkip2_Click);
  mnuFrameSkip3 =
      addEntry(mnuFrameSkip, "mnuFrameSkip3", QStringLiteral("3"), &frmVorlix::mnuFrameSkip3_Click);
  // Check marks, not radio dots: the handlers keep exactly one checked, so no action group.

  // The player's comforts. The keys shown after a tab are served by the key handlers, not as
  // shortcuts of the entries: a shortcut would take its key away from keyState.
  QMenu* mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
  mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
  mnuOptionsRealTime = addEntry(mnuOptions, "mnuOptionsRealTime", QStringLiteral("&Real time\tF10"),
                                &frmVorlix::mnuOptionsRealTime_Click);
  mnuOptionsPause = addEntry(mnuOptions, "mnuOptionsPause", QStringLiteral("&Pause\tP"),
                             &frmVorlix::mnuOptionsPause_Click);
  mnuOptions->addSeparator();
  for (int zoom = kZoom.first; zoom <= kZoom.last; ++zoom) {
    QAction* action = mnuOptions->addAction(QStringLiteral("Zoom &%1\u00D7").arg(zoom));
    action->setObjectName(QStringLiteral("mnuOptionsZoom%1").arg(zoom));
    connect(action, &QAction::triggered, this, [this, zoom] { mnuOptionsZoom_Click(zoom); });
    mnuOptionsZoom[static_cast<std::size_t>(zoom - 1)] = action;
  }
  mnuOptionsFullScreen =
      addEntry(mnuOptions, "mnuOptionsFullScreen", QStringLiteral("&Full screen\tF11"),
               &frmVorlix::mnuOptionsFullScreen_Click);
  mnuOptions->addSeparator();
  mnuOptionsScreenshot =
      addEntry(mnuOptions, "mnuOptionsScreenshot", QStringLiteral("&Screenshot\tF12"),
               &frmVorlix::mnuOptionsScreenshot_Click);
  mnuOptions->addSeparator();
  mnuOptionsControls = addEntry(mnuOptions, "mnuOptionsControls", QStringLiteral("&Controls\u2026"),
                                &frmVorlix::mnuOptionsControls_Click);
  mnuOptionsKeys = addEntry(mnuOptions, "mnuOptionsKeys", QStringLiteral("&Keys"),
                            &frmVorlix::mnuOptionsKeys_Click);
  mnuOptionsPauseOnFocusLoss = addEntry(mnuOptions, "mnuOptionsPauseOnFocusLoss",
                                        QStringLiteral("Pause when the window &loses the focus"),
                                        &frmVorlix::mnuOptionsPauseOnFocusLoss_Click);
  mnuOptionsDebugger = addEntry(mnuOptions, "mnuOptionsDebugger", QStringLiteral("De&bugger\u2026"),
                                &frmVorlix::mnuOptionsDebugger_Click);
  buildStateMenus(mnuOptions);

  // ROM folders, the notes over the picture and the settings, together.
  mnuOptions->addSeparator();
  mnuOptionsOpenFolder =
      addEntry(mnuOptions, "mnuOptionsOpenFolder", QStringLiteral("&Open ROM folder\u2026"),
               &frmVorlix::mnuOptionsOpenFolder_Click);
  mnuOptionsRecent = mnuOptions->addMenu(QStringLiteral("Recent fol&ders"));
  mnuOptionsRecent->setObjectName(QStringLiteral("mnuOptionsRecent"));
  mnuOptionsRecent->menuAction()->setObjectName(QStringLiteral("mnuOptionsRecent"));
  for (std::size_t i = 0; i < mnuOptionsRecentFolder.size(); ++i) {
    QAction* folder = mnuOptionsRecent->addAction(QString());
    folder->setObjectName(QStringLiteral("mnuOptionsRecentFolder%1").arg(i + 1));
    // The list may change before the slot runs to its end: the folder is read first.
    connect(folder, &QAction::triggered, this, [this, i] {
      const auto& recent = romSets.recentFolders();
      if (i < recent.size()) openRomFolder(std::filesystem::path(recent[i]));
    });
    mnuOptionsRecentFolder[i] = folder;
  }
  mnuOptionsRecent->addSeparator();
  mnuOptionsClearRecent =
      addEntry(mnuOptionsRecent, "mnuOptionsClearRecent", QStringLiteral("&Clear recent"),
               &frmVorlix::mnuOptionsClearRecent_Click);
  mnuOptions->addSeparator();
  mnuOptionsMessages =
      addEntry(mnuOptions, "mnuOptionsMessages", QStringLiteral("On-screen &messages"),
               &frmVorlix::mnuOptionsMessages_Click);
  mnuOptionsResetSettings =
      addEntry(mnuOptions, "mnuOptionsResetSettings", QStringLiteral("Reset se&ttings"),
               &frmVorlix::mnuOptionsResetSettings_Click);
  updateRecentMenu();
  mnuOptionsPause->setCheckable(true);
  for (const SwitchRow& row : kSwitchRows) {
    QAction* entry = this->*row.entry;
    entry->setCheckable(true);
    entry->setChecked(row.choice->byDefault);
  }
  for (const GroupRow& row : kGroupRows) {
    for (int value = row.choice->first; value <= row.choice->last; ++value) {
      (this->*row.entryOf)(value)->setCheckable(true);
    }
    if (row.defaultMarked) markGroup(row, row.choice->byDefault);
  }

  QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelpAbout =
      addEntry(mnuHelp, "mnuHelpAbout", QStringLiteral("About"), &frmVorlix::mnuHelpAbout_Click);

  // A menu takes the keyboard while it is open: what is held is let go, as on a focus loss.
  for (QMenu* menu : {mnuFile, mnuFrameSkip, mnuOptions, mnuHelp}) {
    connect(menu, &QMenu::aboutToShow, this, &frmVorlix::releaseInputs);
    connect(menu, &QMenu::aboutToShow, this, &frmVorlix::updateStateEntries);
  }
}

// --- Start-up and the frame loop -----------------------------------------------------------------

void frmVorlix::Form_Load() {
  setWindowTitle(productCaption());
  // What the file holds, then what the command line names: that wins for this run.
  const Remembered saved = settings.read();
  Options chosen = saved.choices;
  forEachChoiceMember([&](const auto& choice, auto member) {
    if (start.given(choice.key)) chosen.*member = start.choices.*member;
  });
  romSets.restore(saved.lastFolder, saved.recentFolders);
  updateRecentMenu();
  restoreBindings(saved);
  // Standard error is out of sight from the desktop entry: the entries are named once here too.
  if (!settings.badEntries().isEmpty()) {
    showMessage(QStringLiteral("Settings not used: %1 (the defaults instead)")
                    .arg(settings.badEntries().join(QStringLiteral(", "))));
  }

  const bool placeRestored = saved.window && !start.windowGeometryGiven;
  if (placeRestored) setGeometry(placement.placedOnScreen(*saved.window));
  mnuFrameSkip3_Click();
  applyGroups(chosen, placeRestored);  // before the window shows: the zoom sizes it
  if (placeRestored && saved.maximised) setWindowState(windowState() | Qt::WindowMaximized);
  // The window system's own options (-geometry) size the first window shown, within its maximum:
  // never past the screen, however large the size asked for.
  const QScreen* at = screen();
  setMaximumSize(at ? (chosen.fullScreen ? at->geometry() : at->availableGeometry()).size()
                    : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  if (!applyWindowStates(chosen, Taken::AtStart)) {
    show();
    // The native window has the options' geometry already; the widget learns it later.
    const QWindow* shown = windowHandle();
    if (at && !at->availableGeometry().contains(shown->frameGeometry())) {
      setGeometry(placement.placedOnScreen(shown->geometry()));
    }
  }
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  connect(windowHandle(), &QWindow::screenChanged, this, &frmVorlix::followScreen);
  Form_Resize();
  applySwitches(chosen, false);
  // The place is what the file holds, or what the window has now when there was none or the
  // command line's zoom resized it: a place that only follows from the choices needs no entry.
  savedPlace = placeRestored && !start.given(kZoom.key)
                   ? Placement::Place{*saved.window, saved.maximised}
                   : placement.now();
  savedChoices = choices;  // a choice named on the command line stays unsaved until changed
  playerActing = true;
  // Draws the window before the slow start-up; a Reset here is ignored, an Exit ends the program.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (frameLoop->state() == FrameLoop::State::Ended) return;

  const StartupReport report = startRomSet();
  if (!report.ok()) {
    reportRomFault(report);
    frameLoop->end(EXIT_FAILURE);
    return;
  }
  emulator->reset6502();
  if (start.debug) {
    mnuOptionsDebugger_Click();
    debugWindow->stop();  // before the first instruction: at the reset vector
  }
  frameLoop->run();
}

// Without a folder named, the working folder's set starts, or the last one opened where that
// holds no ROM file at all (RomSets::startUp), said over the picture too.
StartupReport frmVorlix::startRomSet() {
  RomSets::Started started = romSets.startUp(*emulator, start.romFolder, start.folderGiven,
                                             [this](bool busy) { waitCursor(busy); });
  if (started.fellBack) {
    showMessage(QStringLiteral("ROM folder: ") + shownName(started.report.folder.filename()));
  }
  return std::move(started.report);
}

void frmVorlix::waitCursor(bool busy) {
  if (busy) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

// A movie that plays holds its own Resets.
void frmVorlix::mnuFileReset_Click() {
  if (course->mode() == Timeline::Mode::Playing) return;
  frameLoop->reset();
}

void frmVorlix::reportRomFault(const StartupReport& report) {
  // The same text on standard error, for a start from a shell or a script.
  std::fprintf(stderr, "%s\n", report.message().c_str());
  std::fflush(stderr);
  messageBox(QMessageBox::Critical, QString::fromStdString(report.message()));
}

// --- Window, menus and About box -----------------------------------------------------------------

void frmVorlix::Form_Resize() {
  if (isMinimized()) return;
  const QWidget* client = centralWidget();
  picScreen->resize(client->width(), picScreen->height());
  picScreen->resize(picScreen->width(), client->height());
}

// A movie being recorded is saved before the program ends.
void frmVorlix::Form_Unload() {
  if (course->mode() == Timeline::Mode::Recording) mnuOptionsStopRecording_Click();
  rememberWindow();
  frameLoop->end(EXIT_SUCCESS);
}

void frmVorlix::mnuFileExit_Click() {
  Form_Unload();
}

void frmVorlix::setFrameSkip(std::int32_t skip) {
  choices.frameSkip = skip;
  emulator->frameSkip = skip;
  markFrameSkip();
  rememberChoices();
}

void frmVorlix::markFrameSkip() {
  markGroup(kGroupRows[0], emulator->frameSkip);
  markedFrameSkip = emulator->frameSkip;
}

// A movie that plays holds its own frame skip changes; the marks stay as the machine has it.
void frmVorlix::chooseFrameSkip(std::int32_t skip) {
  if (course->mode() == Timeline::Mode::Playing) {
    markFrameSkip();
  } else {
    setFrameSkip(skip);
  }
}
void frmVorlix::mnuFrameSkip1_Click() {
  chooseFrameSkip(1);
}
void frmVorlix::mnuFrameSkip2_Click() {
  chooseFrameSkip(2);
}
void frmVorlix::mnuFrameSkip3_Click() {
  chooseFrameSkip(3);
}

QString frmVorlix::aboutText() {
  return QStringLiteral("Vorlix v") + QLatin1String(kVersion) +
         QStringLiteral(
             "\r\n"
             "__________________\r\n"
             "\r\n"
             "An emulator of the Zarnoket arcade board: its 65C02 processor, memory map, "
             "input ports, tiles and sprites, run frame by frame in this window.\r\n"
             "Written by the Vorlix developers, who also wrote the board programs that "
             "come with it.");
}

void frmVorlix::mnuHelpAbout_Click() {
  messageBox(QMessageBox::Information, aboutText());
}

void frmVorlix::mnuOptionsKeys_Click() {
  messageBox(QMessageBox::Information, QString::fromStdString(keysText(bindings())));
}

int frmVorlix::execModal(QDialog& dialog) {
  frameLoop->showLatest();
  return dialog.exec();  // emulation waits here: the frame loop is inside the pump that called us
}

// The picture goes to the window system at most once per refresh of the screen that shows it.
void frmVorlix::followScreen() {
  const double rate = screen() ? screen()->refreshRate() : 0.0;
  frameLoop->setDisplayInterval(
      rate >= 1.0 && rate <= kMostRefreshRate ? 1.0 / rate : FrameLoop::kDefaultDisplayInterval);
}

// --- Options menu --------------------------------------------------------------------------------

void frmVorlix::mnuOptionsRealTime_Click() {
  choices.realTime = mnuOptionsRealTime->isChecked();
  followHeldKeys();
  if (playerActing) {
    showMessage(choices.realTime ? QStringLiteral("Real time on")
                                 : QStringLiteral("Real time off"));
  }
  rememberChoices();
}

void frmVorlix::mnuOptionsPause_Click() {
  pausedByFocus = false;  // the player's own choice from now on
  frameLoop->setPaused(mnuOptionsPause->isChecked());
  mnuOptionsPause->setChecked(frameLoop->paused());  // only a run can be paused
}

// A zoom chosen in full screen leaves it: the choice is for the window.
void frmVorlix::mnuOptionsZoom_Click(int zoom) {
  setZoomChoice(zoom, true);
  rememberChoices();
}

void frmVorlix::setZoomChoice(int zoom, bool fitWindow) {
  choices.zoom = std::clamp(zoom, kZoom.first, kZoom.last);
  markGroup(kGroupRows[1], choices.zoom);
  placement.setFitPending(fitWindow);  // until the window has the zoom's size
  if (isFullScreen()) {
    mnuOptionsFullScreen_Click();
  } else if (fitWindow) {
    placement.fitToZoom(choices.zoom);
  }
  followWindowState();
}

void frmVorlix::mnuOptionsFullScreen_Click() {
  placement.toggleFullScreen(choices.zoom);
  followWindowState();
}

void frmVorlix::mnuOptionsScreenshot_Click() {
  frameLoop->showLatest();  // the window shows the very picture that is saved
  const ScreenshotResult saved = saveScreenshot(
      picScreen->image(), picturesFolder.isEmpty() ? standardPicturesFolder() : picturesFolder,
      QDateTime::currentDateTime());
  if (saved.ok()) {
    screenshotPath = saved.path;
    showMessage(QStringLiteral("Screenshot saved: ") + QFileInfo(saved.path).fileName());
    return;
  }
  messageBox(QMessageBox::Warning, saved.fault);
}

// Read at every focus loss: off, a focus loss pauses nothing.
void frmVorlix::mnuOptionsPauseOnFocusLoss_Click() {
  choices.pauseOnFocusLoss = mnuOptionsPauseOnFocusLoss->isChecked();
  rememberChoices();
}

void frmVorlix::mnuOptionsControls_Click() {
  ControlsDialog dialog(controls.bindings(), this);
  dialog.setPads(padPump->gamepads().pads());
  openControls = &dialog;
  const int result = execModal(dialog);  // pads are read by the timer meanwhile
  openControls = nullptr;
  if (result == QDialog::Accepted) {
    controls.setBindings(dialog.bindings());
    rememberBindings();
  }
}

void frmVorlix::commandKey(int keyCode) {
  switch (keyCode) {
    case kF10KeyCode:
      mnuOptionsRealTime->trigger();
      break;
    case kPKeyCode:
    case kPauseKeyCode:
      mnuOptionsPause->trigger();
      break;
    case kF11KeyCode:
      mnuOptionsFullScreen->trigger();
      break;
    case kF12KeyCode:
      mnuOptionsScreenshot->trigger();
      break;
    case kQuickSaveKeyCode:
      mnuOptionsSaveState_Click(slotInUse);
      break;
    case kQuickLoadKeyCode:
      mnuOptionsLoadState_Click(slotInUse);
      break;
    case kFrameAdvanceKeyCode:
      mnuOptionsFrameAdvance_Click();
      break;
    case kRewindKeyCode:
      // Held while running, it rewinds (Timeline); paused, a press is one step.
      if (!course->rewindKept()) {
        showMessage(QStringLiteral("Rewind is off: Options \u203A Rewind"));
      } else if (emulator->ready() && course->mode() != Timeline::Mode::Free) {
        showMessage(rewindRefusal());
      } else if (frameLoop->paused()) {
        bool stepped = false;
        debuggerAround([&] { stepped = course->stepBack(); });
        if (stepped) picScreen->showChanges();
      }
      break;
    case kKeyEscape:
      // Escape stops emulation, and with it a movie that plays: what follows is the player's.
      if (course->mode() == Timeline::Mode::Playing) {
        showMessage(QStringLiteral("Movie stopped at frame %1 of %2")
                        .arg(course->framesPlayed())
                        .arg(course->framesToPlay()));
        endPlayback();
      }
      break;
    default:
      break;
  }
}

void frmVorlix::followWindowState() {
  choices.fullScreen = isFullScreen();
  mnuOptionsFullScreen->setChecked(choices.fullScreen);
  picScreen->setZoom(choices.fullScreen ? PictureBox::kZoomToFit : choices.zoom);
  overlay->followPicture();
  rememberChoices();
}

// --- ROM folders, notes and settings -------------------------------------------------------------

void frmVorlix::mnuOptionsOpenFolder_Click() {
  // Opens beside the last set, that one chosen: its neighbours are the likely next choice.
  const std::filesystem::path from = romSets.dialogStart();
  FolderDialog dialog(this, QStringLiteral("Open ROM folder"), shownName(from.parent_path()));
  dialog.setObjectName(QStringLiteral("openRomFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.selectFile(shownName(from));
  if (execModal(dialog) != QDialog::Accepted || dialog.selectedUrls().isEmpty()) return;
  openRomFolder(folderFromShown(folderFromUrl(dialog.selectedUrls().front())));
}

bool frmVorlix::openRomFolder(const std::filesystem::path& folder) {
  const FrameLoop::State state = frameLoop->state();
  if (state == FrameLoop::State::Starting || state == FrameLoop::State::Ended) return false;
  // The running machine is not touched until the new set has loaded in full.
  const auto fresh = std::make_unique<Machine>();
  const StartupReport report =
      RomSets::load(*fresh, folder, [this](bool busy) { waitCursor(busy); });
  if (!report.ok()) {
    reportRomFault(report);
    return false;
  }
  // A movie, the rewind ring's states and the state kept for an undo belong to the set they were
  // made on: a recording is saved, a playback ends, the rest is forgotten.
  if (course->mode() == Timeline::Mode::Recording) mnuOptionsStopRecording_Click();
  if (course->mode() == Timeline::Mode::Playing) course->stopPlayback();
  debugWindow.reset();  // its symbols are the other set's; closing it lets the game run on
  emulator->takeOver(*fresh);
  course->forget();
  controls.follow();
  updateStateEntries();
  romSets.opened(report);
  updateRecentMenu();
  rememberFolders();
  frameLoop->reset();  // the processor reset and the picture cleared, then a new run
  return true;
}

void frmVorlix::mnuOptionsClearRecent_Click() {
  romSets.clearRecent();
  updateRecentMenu();
  rememberFolders();
}

void frmVorlix::updateRecentMenu() {
  const auto& recent = romSets.recentFolders();
  for (std::size_t i = 0; i < mnuOptionsRecentFolder.size(); ++i) {
    QAction* entry = mnuOptionsRecentFolder[i];
    entry->setVisible(i < recent.size());
    if (i < recent.size()) {
      QString shown = shownName(recent[i]);
      shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a name's own & is no mnemonic
      entry->setText(QStringLiteral("&%1  %2").arg(i + 1).arg(shown));
    }
  }
  mnuOptionsRecent->setEnabled(!recent.empty());
}

void frmVorlix::mnuOptionsMessages_Click() {
  choices.messages = mnuOptionsMessages->isChecked();
  overlay->setMessagesOn(choices.messages);
  rememberChoices();
}

void frmVorlix::showMessage(const QString& text) {
  overlay->showMessage(text);
}

void frmVorlix::mnuOptionsResetSettings_Click() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Vorlix"),
                  QStringLiteral("Reset every setting? The Options and FrameSkip choices, the "
                                 "window's size and place, the control bindings and the recent "
                                 "folders go back to how Vorlix first starts, and the settings "
                                 "file is removed."),
                  QMessageBox::Reset | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Cancel);
  if (execModal(box) == QMessageBox::Reset) resetSettings();
}

void frmVorlix::resetSettings() {
  playerActing = false;  // nothing of this is the player's own choice to save
  settings.remove();
  applyWindowStates(Options{}, Taken::AtReset);
  if (isMaximized()) showNormal();
  for (const GroupRow& row : kGroupRows) (this->*row.take)(row.choice->byDefault, Taken::AtReset);
  setGeometry(placement.startGeometry());
  applySwitches(Options{}, true);
  romSets.forget();
  updateRecentMenu();
  restoreBindings(Remembered{});
  savedChoices = choices;
  savedPlace = placement.now();
  playerActing = true;
  showMessage(QStringLiteral("Settings reset"));
}

// --- The on/off choices, one row each ------------------------------------------------------------

// Each on/off choice bound to its entry in one row: the entry's check mark is the choice; its
// handler follows the choice and saves it (rememberChoices); the start (Form_Load) and the reset
// (resetSettings) set it by triggering the entry, or, for the window's own state, through the
// row's routine. A new on/off choice is its declaration in Choices.h, its entry and handler in
// buildMenus, and a row here.
const std::array<frmVorlix::SwitchRow, 5> frmVorlix::kSwitchRows{{
    {&kRealTime, &Options::realTime, &frmVorlix::mnuOptionsRealTime},
    {&kPauseOnFocusLoss, &Options::pauseOnFocusLoss, &frmVorlix::mnuOptionsPauseOnFocusLoss},
    {&kRewind, &Options::rewind, &frmVorlix::mnuOptionsRewind},
    {&kMessages, &Options::messages, &frmVorlix::mnuOptionsMessages},
    {&kFullScreen, &Options::fullScreen, &frmVorlix::mnuOptionsFullScreen,
     &frmVorlix::takeFullScreen},
}};

void frmVorlix::applySwitches(const Options& wanted, bool defaultsToo) {
  for (const SwitchRow& row : kSwitchRows) {
    if (row.takeWindowState) continue;
    QAction* entry = this->*row.entry;
    const bool value = wanted.*row.member;
    if (!defaultsToo && value == row.choice->byDefault) continue;
    if (entry->isChecked() != value) entry->trigger();
  }
}

bool frmVorlix::applyWindowStates(const Options& wanted, Taken moment) {
  bool shown = false;
  for (const SwitchRow& row : kSwitchRows) {
    if (!row.takeWindowState) continue;
    const bool value = wanted.*row.member;
    if (moment != Taken::AtReset && value == row.choice->byDefault) continue;
    (this->*row.takeWindowState)(value, moment);
    shown = true;
  }
  return shown && moment != Taken::AtReset;
}

// Leaving full screen at the reset goes back to the normal window, never to a maximised one.
void frmVorlix::takeFullScreen(bool on, Taken moment) {
  if (on == isFullScreen()) return;
  if (moment == Taken::AtReset) placement.forgetMaximised();
  mnuOptionsFullScreen_Click();
}

// --- The choices among values, one row each ------------------------------------------------------

// Each radio group bound to its entries in one row: the entry of the group's value is checked
// (markGroup); the entries' handlers take a value and save it (rememberChoices); the start
// (Form_Load) and the reset (resetSettings) give the row's routine the value. A new one is its
// declaration in Choices.h, its entries in buildMenus, its routine and a row here.
const std::array<frmVorlix::GroupRow, 2> frmVorlix::kGroupRows{{
    // No mark until the form's Load chooses frame skip 3.
    {&kFrameSkip, &Options::frameSkip, &frmVorlix::frameSkipEntry, &frmVorlix::takeFrameSkip,
     false},
    {&kZoom, &Options::zoom, &frmVorlix::zoomEntry, &frmVorlix::takeZoom, true},
}};

void frmVorlix::markGroup(const GroupRow& row, int value) {
  for (int n = row.choice->first; n <= row.choice->last; ++n) {
    (this->*row.entryOf)(n)->setChecked(n == value);
  }
}

void frmVorlix::applyGroups(const Options& wanted, bool placeRestored) {
  for (const GroupRow& row : kGroupRows) {
    const bool given = start.given(row.choice->key);
    const int value = wanted.*row.member;
    if (value == row.choice->byDefault && !given) continue;
    (this->*row.take)(value,
                      placeRestored && !given ? Taken::AtStartOverSavedPlace : Taken::AtStart);
  }
}

QAction* frmVorlix::frameSkipEntry(int skip) const {
  const std::array<QAction*, kFrameSkip.last - kFrameSkip.first + 1> entries{
      mnuFrameSkip1, mnuFrameSkip2, mnuFrameSkip3};
  return entries[static_cast<std::size_t>(std::clamp(skip, kFrameSkip.first, kFrameSkip.last) -
                                          kFrameSkip.first)];
}

QAction* frmVorlix::zoomEntry(int zoom) const {
  return mnuOptionsZoom[static_cast<std::size_t>(std::clamp(zoom, kZoom.first, kZoom.last) -
                                                 kZoom.first)];
}

void frmVorlix::takeFrameSkip(int skip, Taken) {
  setFrameSkip(skip);
}

// A zoom named on the command line sizes the window, even zoom 1 over a saved size; a saved
// zoom over the saved place keeps the saved size.
void frmVorlix::takeZoom(int zoom, Taken moment) {
  setZoomChoice(zoom, moment == Taken::AtStart);
}

// --- What is saved, and when ---------------------------------------------------------------------

void frmVorlix::rememberChoices() {
  if (!playerActing) return;
  forEachChoiceMember([&](const auto& choice, auto member) {
    if (choices.*member == savedChoices.*member) return;
    settings.save(choice, choices.*member);
    savedChoices.*member = choices.*member;
  });
}

void frmVorlix::rememberWindow() {
  if (!playerActing) return;
  const Placement::Place now = placement.now();
  if (now == savedPlace) return;
  settings.saveWindow(now.normal, now.maximised);
  savedPlace = now;
}

void frmVorlix::rememberFolders() {
  settings.saveFolders(romSets.lastFolder(), romSets.recentFolders());
}

void frmVorlix::restoreBindings(const Remembered& saved) {
  Bindings bindings = Bindings::defaults();
  for (const auto& entry : saved.controls) {
    const std::string& key = entry.first;  // a lambda cannot take a structured binding here
    const QString& text = entry.second;
    const auto info = std::find_if(kControls.begin(), kControls.end(),
                                   [&](const ControlInfo& control) { return key == control.key; });
    if (info == kControls.end()) continue;  // not one of ours: left in the file as it is
    Bindings read = bindings;
    const std::vector<std::string> faults = read.setText(info->control, text.toStdString());
    if (faults.empty()) {
      bindings = read;
      continue;
    }
    const std::string named = key + ": ";  // the key is said once, in the entry's name
    for (const std::string& fault : faults) {
      settings.warnBadEntry(
          QStringLiteral("%1/%2").arg(QLatin1String(Settings::kControlsGroup),
                                      QString::fromStdString(key)),
          QString::fromStdString(fault.starts_with(named) ? fault.substr(named.size()) : fault),
          QStringLiteral("that control's default is used"));
    }
  }
  controls.setBindings(bindings);
  savedBindings = bindings;
}

void frmVorlix::rememberBindings() {
  for (const ControlInfo& info : kControls) {
    const std::string text = controls.bindings().text(info.control);
    if (text == savedBindings.text(info.control)) continue;
    settings.saveControl(info.key, QString::fromStdString(text));
  }
  savedBindings = controls.bindings();
}

// --- Keyboard ------------------------------------------------------------------------------------

// A window key acts on its first press only. A press while the key is already down is a repeat,
// whether or not the platform marks it so (an X server asked for detectable repeat sends repeated
// presses unmarked).
void frmVorlix::Form_KeyDown(const HostKey& key, int) {
  const bool firstPress = controls.keyDown(key) && !key.autoRepeat;
  if (firstPress) commandKey(key.code);
}

// Without detectable repeat an X server sends a release before every repeated press; the key is
// still held.
void frmVorlix::Form_KeyUp(const HostKey& key, int) {
  if (!key.autoRepeat) controls.keyUp(key);
}

void frmVorlix::picScreen_KeyDown(const HostKey& key, int) {
  Form_KeyDown(key, 0);
}
void frmVorlix::picScreen_KeyUp(const HostKey& key, int) {
  Form_KeyUp(key, 0);
}

// --- The debugger ------------------------------------------------------------------------------

void frmVorlix::mnuOptionsDebugger_Click() {
  if (debugWindow) {
    debugWindow->raise();
    debugWindow->activateWindow();
    return;
  }
  if (!emulator->ready()) return;  // no ROM set runs
  DebuggerHost host;
  host.machine = emulator.get();
  host.picture = picScreen;
  host.romFolder = romSets.runningFolder();
  host.hold = [this](bool held) { holdForDebugger(held); };
  host.showPicture = [this] { picScreen->showChanges(); };
  host.execModal = [this](QDialog& dialog) { return execModal(dialog); };
  debugWindow = std::make_unique<DebuggerWindow>(std::move(host));
  // Deleted once the close is over, between two frames.
  connect(
      debugWindow.get(), &DebuggerWindow::closed, this, [this] { debugWindow.reset(); },
      Qt::QueuedConnection);
  debugWindow->placeBeside(*this);
  debugWindow->show();
}

void frmVorlix::debuggerAround(const std::function<void()>& change) {
  if (debugWindow) debugWindow->beforeMachineChange();
  change();
  if (debugWindow) debugWindow->machineChanged();
}

void frmVorlix::holdForDebugger(bool held) {
  frameLoop->setHeld(held);
  controls.setFrozen(held);
  if (held) {
    setWindowTitle(productCaption() + QStringLiteral(" - stopped in the debugger"));
    return;
  }
  const std::string_view caption = frameLoop->caption();
  setWindowTitle(caption.empty()
                     ? productCaption()
                     : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

// --- Pads and the focus --------------------------------------------------------------------------

void frmVorlix::pollPadsBetweenFrames() {
  padPump->pollBetweenFrames(frameLoop->lastFrameEnd(), frameLoop->pace().readInputsEveryFrame);
}

// Pads reach the machine only while the window has the focus, as keys do; while the Controls
// dialog is open, their presses go to it.
void frmVorlix::padInput(const Input& input, bool down) {
  if (openControls) {
    if (down) openControls->padPressed(input);
    return;
  }
  if (isActiveWindow()) controls.padInput(input, down);
}

void frmVorlix::releaseInputs() {
  controls.releaseAll();
  padPump->releaseAll();
}

// What pads did while the window was away is forgotten when it comes back: a button still held
// counts once pressed again. A pause made by the focus rule ends with the focus coming back; the
// player's own pause stays.
void frmVorlix::focusChanged(bool active) {
  if (active) {
    padPump->releaseAll();
    if (pausedByFocus) frameLoop->setPaused(false);
    pausedByFocus = false;
    return;
  }
  releaseInputs();
  if (choices.pauseOnFocusLoss && !frameLoop->paused()) {
    frameLoop->setPaused(true);
    pausedByFocus = frameLoop->paused();  // only a run can be paused
  }
}

// --- Platform events -----------------------------------------------------------------------------

void frmVorlix::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void frmVorlix::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restoring from the minimised state need not resize the window, yet the picture must fit.
  if (event->type() == QEvent::WindowStateChange) {
    placement.stateChanged(choices.zoom);
    Form_Resize();
    followWindowState();  // the window manager may enter or leave full screen by itself
  }
  if (event->type() == QEvent::ActivationChange) focusChanged(isActiveWindow());
}

void frmVorlix::dragEnterEvent(QDragEnterEvent* event) {
  if (RomSets::dropped(event->mimeData())) event->acceptProposedAction();
}

void frmVorlix::dropEvent(QDropEvent* event) {
  const std::optional<std::filesystem::path> folder = RomSets::dropped(event->mimeData());
  if (!folder) return;
  event->acceptProposedAction();
  // A movie dropped plays, a state dropped loads, once the drop is over (as below).
  const QString file = QFile::decodeName(folder->c_str());
  const QFileInfo dropped(file);
  if (dropped.isFile() && (dropped.suffix() == QLatin1String("vmovie") ||
                           dropped.suffix() == QLatin1String("vstate"))) {
    const bool movie = dropped.suffix() == QLatin1String("vmovie");
    QMetaObject::invokeMethod(
        this, [this, file, movie] { movie ? playMovie(file) : loadStateFile(file); },
        Qt::QueuedConnection);
    return;
  }
  // Once the drop is over: a new run started inside it would keep the other program's drag
  // waiting until that run ended.
  QMetaObject::invokeMethod(
      this, [this, opened = *folder] { openRomFolder(opened); }, Qt::QueuedConnection);
}

void frmVorlix::closeEvent(QCloseEvent* event) {
  event->accept();  // closing cannot be cancelled
  Form_Unload();
}

void frmVorlix::keyPressEvent(QKeyEvent* event) {
  Form_KeyDown(hostKeyOf(*event), shiftState(*event));
}

void frmVorlix::keyReleaseEvent(QKeyEvent* event) {
  Form_KeyUp(hostKeyOf(*event), shiftState(*event));
}

}  // namespace vorlix
