#include "frmVorlix.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "KeyMap.h"

namespace vorlix {

namespace {

constexpr int kClientWidth = 242;  // the client area below the menu bar, in pixels
constexpr int kClientHeight = 261;

// The product name with its middle dot.
QString productCaption() {
  return QStringLiteral("Vor\u00B7lix");
}

double steadySeconds() {
  using Seconds = std::chrono::duration<double>;
  return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void endProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);  // at once: no destructor, no further event, no frame
}

// "0.0": at least one digit, exactly one decimal, halves rounded away from zero.
QString rateCaption(double rate) {
  return productCaption() + QStringLiteral(" - ") +
         QString::number(std::round(rate * 10.0) / 10.0, 'f', 1) + QStringLiteral(" FPS");
}

// The shift state handed to the key handlers: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers();
  return (held.testFlag(Qt::ShiftModifier) ? 1 : 0) | (held.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (held.testFlag(Qt::AltModifier) ? 4 : 0);
}

}  // namespace

frmVorlix::frmVorlix(Hooks given) : hooks(std::move(given)), emulator(std::make_unique<Machine>()) {
  if (!hooks.exitProcess) hooks.exitProcess = endProcess;
  if (!hooks.clock) hooks.clock = steadySeconds;

  setObjectName(QStringLiteral("frmVorlix"));
  setWindowTitle(QStringLiteral("Form1"));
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
          [this](QKeyEvent* event) { picScreen_KeyDown(keyCodeOf(*event), 0); });
  connect(picScreen, &PictureBox::keyUp, this, [this](QKeyEvent* event) {
    if (!event->isAutoRepeat()) picScreen_KeyUp(keyCodeOf(*event), 0);
  });

  buildMenus();

  // Client area 242 x 261 below the menu bar, centred on the screen.
  const QSize size(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

frmVorlix::~frmVorlix() = default;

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

  QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelpAbout =
      entry(mnuHelp, "mnuHelpAbout", QStringLiteral("About"), &frmVorlix::mnuHelpAbout_Click);
}

// --- Start-up and the frame loop -----------------------------------------------------------------

void frmVorlix::Form_Load() {
  state = LoopState::Starting;
  setWindowTitle(productCaption());
  show();
  Form_Resize();
  mnuFrameSkip3_Click();
  pumpEvents();  // draws the window before the slow start-up; a Reset here is ignored
  if (state == LoopState::Ended) return;

  const StartupReport report = emulator->initMachine(".", [this](bool busy) {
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
  runLoop();
}

void frmVorlix::runLoop() {
  do {
    newRunRequested = false;
    state = LoopState::Running;
    runFrames();
  } while (newRunRequested && state == LoopState::Running);
  if (state == LoopState::Running) state = LoopState::Stopped;
}

void frmVorlix::runFrames() {
  std::int64_t tally = 0;
  double accumulated = 0.0;
  while (emulator->board.keyState[kKeyEscape] == 0) {
    const double frameStart = hooks.clock();
    emulator->runFrame(*picScreen);
    accumulated += hooks.clock() - frameStart;
    ++tally;
    // A clock too coarse to see the first frames leaves the caption as it was.
    const double rate = 1.0 / (accumulated / static_cast<double>(tally));
    if (std::isfinite(rate)) setWindowTitle(rateCaption(rate));
    emit frameDone();
    pumpEvents();
    if (newRunRequested || state == LoopState::Ended) return;
  }
}

void frmVorlix::pumpEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void frmVorlix::mnuFileReset_Click() {
  // While the ROM images are loading there is no machine to reset yet.
  if (state == LoopState::Starting || state == LoopState::Ended) return;
  emulator->reset(*picScreen);
  if (state == LoopState::Running) {
    newRunRequested = true;  // the loop starts the new run once the pump returns
  } else {
    runLoop();  // Stopped: the platform's own loop is running, so the run starts here
  }
}

void frmVorlix::showStartupFault(const StartupReport& report) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Vorlix"),
                  QString::fromStdString(report.message()), QMessageBox::Ok, this);
  box.exec();
  state = LoopState::Ended;
  hooks.exitProcess(EXIT_FAILURE);
}

// --- Window, menus and About box -----------------------------------------------------------------

void frmVorlix::Form_Resize() {
  if (isMinimized()) return;
  const QWidget* client = centralWidget();
  picScreen->resize(client->width(), picScreen->height());
  picScreen->resize(picScreen->width(), client->height());
}

void frmVorlix::Form_Unload() {
  state = LoopState::Ended;
  hooks.exitProcess(EXIT_SUCCESS);
}

void frmVorlix::mnuFileExit_Click() {
  Form_Unload();
}

void frmVorlix::setFrameSkip(std::int32_t skip) {
  mnuFrameSkip1->setChecked(skip == 1);
  mnuFrameSkip2->setChecked(skip == 2);
  mnuFrameSkip3->setChecked(skip == 3);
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
  return QStringLiteral(
      "Vorlix v0.0.2\r\n"
      "__________________\r\n"
      "\r\n"
      "An emulator of the Zarnoket arcade board: its 65C02 processor, memory map, input ports, "
      "tiles and sprites, run frame by frame in this window.\r\n"
      "Written by the Vorlix developers, who also wrote the board programs that come with it.");
}

void frmVorlix::mnuHelpAbout_Click() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Vorlix"), aboutText(), QMessageBox::Ok,
                  this);
  box.exec();  // emulation waits here: the frame loop is inside the pump that called us
}

// --- Keyboard ------------------------------------------------------------------------------------

void frmVorlix::Form_KeyDown(int keyCode, int) {
  if (keyCode >= 0 && keyCode <= 255) emulator->board.keyState[keyCode] = 1;
}

void frmVorlix::Form_KeyUp(int keyCode, int) {
  if (keyCode >= 0 && keyCode <= 255) emulator->board.keyState[keyCode] = 0;
}

void frmVorlix::picScreen_KeyDown(int keyCode, int) {
  Form_KeyDown(keyCode, 0);
}
void frmVorlix::picScreen_KeyUp(int keyCode, int) {
  Form_KeyUp(keyCode, 0);
}

// --- Platform events
// ------------------------------------------------------------------------------

void frmVorlix::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void frmVorlix::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restoring from the minimised state need not resize the window, yet the picture must fit.
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

void frmVorlix::closeEvent(QCloseEvent* event) {
  event->accept();  // closing cannot be cancelled
  Form_Unload();
}

void frmVorlix::keyPressEvent(QKeyEvent* event) {
  Form_KeyDown(keyCodeOf(*event), shiftState(*event));
}

void frmVorlix::keyReleaseEvent(QKeyEvent* event) {
  // X11 sends a release before every repeated press; the key is still held.
  if (!event->isAutoRepeat()) Form_KeyUp(keyCodeOf(*event), shiftState(*event));
}

}  // namespace vorlix
