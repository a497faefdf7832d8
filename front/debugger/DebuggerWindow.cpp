#include "DebuggerWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "MemoryView.h"
#include "VideoViews.h"

namespace vorlix {

namespace {

// The views follow the machine as often as a display of 60 Hz shows it.
constexpr int kRefreshMilliseconds = 16;

QString hex(std::int64_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString flagsText(std::uint8_t p) {
  static constexpr char kNames[] = "NV-BDIZC";
  QString text;
  for (int bit = 7; bit >= 0; --bit) {
    const bool set = (p >> bit) & 1;
    text += set ? QChar(kNames[7 - bit]) : QChar(QChar(kNames[7 - bit]).toLower());
  }
  return text;
}

}  // namespace

DebuggerWindow::DebuggerWindow(DebuggerHost given, QWidget* parent)
    : QMainWindow(parent),
      host(std::move(given)),
      machine(*host.machine),
      moment(std::make_unique<Board>()) {
  setObjectName(QStringLiteral("frmDebugger"));
  setWindowTitle(QStringLiteral("Vor\u00B7lix debugger"));
  setAttribute(Qt::WA_QuitOnClose, false);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  registers = new QLabel(this);
  registers->setObjectName(QStringLiteral("registers"));
  registers->setFont(fixed);
  registers->setTextInteractionFlags(Qt::TextSelectableByMouse);

  views = new QTabWidget(this);
  views->setObjectName(QStringLiteral("debuggerViews"));
  memoryView = new MemoryView(machine, views);
  tileView = new TileView(machine.board, views);
  spriteView = new SpriteView(machine.board, views);
  paletteView = new PaletteView(machine.board, views);
  playfieldView = new PlayfieldView(machine.board, views);
  views->addTab(memoryView, QStringLiteral("&Memory"));
  views->addTab(tileView, QStringLiteral("&Tiles"));
  views->addTab(spriteView, QStringLiteral("&Sprites"));
  views->addTab(paletteView, QStringLiteral("P&alette"));
  views->addTab(playfieldView, QStringLiteral("P&layfield"));
  auto showInMemory = [this](std::int32_t address) {
    views->setCurrentWidget(memoryView);
    memoryView->goTo(address);
  };
  connect(spriteView, &SpriteView::showMemory, this, showInMemory);
  connect(playfieldView, &PlayfieldView::showMemory, this, showInMemory);
  connect(views, &QTabWidget::currentChanged, this, [this] { refreshViews(); });

  auto* code = new QWidget(this);
  auto* codeLayout = new QVBoxLayout(code);
  codeLayout->addWidget(registers);
  codeLayout->addStretch(1);
  auto* split = new QSplitter(this);
  split->addWidget(code);
  split->addWidget(views);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);

  status = new QLabel(this);
  status->setObjectName(QStringLiteral("debuggerStatus"));
  statusBar()->addWidget(status, 1);

  buildActions();
  refreshTimer = new QTimer(this);
  connect(refreshTimer, &QTimer::timeout, this, [this] {
    if (!isStopped) refreshViews();
  });
  refreshTimer->start(kRefreshMilliseconds);
  resize(900, 620);
  updateCommands();
  refreshViews();
}

DebuggerWindow::~DebuggerWindow() {
  if (isStopped) resume();
}

void DebuggerWindow::buildActions() {
  QToolBar* bar = addToolBar(QStringLiteral("Run"));
  bar->setObjectName(QStringLiteral("debuggerCommands"));
  auto add = [&](const char* name, const QString& caption, int key, void (DebuggerWindow::*act)()) {
    auto* action = bar->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);  // the game's window keeps its keys
    action->setToolTip(QStringLiteral("%1 (%2)").arg(caption.section(QLatin1Char('\t'), 0, 0),
                                                     QKeySequence(key).toString()));
    connect(action, &QAction::triggered, this, act);
    return action;
  };
  actRun = add("dbgRun", QStringLiteral("Run"), kRunKey, &DebuggerWindow::resume);
  actStop = add("dbgStop", QStringLiteral("Stop"), kStopKey, &DebuggerWindow::stop);
  actNextFrame =
      add("dbgNextFrame", QStringLiteral("Next frame"), kNextFrameKey, &DebuggerWindow::nextFrame);
}

