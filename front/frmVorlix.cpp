#include "frmVorlix.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ControlsDialog.h"
#include "Gamepads.h"
#include "KeyMap.h"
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

// How often the pads are read when no pump reads them: about once a frame.
constexpr int kPadPollMilliseconds = 16;

}  // namespace

frmVorlix::frmVorlix(Hooks hooks, StartOptions options)
    : emulator(std::make_unique<Machine>()), controls(*emulator), start(std::move(options)) {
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
  connect(picScreen, &PictureBox::keyDown, this,
          [this](QKeyEvent* event) { picScreen_KeyDown(hostKeyOf(*event), 0); });
  connect(picScreen, &PictureBox::keyUp, this,
          [this](QKeyEvent* event) { picScreen_KeyUp(hostKeyOf(*event), 0); });

  buildMenus();
  menuBarStyle = std::make_unique<MenuBarStyle>(
      [this] { return frameLoop && frameLoop->state() == FrameLoop::State::Running; });
  menuBar()->setStyle(menuBarStyle.get());

  pads =
      std::make_unique<Gamepads>([this](const Input& input, bool down) { padInput(input, down); },
                                 [this] {
                                   if (openControls) openControls->setPads(pads->pads());
                                 });
  padTimer = new QTimer(this);
  connect(padTimer, &QTimer::timeout, this, [this] {
    if (!padsPolled) pads->poll();
    padsPolled = false;
  });
  padTimer->start(kPadPollMilliseconds);

  frameLoop = std::make_unique<FrameLoop>(
      *emulator, *picScreen,
      FrameLoop::Window{[this](std::string_view caption) {
                          setWindowTitle(QString::fromUtf8(caption.data(),
                                                           static_cast<qsizetype>(caption.size())));
                        },
                        [this] {
                          pollPads();  // so that a button, like a key, lands between frames
                          QCoreApplication::processEvents(QEventLoop::AllEvents);
                        },
                        [this] { emit frameDone(); },
                        [this](bool paused) {
                          mnuOptionsPause->setChecked(paused);
                          if (!paused) pausedByFocus = false;
                        },
                        [this] { picScreen->showChanges(); }},
      std::move(hooks));
  followScreen();

  // Client area 242 x 261 below the menu bar, centred on the screen.
  const QSize size(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

frmVorlix::~frmVorlix() {
  menuBar()->setStyle(nullptr);  // the style goes before the menu bar does
}

void frmVorlix::buildMenus() {
  auto entry = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileReset =
      entry(mnuFile, "mnuFileReset", QStringLiteral("Reset 6502"), &frmVorlix::mnuFileReset_Click);
  mnuFileExit =
      entry(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), &frmVorlix::mnuFileExit_Click);

  QMenu* mnuFrameSkip = menuBar()->addMenu(QStringLiteral("&FrameSkip"));
  mnuFrameSkip->setObjectName(QStringLiteral("mnuFrameSkip"));
  mnuFrameSkip1 =
      entry(mnuFrameSkip, "mnuFrameSkip1", QStringLiteral("1"), &frmVorlix::mnuFrameSkip1_Click);
  mnuFrameSkip2 =
      entry(mnuFrameSkip, "mnuFrameSkip2", QStringLiteral("2"), &frmVorlix::mnuFrameSkip2_Click);
  mnuFrameSkip3 =
      entry(mnuFrameSkip, "mnuFrameSkip3", QStringLiteral("3"), &frmVorlix::mnuFrameSkip3_Click);
  // Check marks, not radio dots: the handlers keep exactly one checked, so no action group.
  for (QAction* skip : {mnuFrameSkip1, mnuFrameSkip2, mnuFrameSkip3}) skip->setCheckable(true);

  // The player's comforts. The keys shown after a tab are served by the key handlers, not as
  // shortcuts of the entries: a shortcut would take its key away from keyState.
  QMenu* mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
  mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
  mnuOptionsRealTime = entry(mnuOptions, "mnuOptionsRealTime", QStringLiteral("&Real time\tF10"),
                             &frmVorlix::mnuOptionsRealTime_Click);
  mnuOptionsPause = entry(mnuOptions, "mnuOptionsPause", QStringLiteral("&Pause\tP"),
                          &frmVorlix::mnuOptionsPause_Click);
  mnuOptions->addSeparator();
  for (int zoom = kZoom.first; zoom <= kZoom.last; ++zoom) {
    QAction* action = mnuOptions->addAction(QStringLiteral("Zoom &%1\u00D7").arg(zoom));
    action->setObjectName(QStringLiteral("mnuOptionsZoom%1").arg(zoom));
    connect(action, &QAction::triggered, this, [this, zoom] { mnuOptionsZoom_Click(zoom); });
    mnuOptionsZoom[static_cast<std::size_t>(zoom - 1)] = action;
  }
  mnuOptionsFullScreen =
      entry(mnuOptions, "mnuOptionsFullScreen", QStringLiteral("&Full screen\tF11"),
            &frmVorlix::mnuOptionsFullScreen_Click);
  mnuOptions->addSeparator();
  mnuOptionsScreenshot =
      entry(mnuOptions, "mnuOptionsScreenshot", QStringLiteral("&Screenshot\tF12"),
            &frmVorlix::mnuOptionsScreenshot_Click);
  mnuOptions->addSeparator();
  mnuOptionsControls = entry(mnuOptions, "mnuOptionsControls", QStringLiteral("&Controls\u2026"),
                             &frmVorlix::mnuOptionsControls_Click);
  mnuOptionsPauseOnFocusLoss = entry(mnuOptions, "mnuOptionsPauseOnFocusLoss",
                                     QStringLiteral("Pause when the window &loses the focus"),
                                     &frmVorlix::mnuOptionsPauseOnFocusLoss_Click);
  for (QAction* choice :
       {mnuOptionsRealTime, mnuOptionsPause, mnuOptionsFullScreen, mnuOptionsPauseOnFocusLoss}) {
    choice->setCheckable(true);
  }
  for (QAction* zoom : mnuOptionsZoom) zoom->setCheckable(true);
  mnuOptionsZoom[static_cast<std::size_t>(kZoom.byDefault - 1)]->setChecked(true);

  QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelpAbout =
      entry(mnuHelp, "mnuHelpAbout", QStringLiteral("About"), &frmVorlix::mnuHelpAbout_Click);

  // A menu takes the keyboard while it is open: what is held is let go, as on a focus loss.
  for (QMenu* menu : {mnuFile, mnuFrameSkip, mnuOptions, mnuHelp}) {
    connect(menu, &QMenu::aboutToShow, this, &frmVorlix::releaseInputs);
  }
}

// --- Start-up and the frame loop -----------------------------------------------------------------

void frmVorlix::Form_Load() {
  setWindowTitle(productCaption());
  const Options& chosen = start.choices;
  if (chosen.zoom != kZoom.byDefault) mnuOptionsZoom_Click(chosen.zoom);
  // The window system's own options (-geometry) size the first window shown, within its maximum:
  // never past the screen, however large the size asked for.
  const QScreen* at = screen();
  setMaximumSize(at ? (chosen.fullScreen ? at->geometry() : at->availableGeometry()).size()
                    : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  if (chosen.fullScreen) {
    mnuOptionsFullScreen_Click();
  } else {
    show();
    // The native window has the options' geometry already; the widget learns it later.
    const QWindow* shown = windowHandle();
    if (at && !at->availableGeometry().contains(shown->frameGeometry())) {
      placeWithinScreen(shown->geometry().size(), shown->geometry().center());
    }
  }
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  connect(windowHandle(), &QWindow::screenChanged, this, &frmVorlix::followScreen);
  Form_Resize();
  mnuFrameSkip3_Click();
  if (chosen.frameSkip != kFrameSkip.byDefault) setFrameSkip(chosen.frameSkip);
  if (chosen.realTime) mnuOptionsRealTime->trigger();
  if (chosen.pauseOnFocusLoss) mnuOptionsPauseOnFocusLoss->trigger();
  // Draws the window before the slow start-up; a Reset here is ignored, an Exit ends the program.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (frameLoop->state() == FrameLoop::State::Ended) return;

  const StartupReport report = emulator->initMachine(start.romFolder, [this](bool busy) {
    if (busy) {
      setCursor(Qt::WaitCursor);
    } else {
      unsetCursor();
    }
  });
  if (!report.ok()) {
    showStartupFault(report);
    return;
  }
  emulator->reset6502();
  frameLoop->run();
}

void frmVorlix::mnuFileReset_Click() {
  frameLoop->reset();
}

void frmVorlix::showStartupFault(const StartupReport& report) {
  // The same text on standard error, for a start from a shell or a script.
  std::fprintf(stderr, "%s\n", report.message().c_str());
  std::fflush(stderr);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Vorlix"),
                  QString::fromStdString(report.message()), QMessageBox::Ok, this);
  execModal(box);
  frameLoop->end(EXIT_FAILURE);
}

// --- Window, menus and About box -----------------------------------------------------------------

void frmVorlix::Form_Resize() {
  if (isMinimized()) return;
  const QWidget* client = centralWidget();
  picScreen->resize(client->width(), picScreen->height());
  picScreen->resize(picScreen->width(), client->height());
}

void frmVorlix::Form_Unload() {
  frameLoop->end(EXIT_SUCCESS);
}

void frmVorlix::mnuFileExit_Click() {
  Form_Unload();
}

void frmVorlix::setFrameSkip(std::int32_t skip) {
  mnuFrameSkip1->setChecked(skip == 1);
  mnuFrameSkip2->setChecked(skip == 2);
  mnuFrameSkip3->setChecked(skip == 3);
  choices.frameSkip = skip;
  emulator->frameSkip = skip;
}

void frmVorlix::mnuFrameSkip1_Click() {
  setFrameSkip(1);
}
void frmVorlix::mnuFrameSkip2_Click() {
  setFrameSkip(2);
}
void frmVorlix::mnuFrameSkip3_Click() {
  setFrameSkip(3);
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
  QMessageBox box(QMessageBox::Information, QStringLiteral("Vorlix"), aboutText(), QMessageBox::Ok,
                  this);
  execModal(box);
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
  frameLoop->setFrameRate(choices.realTime ? FrameLoop::kRealTimeRate : FrameLoop::kUnpaced);
}

void frmVorlix::mnuOptionsPause_Click() {
  pausedByFocus = false;  // the player's own choice from now on
  frameLoop->setPaused(mnuOptionsPause->isChecked());
  mnuOptionsPause->setChecked(frameLoop->paused());  // only a run can be paused
}

// A zoom chosen in full screen leaves it: the choice is for the window.
void frmVorlix::mnuOptionsZoom_Click(int zoom) {
  choices.zoom = std::clamp(zoom, kZoom.first, kZoom.last);
  for (int n = kZoom.first; n <= kZoom.last; ++n) {
    mnuOptionsZoom[static_cast<std::size_t>(n - 1)]->setChecked(n == choices.zoom);
  }
  zoomFitPending = true;  // until the window has the zoom's size
  if (isFullScreen()) {
    mnuOptionsFullScreen_Click();
  } else {
    fitWindowToZoom();
  }
  followWindowState();
}

void frmVorlix::mnuOptionsFullScreen_Click() {
  if (isFullScreen()) {
    if (maximisedBeforeFullScreen) {
      showMaximized();
    } else {
      showNormal();
      fitWindowToZoom();
    }
  } else {
    maximisedBeforeFullScreen = isMaximized();
    showFullScreen();
  }
  followWindowState();
}

void frmVorlix::mnuOptionsScreenshot_Click() {
  frameLoop->showLatest();  // the window shows the very picture that is saved
  const ScreenshotResult saved = saveScreenshot(
      picScreen->image(), picturesFolder.isEmpty() ? standardPicturesFolder() : picturesFolder,
      QDateTime::currentDateTime());
  if (saved.ok()) {
    screenshotPath = saved.path;
    return;
  }
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Vorlix"), saved.fault, QMessageBox::Ok,
                  this);
  execModal(box);
}

