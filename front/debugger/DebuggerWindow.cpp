/*
 * Runs the machine's frames through a Debugger while the window is open and turns each stop into a
 * held game, a picture of that moment and refreshed views. Frames come in through runFrame and
 * steps through command; both end in stopAt, which words the reason and passes on to stoppedHere.
 * isStopped decides which commands, edits and refreshes are live, and momentShown records that the
 * game's picture is a stop's render, to be put back by restorePicture before the machine runs
 * again. Log lines take a separate path: the sink fills a fixed ring during a frame and flushLog
 * empties it at a refresh.
 */
#include "DebuggerWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstring>

#include "CodeViews.h"
#include "MemoryView.h"
#include "VideoViews.h"

namespace vorlix {

namespace {

// The views follow the machine as often as a display of 60 Hz shows it.
constexpr int kRefreshMilliseconds = 16;

// Pads with zeros to at least the given digits and cuts nothing off: hex(10, 4) gives "000A",
// hex(0x1234, 2) gives "1234".
QString hex(std::int64_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The size is passed along because a string_view need not end in a null character.
QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The members are built in the order the header declares them, so host is filled before machine is
// bound to *host.machine, and machine before the Debugger takes it. host.machine must therefore
// not be null. In the body, the views, the status label and the actions must all exist before
// updateCommands and refreshViews, which use them without a check.
DebuggerWindow::DebuggerWindow(DebuggerHost given, QWidget* parent)
    : QMainWindow(parent),
      host(std::move(given)),
      machine(*host.machine),
      attached(std::make_unique<Debugger>(machine)),
      moment(std::make_unique<Board>()),
      logRing(std::make_unique<std::array<std::array<char, kLogWidth>, kLogLines>>()) {
  setObjectName(QStringLiteral("frmDebugger"));
  setWindowTitle(QStringLiteral("Vor\u00B7lix debugger"));
  // Closing this window does not count towards Qt's quitting when the last window closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Called for a logpoint in the middle of a frame, so it only copies into storage that already
  // exists. Slots fill from 0 up to logWaiting; once 256 lines wait, later ones are counted and
  // not stored until flushLog empties the ring.
  attached->setLogSink([this](std::string_view line) {
    const std::size_t slot = logWaiting % kLogLines;
    if (logWaiting >= kLogLines) {
      ++logDropped;
      return;
    }
    // A line longer than 160 bytes is cut there. No terminator is written, so flushLog relies on
    // the length kept beside the slot.
    const std::size_t length = std::min(line.size(), kLogWidth);
    std::memcpy((*logRing)[slot].data(), line.data(), length);
    logLengths[slot] = length;
    ++logWaiting;
  });

  buildViews();
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("debuggerStatus"));
  statusBar()->addWidget(status, 1);
  // Missing symbols do not keep the window from opening: the fault shows in the status bar for ten
  // seconds and the views work with what the debugger has.
  if (const std::optional<std::string> fault = attached->loadDebugInfoBeside(host.romFolder)) {
    statusBar()->showMessage(QStringLiteral("No symbols: ") + fromStd(*fault), 10000);
  }
  buildActions();

  refreshTimer = new QTimer(this);
  // Nothing is polled while stopped, since stoppedHere refreshes the views itself whenever the
  // stopped state changes.
  connect(refreshTimer, &QTimer::timeout, this, [this] {
    if (!isStopped) refreshViews();
  });
  refreshTimer->start(kRefreshMilliseconds);
  resize(1120, 720);
  updateCommands();
  // The disassembly gets its first rows here, because refreshViews leaves that view alone while
  // the machine runs.
  code->showAround(machine.cpu.pc);
  refreshViews();
}

// Closed in the middle of a frame, the rest of the frame runs without the breakpoints, so that the
// game's own frames start where frames start.
DebuggerWindow::~DebuggerWindow() {
  // Must come before the hold is released, or the game's own loop would start in the middle of a
  // frame. At a frame boundary finishFrame returns without touching the picture, so restorePicture
  // is called again below; a second call does nothing.
  finishFrame();
  if (isStopped) {
    restorePicture();
    isStopped = false;
    host.hold(false);
  }
}

void DebuggerWindow::buildViews() {
  views = new QTabWidget(this);
  views->setObjectName(QStringLiteral("debuggerViews"));
  memoryView = new MemoryView(machine, views);
  // A text that resolves to several addresses takes the memory view to the first one; a fault or
  // an empty result gives no address.
  memoryView->setLookUp([this](std::string_view text) -> std::optional<std::int32_t> {
    const WhereResolved found = attached->resolve(text);
    if (found.fault || found.where.addresses.empty()) return std::nullopt;
    return found.where.addresses.front();
  });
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
  // Connected only after the tabs are added: adding the first tab already emits currentChanged,
  // and refreshViews would then reach panels and a status label not yet created.
  connect(views, &QTabWidget::currentChanged, this, [this] { refreshViews(); });

  registersPanel = new RegistersPanel(*attached, this);
  code = new DisassemblyView(*attached, this);
  connect(code, &DisassemblyView::toggleBreakpoint, this, &DebuggerWindow::toggleBreakpoint);
  connect(code, &DisassemblyView::runToHere, this, &DebuggerWindow::runTo);
  // An edited register can move pc or change what is shown, so the whole stop display is rebuilt,
  // while the reason for the stop stays as it was.
  connect(registersPanel, &RegistersPanel::changed, this, [this] { stoppedHere(); });

  lists = new QTabWidget(this);
  lists->setObjectName(QStringLiteral("debuggerLists"));
  breakpoints = new BreakpointList(*attached, lists);
  calls = new CallStackView(*attached, lists);
  watchList = new WatchList(*attached, lists);
  logView = new QPlainTextEdit(lists);
  logView->setObjectName(QStringLiteral("debuggerLog"));
  logView->setReadOnly(true);
  // Beyond 5000 lines the text widget drops the oldest, so a busy logpoint cannot grow the log
  // without end.
  logView->setMaximumBlockCount(5000);
  lists->addTab(breakpoints, QStringLiteral("&Breakpoints"));
  lists->addTab(calls, QStringLiteral("&Call stack"));
  lists->addTab(watchList, QStringLiteral("&Watches"));
  lists->addTab(logView, QStringLiteral("L&og"));
  connect(breakpoints, &BreakpointList::changed, this, [this] { code->refresh(); });

  auto* left = new QWidget(this);
  auto* leftLayout = new QHBoxLayout(left);
  leftLayout->addWidget(registersPanel);
  leftLayout->addWidget(code, 1);
  auto* codeAndLists = new QSplitter(Qt::Vertical, this);
  codeAndLists->addWidget(left);
  codeAndLists->addWidget(lists);
  codeAndLists->setStretchFactor(0, 3);
  codeAndLists->setStretchFactor(1, 1);
  auto* split = new QSplitter(this);
  split->addWidget(codeAndLists);
  split->addWidget(views);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  // The two widths add up to 1120, the width the constructor gives the window.
  split->setSizes({600, 520});
  setCentralWidget(split);
}

void DebuggerWindow::buildActions() {
  QToolBar* bar = addToolBar(QStringLiteral("Commands"));
  bar->setObjectName(QStringLiteral("debuggerCommands"));
  // Puts one command on the toolbar with its key. The object name lets the action be found by
  // name, and the tooltip is made from the caption and the key.
  auto add = [&](const char* name, const QString& caption, QKeyCombination key, auto act) {
    auto* action = bar->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);  // the game's window keeps its keys
    action->setToolTip(QStringLiteral("%1 (%2)").arg(caption, QKeySequence(key).toString()));
    connect(action, &QAction::triggered, this, act);
    return action;
  };
  actRun = add("dbgRun", QStringLiteral("Run"), kRunKey, [this] { resume(); });
  actStop = add("dbgStop", QStringLiteral("Stop"), kStopKey, [this] { stop(); });
  bar->addSeparator();
  // updateCommands disables these while the machine runs, which turns off their shortcuts too.
  whileStopped = {
      add("dbgStepInto", QStringLiteral("Step into"), kStepIntoKey, [this] { stepInto(); }),
      add("dbgStepOver", QStringLiteral("Step over"), kStepOverKey, [this] { stepOver(); }),
      add("dbgStepOut", QStringLiteral("Step out"), kStepOutKey, [this] { stepOut(); }),
      add("dbgNextFrame", QStringLiteral("Next frame"), kNextFrameKey, [this] { nextFrame(); }),
      add("dbgStepBack", QStringLiteral("Step back"), kStepBackKey, [this] { stepBack(); }),
      add("dbgReverseContinue", QStringLiteral("Reverse-continue"), kReverseContinueKey,
          [this] { reverseContinue(); }),
      add("dbgRunToHere", QStringLiteral("Run to here"), kRunToHereKey,
          [this] {
            // selectedAddress gives -1 with no row selected, and then nothing runs.
            if (code->selectedAddress() >= 0) runTo(code->selectedAddress());
          }),
  };
  bar->addSeparator();
  add("dbgBreakpoint", QStringLiteral("Breakpoint"), kBreakpointKey, [this] {
    if (code->selectedAddress() >= 0) toggleBreakpoint(code->selectedAddress());
  });
  actTrace = bar->addAction(QStringLiteral("Trace\u2026"));
  actTrace->setObjectName(QStringLiteral("dbgTrace"));
  actTrace->setCheckable(true);
  actTrace->setToolTip(QStringLiteral("Write every instruction run to a file"));
  // Bound to triggered and not to toggled: setTrace calls setChecked itself, which does not emit
  // triggered, so it is not entered again.
  connect(actTrace, &QAction::triggered, this, [this](bool on) { setTrace(on); });
}

// To the right of the game where it fits, else to its left, else at the screen's right edge.
void DebuggerWindow::placeBeside(QWidget& game) {
  QRect frame = game.frameGeometry();
  constexpr int kGap = 8;
  QPoint at(frame.right() + kGap, frame.top());
  if (const QScreen* screen = game.screen()) {
    const QRect room = screen->availableGeometry();
    const int wide = width() + (frameGeometry().width() - width());
    // QRect's right() is the last pixel inside, so a screen 1920 wide from 0 ends at 1919. With
    // this window 1120 wide and the game's frame 800 wide at 0, the place to the right starts at
    // 807 and would reach 1927: it does not fit.
    const bool rightFits = at.x() + wide <= room.right();
    const bool leftFits = frame.left() - kGap - wide >= room.left();
    // Moves the game only if both windows and the gap fit on the screen. A game frame 700 wide at
    // 300 has room on neither side of it for 1120, but 700 + 8 + 1120 is 1828 of 1920, so the game
    // goes to 0 and this window to 707.
    if (!rightFits && !leftFits && frame.width() + kGap + wide <= room.width() &&
        !game.isMaximized() && !game.isFullScreen()) {
      game.move(room.left(), frame.top());
      // frame is a copy taken before the move, so it has to be shifted by hand before the new
      // position is worked out from it.
      frame.moveLeft(room.left());
      at.setX(frame.right() + kGap);
    } else if (!rightFits) {
      // Without room on either side the windows overlap: this one is set against the right edge,
      // but never left of the screen's left edge.
      at.setX(leftFits ? frame.left() - kGap - wide : std::max(room.left(), room.right() - wide));
    }
    if (at.y() + height() > room.bottom()) at.setY(std::max(room.top(), room.bottom() - height()));
  }
  move(at);
}

// --- Frames --------------------------------------------------------------------------------------

// A stop inside the frame is shown once the frame loop is back in its pump: its caption for the
// frame is handed over first, and the stopped caption then stays.
void DebuggerWindow::runFrame() {
  if (isStopped) return;
  const Stop stop = attached->runFrame(*host.picture);
  if (!stop.stopped()) return;
  // Set at once, not in the queued call, so that a further runFrame before the stop is shown runs
  // nothing.
  isStopped = true;
  lastStop = stop;
  QMetaObject::invokeMethod(
      this,
      [this, stop] {
        // If the stop was ended before this call came round, there is nothing left to show.
        if (!isStopped) return;
        // stopAt holds the game only when it finds isStopped false, so the flag set above is taken
        // back first.
        isStopped = false;  // stopAt holds the game from here
        stopAt(stop);
      },
      Qt::QueuedConnection);
}

void DebuggerWindow::resetMachine() {
  // The picture goes back to the board's record while that board still stands, before the reset
  // replaces its state.
  restorePicture();
  attached->reset(*host.picture);
  if (isStopped) stoppedHere();
}

void DebuggerWindow::beforeMachineChange() {
  finishFrame();
}

void DebuggerWindow::machineChanged() {
  attached->forgetHistory();
  if (isStopped) stoppedHere();
}

// Step 0 is a frame boundary, where nothing is left to run. Otherwise the rest of the frame runs
// with every breakpoint disabled, and each then gets back the state it had, so one the user had
// disabled stays disabled. isStopped is not changed: the caller decides whether the machine stays
// stopped.
void DebuggerWindow::finishFrame() {
  if (attached->position().step == 0) return;
  restorePicture();
  std::vector<std::pair<int, bool>> kept;
  for (const Breakpoint& point : attached->breakpoints())
    kept.emplace_back(point.id, point.enabled);
  for (const auto& [id, enabled] : kept) attached->enableBreakpoint(id, false);
  // Replaces the goal of an earlier step, which could otherwise end this run before the frame
  // does.
  attached->setGoal(Goal::run);
  attached->runFrame(*host.picture);
  for (const auto& [id, enabled] : kept) attached->enableBreakpoint(id, enabled);
}

// --- Commands ------------------------------------------------------------------------------------

void DebuggerWindow::stop() {
  if (isStopped) return;
  // The step reason has no case of its own in stopAt and gives the plain "Stopped at" text.
  stopAt({StopReason::step});
}

void DebuggerWindow::resume() {
  if (!isStopped) return;
  restorePicture();
  memoryView->model().markStop();
  // Cleared before updateCommands and refreshViews, which both read it to choose the running
  // state.
  isStopped = false;
  lastStopText.clear();
  host.hold(false);
  updateCommands();
  refreshViews();
}

// While the machine runs, a command only stops it and run is not called. While stopped, run is
// carried out before this returns; isStopped stays true throughout, so the game remains held.
template <class Run>
void DebuggerWindow::command(Run&& run) {
  if (!isStopped) {
    stop();
    return;
  }
  restorePicture();
  const Stop stop = run();
  stopAt(stop);
}

void DebuggerWindow::stepInto() {
  command([this] { return attached->step(Goal::stepInto, *host.picture); });
}
void DebuggerWindow::stepOver() {
  command([this] { return attached->step(Goal::stepOver, *host.picture); });
}
void DebuggerWindow::stepOut() {
  command([this] { return attached->step(Goal::stepOut, *host.picture); });
}
void DebuggerWindow::nextFrame() {
  command([this] { return attached->step(Goal::nextFrame, *host.picture); });
}
void DebuggerWindow::stepBack() {
  command([this] { return attached->stepBack(*host.picture, Debugger::Back::instruction); });
}
void DebuggerWindow::reverseContinue() {
  command([this] { return attached->reverseContinue(*host.picture); });
}

// Uses a breakpoint on the single address and keeps its id in runToPoint, where 0 means none. A
// second call replaces the first target, and stopAt removes the breakpoint at whatever stop comes
// first.
void DebuggerWindow::runTo(std::int32_t address) {
  if (runToPoint != 0) attached->removeBreakpoint(runToPoint);
  BreakpointSpec setup;
  setup.first = setup.last = address;
  runToPoint = attached->addBreakpoint(setup).id;
  if (isStopped) {
    resume();
  } else {
    code->refresh();
  }
}

// Only an execute breakpoint on exactly this address is taken off. A range or a data breakpoint
// that covers it is left alone and a new breakpoint is added, as it is when only the temporary one
// of runTo stands here.
void DebuggerWindow::toggleBreakpoint(std::int32_t address) {
  for (const Breakpoint& point : attached->breakpoints()) {
    if (point.setup.first == address && point.setup.last == address &&
        point.setup.access == access::execute && point.id != runToPoint) {
      attached->removeBreakpoint(point.id);
      breakpoints->refresh();
      code->refresh();
      // Leaves the loop right after the removal, so the list is not walked on once it has changed.
      return;
    }
  }
  BreakpointSpec setup;
  setup.first = setup.last = address;
  const BreakpointSet set = attached->addBreakpoint(setup);
  if (set.fault) statusBar()->showMessage(fromStd(*set.fault), 5000);
  breakpoints->refresh();
  code->refresh();
}

void DebuggerWindow::setTrace(bool on) {
  if (!on) {
    attached->stopTrace();
    actTrace->setChecked(false);
    return;
  }
  QFileDialog dialog(this, QStringLiteral("Trace to"), QString(),
                     QStringLiteral("Traces (*.txt);;All files (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(QStringLiteral("vorlix-trace.txt"));
  const int chosen = host.execModal ? host.execModal(dialog) : dialog.exec();
  if (chosen != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // The click has already flipped the button, so after a cancelled dialog it is set back to what
    // the debugger is really doing.
    actTrace->setChecked(attached->tracing());
    return;
  }
  const std::filesystem::path file(dialog.selectedFiles().front().toStdString());
  if (const std::optional<std::string> fault = attached->startTrace(file)) {
    statusBar()->showMessage(QStringLiteral("No trace: ") + fromStd(*fault), 10000);
  } else {
    statusBar()->showMessage(QStringLiteral("Tracing to ") + dialog.selectedFiles().front(), 5000);
  }
  // Asks the debugger instead of assuming success, so a trace that failed to start leaves the
  // button unchecked.
  actTrace->setChecked(attached->tracing());
}

// --- Stops ---------------------------------------------------------------------------------------

void DebuggerWindow::stopAt(const Stop& stop) {
  // Every stop passes here. The text has to be ready before stoppedHere, whose updateCommands puts
  // it in the status bar.
  lastStop = stop;
  if (runToPoint != 0) {
    attached->removeBreakpoint(runToPoint);
    runToPoint = 0;
  }
  const QString at = fromStd(attached->describe(machine.cpu.pc));
  switch (stop.reason) {
    case StopReason::breakpoint:
      lastStopText = QStringLiteral("Breakpoint %1 at %2").arg(stop.breakpoint).arg(at);
      break;
    case StopReason::data:
      // Value 0x3F written to 0x0410 under breakpoint 2 reads "Breakpoint 2: $3F written to $0410,
      // now at ...". The last four texts go in with one arg call, which does not search inserted
      // text for further place markers.
      lastStopText =
          QStringLiteral("Breakpoint %1: $%2 %3 $%4, now at %5")
              .arg(stop.breakpoint)
              .arg(hex(stop.value, 2),
                   stop.write ? QStringLiteral("written to") : QStringLiteral("read from"),
                   hex(stop.address, 4), at);
      break;
    case StopReason::frame:
      lastStopText =
          QStringLiteral("At the start of frame %1, at %2").arg(machine.frameCount).arg(at);
      break;
    case StopReason::historyStart:
      lastStopText = QStringLiteral("At the oldest state kept, at %1").arg(at);
      break;
    case StopReason::none:
      lastStopText = QStringLiteral("Not reached within the frames allowed; stopped at %1").arg(at);
      break;
    default:
      lastStopText = QStringLiteral("Stopped at %1").arg(at);
      break;
  }
  // Holds the game only on the way from running to stopped, so a row of steps makes one hold,
  // undone by one release.
  if (!isStopped) {
    isStopped = true;
    host.hold(true);
  }
  stoppedHere();
}

QString DebuggerWindow::stopText() const {
  return lastStopText;
}

void DebuggerWindow::stoppedHere() {
  showMoment();
  updateCommands();
  code->showAround(machine.cpu.pc);
  refreshViews();
  memoryView->model().markStop();
}

// The renderer draws the game's picture only at a frame's end, on the frame skip: the picture of a
// stop is rendered from a copy of the board, so that the board's own record of what the picture
// shows, and so every frame still to run, stays as it would have been. Before the machine runs
// again, the picture goes back to that record.
void DebuggerWindow::showMoment() {
  *moment = machine.board;
  // Renders the copy over the game's own picture, so momentShown must be set for restorePicture to
  // undo it.
  moment->renderScreen(*host.picture);
  momentShown = true;
  if (host.showPicture) host.showPicture();
}

// Safe to call at any time, as it acts only after showMoment. It redraws the surface from the live
// board but does not ask the host to repaint.
void DebuggerWindow::restorePicture() {
  if (!momentShown) return;
  machine.board.redrawSurface(*host.picture);
  momentShown = false;
}

// Runs on each timer tick while the machine runs, so it then leaves out the call stack and the
// disassembly, and updates the breakpoint list only when its tab is in front. Of the memory and
// video views, only the visible one is refreshed; changing tabs calls this again and brings the
// new one up to date.
void DebuggerWindow::refreshViews() {
  ++refreshCount;
  if (!isStopped) {
    status->setText(attached->replaying()
                        ? QStringLiteral("Running through frames already run, as they ran")
                        : QStringLiteral("Running"));
  }
  registersPanel->refresh();
  watchList->refresh();
  flushLog();
  if (isStopped) {
    breakpoints->refresh();
    calls->refresh();
    code->refresh();
  } else if (lists->currentWidget() == breakpoints) {
    breakpoints->refresh();  // the hit counts
  }
  QWidget* shown = views->currentWidget();
  if (shown == memoryView) memoryView->refresh();
  if (shown == tileView) tileView->refresh();
  if (shown == spriteView) spriteView->refresh();
  if (shown == paletteView) paletteView->refresh();
  if (shown == playfieldView) playfieldView->refresh();
}

// Shows the stored lines first and then the number lost: 300 lines since the last refresh give 256
// lines and "(44 more lines not shown)". Resetting logWaiting makes the sink start again at slot
// 0.
void DebuggerWindow::flushLog() {
  if (logWaiting == 0 && logDropped == 0) return;
  for (std::size_t i = 0; i < logWaiting; ++i) {
    logView->appendPlainText(
        QString::fromUtf8((*logRing)[i].data(), static_cast<qsizetype>(logLengths[i])));
  }
  if (logDropped > 0)
    logView->appendPlainText(QStringLiteral("(%1 more lines not shown)").arg(logDropped));
  logWaiting = 0;
  logDropped = 0;
}

void DebuggerWindow::updateCommands() {
  actRun->setEnabled(isStopped);
  actStop->setEnabled(!isStopped);
  for (QAction* action : whileStopped) action->setEnabled(isStopped);
  registersPanel->setStopped(isStopped);
  status->setText(isStopped ? lastStopText : QStringLiteral("Running"));
  // The memory model has an editor only while the machine is stopped, and its writes go through
  // the debugger's poke, not straight to the machine's memory.
  memoryView->model().setEditor(isStopped ? std::function<bool(std::int32_t, std::uint8_t)>(
                                                [this](std::int32_t address, std::uint8_t byte) {
                                                  return attached->poke(address, byte);
                                                })
                                          : nullptr);
}

// Only announces the closing. The unfinished frame, the picture and the hold are dealt with in the
// destructor, so the game stays held until the owner deletes the window.
void DebuggerWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit closed();
}

}  // namespace vorlix