// To the right of the game where it fits, else to its left, else at the screen's right edge.
void DebuggerWindow::placeBeside(const QWidget& game) {
  const QRect frame = game.frameGeometry();
  constexpr int kGap = 8;
  QPoint at(frame.right() + kGap, frame.top());
  if (const QScreen* screen = game.screen()) {
    const QRect room = screen->availableGeometry();
    const int outside = frameGeometry().width() - width();
    const int wide = width() + outside;
    if (at.x() + wide > room.right()) {
      at.setX(frame.left() - kGap - wide >= room.left()
                  ? frame.left() - kGap - wide
                  : std::max(room.left(), room.right() - wide));
    }
    if (at.y() + height() > room.bottom()) at.setY(std::max(room.top(), room.bottom() - height()));
  }
  move(at);
}

// --- Frames and commands -------------------------------------------------------------------------

void DebuggerWindow::runFrame() {
  if (isStopped) return;  // held: the frame loop runs none
  host.runFrame();
}

void DebuggerWindow::stop() {
  if (isStopped) return;
  isStopped = true;
  host.hold(true);
  stoppedHere();
}

void DebuggerWindow::resume() {
  if (!isStopped) return;
  isStopped = false;
  if (momentShown) {
    machine.board.redrawSurface(*host.picture);  // the picture as the renderer's own record says
    momentShown = false;
  }
  memoryView->model().markStop();
  host.hold(false);
  updateCommands();
  refreshViews();
}

void DebuggerWindow::nextFrame() {
  if (!isStopped) {
    stop();
    return;
  }
  if (momentShown) {
    machine.board.redrawSurface(*host.picture);
    momentShown = false;
  }
  host.runFrame();
  stoppedHere();
}

void DebuggerWindow::stoppedHere() {
  showMoment();
  updateCommands();
  refreshViews();
  memoryView->model().markStop();
}

// The renderer draws the game's picture only at a frame's end, on the frame skip: the picture of a
// stop is rendered from a copy of the board, so that the board's own record of what the picture
// shows, and so every frame still to run, stays as it would have been. On running on, the picture
// goes back to that record.
void DebuggerWindow::showMoment() {
  if (!machine.ready()) return;
  *moment = machine.board;
  moment->renderScreen(*host.picture);
  momentShown = true;
  if (host.showPicture) host.showPicture();
}

void DebuggerWindow::refreshViews() {
  ++refreshCount;
  updateRegisters();
  QWidget* shown = views->currentWidget();
  if (shown == memoryView) memoryView->refresh();
  if (shown == tileView) tileView->refresh();
  if (shown == spriteView) spriteView->refresh();
  if (shown == paletteView) paletteView->refresh();
  if (shown == playfieldView) playfieldView->refresh();
}

void DebuggerWindow::updateRegisters() {
  const m6502::CpuState& cpu = machine.cpu;
  registers->setText(QStringLiteral("PC $%1\nA  $%2\nX  $%3\nY  $%4\nSP $%5\nP  $%6 %7\n"
                                    "cycles %8\nframe %9")
                         .arg(hex(cpu.pc, 4), hex(cpu.a, 2), hex(cpu.x, 2), hex(cpu.y, 2),
                              hex(cpu.sp, 2), hex(cpu.p, 2), flagsText(cpu.p))
                         .arg(cpu.cycleCount)
                         .arg(machine.frameCount));
}

void DebuggerWindow::updateCommands() {
  actRun->setEnabled(isStopped);
  actStop->setEnabled(!isStopped);
  status->setText(isStopped ? QStringLiteral("Stopped at $%1").arg(hex(machine.cpu.pc, 4))
                            : QStringLiteral("Running"));
  memoryView->model().setEditor(
      isStopped ? std::function<bool(std::int32_t, std::uint8_t)>(
                      [this](std::int32_t address, std::uint8_t byte) {
                        machine.board.memory[static_cast<std::size_t>(address)] = byte;
                        return true;
                      })
                : nullptr);
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (isStopped) resume();
  emit closed();
}

}  // namespace vorlix