// Read at every focus loss: off, a focus loss pauses nothing.
void frmVorlix::mnuOptionsPauseOnFocusLoss_Click() {
  choices.pauseOnFocusLoss = mnuOptionsPauseOnFocusLoss->isChecked();
}

void frmVorlix::mnuOptionsControls_Click() {
  ControlsDialog dialog(controls.bindings(), this);
  dialog.setPads(pads->pads());
  openControls = &dialog;
  const int result = execModal(dialog);  // pads are read by the timer meanwhile
  openControls = nullptr;
  if (result == QDialog::Accepted) controls.setBindings(dialog.bindings());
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
    default:
      break;
  }
}

// Zoom n makes the client area n times the layout's 242 x 261, about the window's centre and
// within the screen; a maximised window keeps its size.
void frmVorlix::fitWindowToZoom() {
  zoomFitPending = isMaximized() || isFullScreen();
  if (zoomFitPending) return;
  placeWithinScreen(QSize(kClientWidth * choices.zoom,
                          kClientHeight * choices.zoom + menuBar()->sizeHint().height()),
                    geometry().center());
}

// The window at most `size`, its frame included, about `centre`, and moved to lie within the
// screen's available area.
void frmVorlix::placeWithinScreen(QSize size, QPoint centre) {
  const QSize frame = frameGeometry().size() - geometry().size();
  const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600);
  QRect wanted(QPoint(0, 0), size.boundedTo(available.size() - frame));
  wanted.moveCenter(centre);
  wanted.moveLeft(std::clamp(wanted.left(), available.left(),
                             std::max(available.left(), available.right() - wanted.width())));
  wanted.moveTop(std::clamp(wanted.top(), available.top(),
                            std::max(available.top(), available.bottom() - wanted.height())));
  setGeometry(wanted);
}

void frmVorlix::followWindowState() {
  choices.fullScreen = isFullScreen();
  mnuOptionsFullScreen->setChecked(choices.fullScreen);
  picScreen->setZoom(choices.fullScreen ? PictureBox::kZoomToFit : choices.zoom);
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

// --- Pads and the focus --------------------------------------------------------------------------

void frmVorlix::pollPads() {
  padsPolled = true;
  pads->poll();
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
  pads->releaseAll();
}

// What pads did while the window was away is forgotten when it comes back: a button still held
// counts once pressed again. A pause made by the focus rule ends with the focus coming back; the
// player's own pause stays.
void frmVorlix::focusChanged(bool active) {
  if (active) {
    pads->releaseAll();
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
    // A zoom chosen while maximised (or from full screen back to maximised) sizes the window once
    // it is a plain window again, so that the zoom ticked is the window's.
    if (zoomFitPending && (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized |
                                            Qt::WindowFullScreen)) == Qt::WindowNoState) {
      fitWindowToZoom();
    }
    Form_Resize();
    followWindowState();  // the window manager may enter or leave full screen by itself
  }
  if (event->type() == QEvent::ActivationChange) focusChanged(isActiveWindow());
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
