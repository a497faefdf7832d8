// The debugger's window beside the game's, on the demo, on a desktop (Xvfb and openbox): what its
// views show against what the board holds and what the renderer draws, and what stopping in it
// does to the game's window. Driven through the window's own pump, as a player's clicks are.
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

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
};

QTEST_MAIN(DebuggerWindowTest)
#include "DebuggerWindowTest.moc"
