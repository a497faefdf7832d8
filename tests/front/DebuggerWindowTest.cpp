// The debugger's window beside the game's, on the demo, on a desktop (Xvfb and openbox): what its
// views show against what the board holds and what the renderer draws, and what stopping in it
// does to the game's window. Driven through the window's own pump, as a player's clicks are.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

#include "CodeViews.h"
#include "DebuggerWindow.h"
#include "MemoryRegions.h"
#include "MemoryView.h"
#include "VideoViews.h"
#include "WindowHarness.h"

using vorlix::test::Harness;

namespace {

vorlix::test::RomSet demo() {
  const std::optional<vorlix::test::RomSet> set = vorlix::test::RomSet::read(VORLIX_DEMO_DIR);
  if (!set) qFatal("the demo's ROM files are not in %s", VORLIX_DEMO_DIR);
  return *set;
}

// Runs in the pump after what was posted before it.
void later(std::function<void()> act) {
  QMetaObject::invokeMethod(qApp, std::move(act), Qt::QueuedConnection);
}

void key(Harness& h, int qtKey, bool down) {
  h.postKey(&h.picture(), down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey);
}

QString hex2(int byte) {
  return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// The demo started, a game begun (so that the sprites move), run to frame `frames`, then the
// debugger opened and the machine stopped in it, and check called there; then the window closes.
void stoppedInGame(Harness& h, std::int64_t frames, const std::function<void()>& check) {
  h.runFrames(frames + 1, [&](std::int64_t frame) {
    if (frame == 5) key(h, Qt::Key_1, true);
    if (frame == 8) key(h, Qt::Key_1, false);
    if (frame == frames) {
      later([&] {
        h.w().mnuOptionsDebugger_Click();
        h.w().debugger()->stop();
        check();
        h.w().debugger()->close();
      });
    }
  });
}

// The debugger's window active, so that its keys reach its commands as a player's would.
[[nodiscard]] bool activate(vorlix::DebuggerWindow& debugger) {
  debugger.activateWindow();
  debugger.raise();
  return QTest::qWaitForWindowActive(&debugger, 2000);
}

// A click in the disassembly's margin on the row of address.
bool clickMargin(vorlix::DebuggerWindow& debugger, std::int32_t address) {
  vorlix::DisassemblyView& code = debugger.disassembly();
  const int row = code.rowOf(address);
  if (row < 0) return false;
  QTableWidget& rows = *code.table();
  rows.scrollToItem(rows.item(row, vorlix::DisassemblyView::Mark));
  const QRect cell = rows.visualItemRect(rows.item(row, vorlix::DisassemblyView::Mark));
  QTest::mouseClick(rows.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  return true;
}

// The registers and the RAM below the program ROM: what the game's future depends on.
std::vector<std::uint8_t> machineBytes(const vorlix::Machine& machine) {
  std::vector<std::uint8_t> bytes(machine.board.memory.begin(),
                                  machine.board.memory.begin() + vorlix::kProgramRom);
  const m6502::CpuState& cpu = machine.cpu;
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(cpu.pc >> shift));
  for (std::uint8_t r : {cpu.a, cpu.x, cpu.y, cpu.sp, cpu.p}) bytes.push_back(r);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(cpu.cycleCount >> shift));
  return bytes;
}

// Started with --debug: the window opens stopped, and each act(debugger) runs in a wait of the
// held loop, one after the other, until they are done; then the debugger window closes and the
// game runs on to `frames` frames.
void debugSession(Harness& h, std::vector<std::function<void(vorlix::DebuggerWindow&)>> acts,
                  std::int64_t frames = 60) {
  std::size_t next = 0;
  h.onWait = [&h, acts, &next](int) {
    vorlix::DebuggerWindow* debugger = h.w().debugger();
    if (!debugger || !debugger->stopped()) return;
    if (next < acts.size()) {
      acts[next++](*debugger);
    } else if (next == acts.size()) {
      ++next;
      later([&h] {
        if (h.w().debugger()) h.w().debugger()->close();
      });
    }
  };
  h.runFrames(frames);
}

// The demo's ROM files and its debug info, as the ROM build installs them side by side.
void withDebugInfo(Harness& h) {
  std::filesystem::copy_file(std::filesystem::path(VORLIX_DEMO_DIR) / vorlix::kDebugInfoFile,
                             h.folder.path() / vorlix::kDebugInfoFile);
}

vorlix::StartOptions debugging() {
  vorlix::StartOptions options;
  options.debug = true;
  return options;
}

}  // namespace

class DebuggerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // The tile view draws tile N as the renderer draws it: a playfield cell of tile N, composed by
  // drawTile and coloured through the palette, equals the view's cell N on the screen, pixel for
  // pixel. Tiles of both kinds and both banks; the demo's tiles are not blank.
  void tileViewMatchesRenderer() {
    Harness h(demo());
    std::vector<QString> faults;
    int tilesWithInk = 0;
    stoppedInGame(h, 30, [&] {
      vorlix::DebuggerWindow& debugger = *h.w().debugger();
      debugger.tabs()->setCurrentWidget(&debugger.tiles());
      debugger.refreshViews();
      const QImage shown = debugger.tiles().grab().toImage();
      auto board = std::make_unique<vorlix::Board>(h.machine().board);
      for (int tile : {0, 1, 64, 65, 100, 127, 128, 131, 191, 192, 200, 255}) {
        board->drawTile(static_cast<std::int16_t>(tile), 0, 0);
        bool ink = false;
        for (int r = 0; r < 8; ++r) {
          for (int c = 0; c < 8; ++c) {
            const std::uint8_t index =
                board->frameBuffer[0][static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            ink |= index != 0;
            const QRgb drawn = vorlix::rgbOfPacked(board->palette[index]);
            constexpr int kCell = vorlix::TileView::kCell;
            constexpr int kScale = vorlix::TileView::kScale;
            const int x = (tile % 16) * kCell + 1 + c * kScale;
            const int y = (tile / 16) * kCell + 1 + r * kScale;
            for (const QPoint at : {QPoint(x, y), QPoint(x + kScale - 1, y + kScale - 1)}) {
              if (shown.pixel(at) != drawn)
                faults.push_back(
                    QStringLiteral("tile %1 row %2 column %3").arg(tile).arg(r).arg(c));
            }
            if (vorlix::tileImage(h.machine().board, tile).pixel(c, r) != drawn)
              faults.push_back(
                  QStringLiteral("tileImage %1 row %2 column %3").arg(tile).arg(r).arg(c));
          }
        }
        tilesWithInk += ink ? 1 : 0;
      }
      debugger.tiles().select(65);
      const QString about = debugger.tiles().description();
      if (!about.contains(QStringLiteral("Tile $41 (65): playfield code $01")))
        faults.push_back(about);
    });
    QVERIFY2(faults.empty(), faults.empty() ? "" : qPrintable(faults.front()));
    QVERIFY(tilesWithInk >= 6);
  }

  // Each row of the sprite list is that entry of the sprite table at 0x13C0, 0x13D0 and 0x13E0,
  // and the sprite drawn for it is what the renderer puts on the screen: with every other sprite
  // hidden, each of its pixels that is not transparent is the screen's pixel there.
  void spriteListMatchesTable() {
    Harness h(demo());
    std::vector<QString> faults;
    int drawnChecked = 0;
    stoppedInGame(h, 90, [&] {
      vorlix::DebuggerWindow& debugger = *h.w().debugger();
      debugger.tabs()->setCurrentWidget(&debugger.sprites());
      debugger.refreshViews();
      const QTableWidget& list = *debugger.sprites().table();
      const vorlix::Board& live = h.machine().board;
      // With every other sprite hidden, each pixel of the sprite drawn that is not transparent is
      // the renderer's pixel there.
      auto checkDrawn = [&](const vorlix::Board& board, int j) {
        const vorlix::SpriteEntry entry = vorlix::spriteEntry(board, j);
        if (!entry.shown || entry.x + 15 >= vorlix::kScreenWidth) return;
        auto alone = std::make_unique<vorlix::Board>(board);
        for (int other = 0; other < vorlix::kSpriteCount; ++other) {
          if (other != j) alone->memory[static_cast<std::size_t>(0x13E0 + other)] = 248;
        }
        vorlix::ImageSurface screen;
        alone->clearFrameBuffer();
        alone->renderScreen(screen);
        const QImage sprite = vorlix::spriteImage(board, j);
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 16; ++x) {
            if (qAlpha(sprite.pixel(x, y)) == 0) continue;
            ++drawnChecked;
            const QRgb onScreen = vorlix::rgbOfPacked(screen.pixel(entry.x + x, entry.y + y));
            if ((sprite.pixel(x, y) & 0xFFFFFF) != (onScreen & 0xFFFFFF))
              faults.push_back(QStringLiteral("sprite %1 (code $%2) pixel %3, %4")
                                   .arg(j)
                                   .arg(hex2(entry.code))
                                   .arg(x)
                                   .arg(y));
          }
        }
      };
      for (int j = 0; j < vorlix::kSpriteCount; ++j) {
        const int code = live.memory[static_cast<std::size_t>(0x13C0 + j)];
        const int p = live.memory[static_cast<std::size_t>(0x13D0 + j)];
        const int q = live.memory[static_cast<std::size_t>(0x13E0 + j)];
        const int leftTile = 2 * ((code >> 1) & 0x1F) + 128 * (code & 1);
        const QStringList wanted = {QStringLiteral("$") + hex2(code),
                                    QStringLiteral("$") + hex2(p),
                                    QStringLiteral("$") + hex2(q),
                                    QStringLiteral("%1, %2").arg(leftTile).arg(leftTile + 1),
                                    (code & 0x80) ? QStringLiteral("yes") : QStringLiteral("no"),
                                    q < 248 ? QStringLiteral("yes") : QStringLiteral("no")};
        for (int column = 0; column < wanted.size(); ++column) {
          if (list.item(j, column)->text() != wanted[column])
            faults.push_back(QStringLiteral("sprite %1 column %2: %3, not %4")
                                 .arg(j)
                                 .arg(column)
                                 .arg(list.item(j, column)->text(), wanted[column]));
        }
        checkDrawn(live, j);
      }
      // Entries made up on a copy, so that both banks and the mirror are seen whatever the game
      // shows: {code, P, Q}.
      auto made = std::make_unique<vorlix::Board>(live);
      const int entries[][3] = {
          {0x03, 120, 100}, {0x83, 120, 100}, {0x80, 238, 0}, {0x42, 50, 247}};
      for (const auto& [code, p, q] : entries) {
        made->memory[0x13C0] = static_cast<std::uint8_t>(code);
        made->memory[0x13D0] = static_cast<std::uint8_t>(p);
        made->memory[0x13E0] = static_cast<std::uint8_t>(q);
        checkDrawn(*made, 0);
      }
    });
    QVERIFY2(faults.empty(), faults.empty() ? "" : qPrintable(faults.front()));
    QVERIFY2(drawnChecked > 0, "no sprite of the demo was on the screen");
  }

  // The memory view shows the RAM the game changes: stopped, run on for some frames, stopped
  // again, the bytes that changed show their new values and are marked, and the others are not.
  // While running, the view follows the machine at the display's rate. Editing a byte is for a
  // stopped machine only, and stores it.
  void memoryViewShowsRamTheGameChanges() {
    Harness h(demo());
    std::vector<std::uint8_t> atFirstStop;
    std::vector<QString> faults;
    int changedBytes = 0;
    std::int64_t refreshesWhileRunning = 0;
    bool editableRunning = true, editableStopped = false, edited = false;
    h.runFrames(200, [&](std::int64_t frame) {
      if (frame == 5) key(h, Qt::Key_1, true);
      if (frame == 8) key(h, Qt::Key_1, false);
      if (frame == 20) {
        later([&] {
          h.w().mnuOptionsDebugger_Click();
          vorlix::DebuggerWindow& debugger = *h.w().debugger();
          debugger.stop();
          atFirstStop.assign(h.machine().board.memory.begin(),
                             h.machine().board.memory.begin() + 0x400);
          debugger.resume();
          const vorlix::MemoryModel& model = debugger.memory().model();
          editableRunning = model.flags(model.indexOf(0x0200)).testFlag(Qt::ItemIsEditable);
        });
      }
      if (frame == 60) {
        later([&] {
          vorlix::DebuggerWindow& debugger = *h.w().debugger();
          refreshesWhileRunning = debugger.refreshes();
          debugger.stop();
          vorlix::MemoryModel& model = debugger.memory().model();
          // Marked against the stop before this one; markStop has just taken this one.
          for (std::int32_t address = 0; address < 0x400; ++address) {
            const std::uint8_t now = h.machine().board.memory[static_cast<std::size_t>(address)];
            const QModelIndex index = model.indexOf(address);
            if (model.data(index, Qt::DisplayRole).toString() != hex2(now))
              faults.push_back(QStringLiteral("$%1 shows %2")
                                   .arg(address, 4, 16)
                                   .arg(model.data(index, Qt::DisplayRole).toString()));
            if (now != atFirstStop[static_cast<std::size_t>(address)]) ++changedBytes;
          }
          editableStopped = model.flags(model.indexOf(0x0200)).testFlag(Qt::ItemIsEditable);
          edited = model.setData(model.indexOf(0x0210), QStringLiteral("5a"), Qt::EditRole) &&
                   h.machine().board.memory[0x0210] == 0x5A && model.changed(0x0210) &&
                   !model.changed(0x0211);
          debugger.close();
        });
      }
    });
    QVERIFY2(faults.empty(), faults.empty() ? "" : qPrintable(faults.front()));
    QVERIFY2(changedBytes > 0, "the demo changed no byte of its RAM in 40 frames");
    QVERIFY(!editableRunning);
    QVERIFY(editableStopped);
    QVERIFY(edited);
    QVERIFY(refreshesWhileRunning >= 1);
  }

  // Changes are marked against the machine at the last stop: after a stop, a byte the game
  // writes afterwards is marked, and a byte it leaves is not. The view says which region a byte
  // is in.
  void changesMarkedSinceTheStop() {
    Harness h(demo());
    bool markedAfterWrite = false, unmarkedBefore = false;
    QString region;
    h.runFrames(40, [&](std::int64_t frame) {
      if (frame == 10) {
        later([&] {
          h.w().mnuOptionsDebugger_Click();
          vorlix::DebuggerWindow& debugger = *h.w().debugger();
          debugger.stop();
          vorlix::MemoryModel& model = debugger.memory().model();
          unmarkedBefore = !model.changed(0x0300);
          h.machine().board.memory[0x0300] ^= 0xFF;  // as a store of the game would
          markedAfterWrite = model.changed(0x0300) &&
                             model.data(model.indexOf(0x0300), Qt::BackgroundRole).isValid();
          h.machine().board.memory[0x0300] ^= 0xFF;
          debugger.memory().goTo(std::string_view("sprite table"));
          region = debugger.memory().findChild<QLabel*>(QStringLiteral("memoryAbout"))->text();
          debugger.close();
        });
      }
    });
    QVERIFY(unmarkedBefore);
    QVERIFY(markedAfterWrite);
    QVERIFY2(region.startsWith(QStringLiteral("$13C0")) &&
                 region.contains(QStringLiteral("sprite table: code bytes")),
             qPrintable(region));
  }

  // While stopped in the debugger no frame runs, the caption says so, the picture is the
  // machine's and the cabinet keys do nothing; closing the debugger window runs the game on, its
  // caption back.
  void stoppedHoldsTheGame() {
    Harness h(demo());
    std::int64_t framesWhileStopped = -1;
    QString stoppedCaption;
    int keyWhileStopped = -1;
    bool closed = false;
    h.onWait = [&](int waits) {
      if (!h.w().debugger()) return;
      if (waits == 3) {
        framesWhileStopped = h.frames();
        stoppedCaption = h.w().windowTitle();
        key(h, Qt::Key_1, true);
      }
      if (waits == 6) {
        keyWhileStopped = h.machine().board.keyState[vorlix::kKey1];
        key(h, Qt::Key_1, false);
      }
      if (waits == 30) {
        framesWhileStopped = h.frames() - framesWhileStopped;
        later([&] {
          h.w().debugger()->close();
          closed = true;
        });
      }
    };
    h.runFrames(100, [&](std::int64_t frame) {
      if (frame == 20) {
        later([&] {
          h.w().mnuOptionsDebugger_Click();
          h.w().debugger()->stop();
        });
      }
    });
    QCOMPARE(framesWhileStopped, std::int64_t{0});
    QCOMPARE(stoppedCaption, QStringLiteral("Vor\u00B7lix - stopped in the debugger"));
    QCOMPARE(keyWhileStopped, 0);
    QVERIFY(closed);
    QVERIFY(h.frames() >= 100);  // ran on after the close
    QVERIFY(h.w().debugger() == nullptr);
    QVERIFY2(h.w().windowTitle().endsWith(QStringLiteral(" FPS")), qPrintable(h.w().windowTitle()));
  }

  // --debug opens the debugger stopped at the reset vector: no frame run, pc at the address the
  // vector holds, the caption saying so.
  void debugOptionStopsAtTheResetVector() {
    Harness h(demo(), debugging());
    std::int32_t pc = -1, vector = -2;
    std::int64_t frame = -1;
    QString caption;
    debugSession(h, {[&](vorlix::DebuggerWindow& debugger) {
                   pc = h.machine().cpu.pc;
                   vector = h.machine().board.memory[vorlix::kResetVector] |
                            h.machine().board.memory[vorlix::kResetVector + 1] << 8;
                   frame = debugger.debugger().position().frame * 10000 +
                           debugger.debugger().position().step;
                   caption = h.w().windowTitle();
                 }});
    QCOMPARE(pc, vector);
    QCOMPARE(frame, std::int64_t{0});
    QCOMPARE(caption, QStringLiteral("Vor\u00B7lix - stopped in the debugger"));
    QVERIFY(h.frames() >= 60);  // closed, it ran on
  }

  // A breakpoint set by a click in the margin of a demo source line stops the game there, on
  // F9: pc at the line's code, the status naming the line. A second click clears it, and the
  // game then runs through. Closing the debugger window with a breakpoint set runs the game on.
  void breakpointByClickOnSourceLine_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("source");
    QTest::newRow("lda #$0F, once a step") << 135 << QStringLiteral("lda #$0F");
    QTest::newRow("jsr sample_controls, the main loop")
        << 132 << QStringLiteral("jsr sample_controls");
  }
  void breakpointByClickOnSourceLine() {
    QFETCH(int, line);
    QFETCH(QString, source);
    Harness h(demo(), debugging());
    withDebugInfo(h);
    std::int32_t wanted = -1, stoppedAt = -2, afterClear = -1;
    bool shown = false, marked = false, clearedRuns = false;
    QString stopText, rowSource;
    std::int64_t hits = 0;
    debugSession(
        h, {[&](vorlix::DebuggerWindow& debugger) {
              const vorlix::DebugInfo* info = debugger.debugger().debugInfo();
              QVERIFY(info);
              const std::optional<vorlix::LineAddresses> code = info->addressesOf("demo.s", line);
              QVERIFY(code && !code->addresses.empty() && code->line.line == line);
              wanted = code->addresses.front();
              auto* goTo =
                  debugger.disassembly().findChild<QLineEdit*>(QStringLiteral("disassemblyGoTo"));
              goTo->setText(QStringLiteral("demo.s:%1").arg(line));
              QTest::keyClick(goTo, Qt::Key_Return);
              shown = debugger.disassembly().rowOf(wanted) >= 0;
              if (!shown) return;
              rowSource =
                  debugger.disassembly()
                      .table()
                      ->item(debugger.disassembly().rowOf(wanted), vorlix::DisassemblyView::Source)
                      ->text();
              QVERIFY(clickMargin(debugger, wanted));
              marked = debugger.debugger().breakpoints().size() == 1 &&
                       debugger.debugger().breakpoints().front().setup.first == wanted;
              QVERIFY(activate(debugger));
              QTest::keyClick(&debugger, Qt::Key_F9);
            },
            [&](vorlix::DebuggerWindow& debugger) {
              stoppedAt = h.machine().cpu.pc;
              stopText = debugger.stopText();
              if (debugger.debugger().breakpoints().empty()) return;
              hits = debugger.debugger().breakpoints().front().hits;
              QVERIFY(clickMargin(debugger, wanted));  // cleared
              clearedRuns = debugger.debugger().breakpoints().empty();
              QVERIFY(activate(debugger));
              QTest::keyClick(&debugger, Qt::Key_F7);  // one step on: no longer at the line
              afterClear = h.machine().cpu.pc;
            }});
    QVERIFY(shown);
    QVERIFY2(
        rowSource.contains(QStringLiteral("demo.s:%1").arg(line)) && rowSource.contains(source),
        qPrintable(rowSource));
    QVERIFY(marked);
    QCOMPARE(stoppedAt, wanted);
    QVERIFY2(stopText.startsWith(QStringLiteral("Breakpoint 1 at ")) &&
                 stopText.contains(QStringLiteral("demo.s:%1").arg(line)),
             qPrintable(stopText));
    QCOMPARE(hits, std::int64_t{1});
    QVERIFY(clearedRuns);
    QVERIFY(afterClear != wanted);
    QVERIFY(h.frames() >= 60);
  }

  // The commands on their keys, from a breakpoint: step into goes one instruction on, step back
  // returns to the very machine it left, next frame runs to the next frame's start, and from
  // there reverse-continue goes back to the breakpoint's hit. Closing the window with the
  // breakpoint set runs the game on.
  void steppingBothWaysOnKeys() {
    Harness h(demo(), debugging());
    withDebugInfo(h);
    std::vector<std::uint8_t> atHit, afterBack, atReverse;
    std::int32_t hitPc = -1, stepPc = -1, reversePc = -2;
    std::int64_t frameAtFrameKey = -1, frameAfterFrameKey = -1;
    auto press = [](vorlix::DebuggerWindow& debugger, QKeyCombination key) {
      QVERIFY(activate(debugger));
      QTest::keyClick(&debugger, key.key(), key.keyboardModifiers());
    };
    debugSession(h, {[&](vorlix::DebuggerWindow& debugger) {
                       QVERIFY(debugger.breakpointList().add(QStringLiteral("demo.s:135"),
                                                             vorlix::access::execute));
                       press(debugger, vorlix::DebuggerWindow::kRunKey);
                     },
                     [&](vorlix::DebuggerWindow& debugger) {
                       hitPc = h.machine().cpu.pc;
                       atHit = machineBytes(h.machine());
                       press(debugger, vorlix::DebuggerWindow::kStepIntoKey);
                       stepPc = h.machine().cpu.pc;
                       press(debugger, vorlix::DebuggerWindow::kStepBackKey);
                       afterBack = machineBytes(h.machine());
                       frameAtFrameKey = h.machine().frameCount;
                       press(debugger, vorlix::DebuggerWindow::kNextFrameKey);
                       frameAfterFrameKey = h.machine().frameCount;
                       press(debugger, vorlix::DebuggerWindow::kStepOverKey);
                       press(debugger, vorlix::DebuggerWindow::kReverseContinueKey);
                       reversePc = h.machine().cpu.pc;
                       atReverse = machineBytes(h.machine());
                     }});
    QVERIFY(hitPc >= vorlix::kProgramRom);
    QCOMPARE(stepPc, hitPc + 2);  // LDA #$0F
    QVERIFY(afterBack == atHit);
    QCOMPARE(frameAfterFrameKey, frameAtFrameKey + 1);
    QCOMPARE(reversePc, hitPc);
    QVERIFY(atReverse == atHit);
    QVERIFY(h.frames() >= 60);  // closed with the breakpoint set: it no longer stops the game
    QVERIFY(h.w().debugger() == nullptr);
  }

  // Registers and flags are edited while stopped, and the machine takes them; while it runs the
  // fields cannot be edited.
  void registersEditedWhileStopped() {
    Harness h(demo(), debugging());
    int a = -1, carry = -1;
    bool readOnlyRunning = false;
    debugSession(h, {[&](vorlix::DebuggerWindow& debugger) {
                   QLineEdit* field = debugger.registers().field("a");
                   field->setFocus();
                   field->selectAll();
                   QTest::keyClicks(field, QStringLiteral("$5A"));
                   QTest::keyClick(field, Qt::Key_Return);
                   a = h.machine().cpu.a;
                   debugger.registers().flag('c')->click();
                   carry = h.machine().cpu.p & 1;
                   debugger.resume();
                   readOnlyRunning = debugger.registers().field("a")->isReadOnly();
                   debugger.stop();
                 }});
    QCOMPARE(a, 0x5A);
    QCOMPARE(carry, 1);
    QVERIFY(readOnlyRunning);
  }

  // Watches evaluate the condition language over the machine as it stands; a bad expression
  // shows where it went wrong.
  void watchesShowValues() {
    Harness h(demo(), debugging());
    withDebugInfo(h);
    QString value, fault;
    debugSession(h, {[&](vorlix::DebuggerWindow& debugger) {
                   debugger.watches().add(QStringLiteral("[$7FFC] + ([$7FFD] << 8) == pc"));
                   debugger.watches().add(QStringLiteral("a +"));
                   debugger.watches().refresh();
                   value = debugger.watches().table()->item(0, 1)->text();
                   fault = debugger.watches().table()->item(1, 1)->text();
                 }});
    QCOMPARE(value, QStringLiteral("$01  1"));
    QVERIFY2(fault.contains(QStringLiteral("column")), qPrintable(fault));
  }

  // A logpoint logs and goes on: the game runs through it, and its lines reach the log; a
  // breakpoint from its third hit on stops at the third.
  void logpointLogsAndGoesOn() {
    Harness h(demo(), debugging());
    withDebugInfo(h);
    bool added = false, stoppedByIt = true;
    int lines = 0;
    QString first;
    h.onWait = [&](int) {
      vorlix::DebuggerWindow* debugger = h.w().debugger();
      if (!debugger || !debugger->stopped() || added) return;
      added = debugger->breakpointList().add(QStringLiteral("demo.s:135"), vorlix::access::execute,
                                             QStringLiteral("a = {a}"));
      debugger->resume();
    };
    h.runFrames(100, [&](std::int64_t frame) {
      if (frame != 90) return;
      later([&] {
        vorlix::DebuggerWindow& debugger = *h.w().debugger();
        stoppedByIt = debugger.stopped();
        debugger.refreshViews();
        lines = debugger.log()->document()->blockCount();
        first = debugger.log()->document()->firstBlock().text();
        debugger.close();
      });
    });
    QVERIFY(added);
    QVERIFY(!stoppedByIt);
    QVERIFY2(lines >= 10, qPrintable(QString::number(lines)));
    QVERIFY2(first.contains(QStringLiteral("a = ")), qPrintable(first));

    Harness third(demo(), debugging());
    withDebugInfo(third);
    std::int64_t hits = 0;
    debugSession(third, {[&](vorlix::DebuggerWindow& debugger) {
                           QVERIFY(debugger.breakpointList().add(QStringLiteral("demo.s:135"),
                                                                 vorlix::access::execute, {}, 3));
                           debugger.resume();
                         },
                         [&](vorlix::DebuggerWindow& debugger) {
                           hits = debugger.debugger().breakpoints().front().hits;
                         }});
    QCOMPARE(hits, std::int64_t{3});
  }
};

QTEST_MAIN(DebuggerWindowTest)
#include "DebuggerWindowTest.moc"
