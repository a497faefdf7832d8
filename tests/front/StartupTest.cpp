// The window's start-up as a person sees it: the window drawn before the slow part, the wait
// cursor over the file loads and nothing else, and a black screen whatever colours the desktop
// gives text. Each test starts the real window on a tiny ROM set with Escape already held, so
// start-up ends without running a frame.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "RomSet.h"
#include "TempFolder.h"
#include "frmVorlix.h"

namespace {

using vorlix::test::RomSet;
using vorlix::test::TempFolder;

// A ROM set whose images are easy to tell from an empty board: NOPs, the reset vector at 0x4000,
// and tiles of colour 3 throughout.
RomSet nopRomSet() {
  RomSet set;
  set.program.fill(0xEA);
  set.vectors(0x4000, 0x4000);
  set.gfx.fill(0xFF);
  return set;
}

// The window in a temporary working folder holding the ROM set, its exit recorded instead of
// ending the test, its clock a counter.
class StartedWindow {
 public:
  StartedWindow() : folder("startup"), previous(QDir::currentPath()) {
    nopRomSet().writeFiles(folder.path);
    QDir::setCurrent(QString::fromStdString(folder.path.string()));
    vorlix::frmVorlix::Hooks hooks;
    hooks.exitProcess = [this](int status) { exitStatus = status; };
    hooks.clock = [this] { return now += 0.01; };
    window = std::make_unique<vorlix::frmVorlix>(std::move(hooks));
    window->machine().board.keyState[vorlix::kKeyEscape] = 1;  // no frame after start-up
  }
  ~StartedWindow() {
    window.reset();
    QDir::setCurrent(previous);
  }

  vorlix::frmVorlix& w() { return *window; }
  const vorlix::Board& board() { return window->machine().board; }
  // Start-up has copied the program images into memory.
  bool romLoaded() { return board().memory[vorlix::kProgramRom] == 0xEA; }
  // Start-up has decoded the tiles.
  bool tilesDecoded() { return board().tilePixels[0] == 3; }

  std::optional<int> exitStatus;

 private:
  TempFolder folder;
  QString previous;
  double now = 0.0;
  std::unique_ptr<vorlix::frmVorlix> window;
};

// Sets the application palette while it lives.
class DesktopPalette {
 public:
  explicit DesktopPalette(const QPalette& palette) : previous(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~DesktopPalette() { QApplication::setPalette(previous); }

 private:
  QPalette previous;
};

// Every change of the window's cursor shape, and how far start-up had got then. (Qt reports a
// cursor change more than once; only a new shape counts.)
class CursorLog : public QObject {
 public:
  struct Change {
    Qt::CursorShape shape;
    bool romLoaded;
    bool tilesDecoded;
  };

  explicit CursorLog(StartedWindow& started)
      : window(started), shape(started.w().cursor().shape()) {
    window.w().installEventFilter(this);
  }
  std::vector<Change> changes;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::CursorChange && window.w().cursor().shape() != shape) {
      shape = window.w().cursor().shape();
      changes.push_back({shape, window.romLoaded(), window.tilesDecoded()});
    }
    return false;
  }

 private:
  StartedWindow& window;
  Qt::CursorShape shape;
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Start-up serves the window's events once after showing it and choosing frame skip 3, and
  // before the ROM files are loaded, so the window is drawn before the slow part.
  void eventsServedBeforeTheLoads() {
    StartedWindow started;
    struct Seen {
      bool visible;
      QString caption;
      bool frameSkip3;
      bool romLoaded;
      bool ready;
    };
    std::optional<Seen> seen;
    QMetaObject::invokeMethod(
        &started.w(),
        [&] {
          if (seen) return;
          auto* skip3 = started.w().findChild<QAction*>(QStringLiteral("mnuFrameSkip3"));
          seen = Seen{started.w().isVisible(), started.w().windowTitle(),
                      skip3 != nullptr && skip3->isChecked(), started.romLoaded(),
                      started.w().machine().ready()};
        },
        Qt::QueuedConnection);
    started.w().Form_Load();
    QVERIFY(started.w().machine().ready());
    QVERIFY(!started.exitStatus.has_value());
    QVERIFY2(seen.has_value(), "no events served during start-up");
    QVERIFY(seen->visible);
    QCOMPARE(seen->caption, QStringLiteral("Vor\u00B7lix"));
    QVERIFY(seen->frameSkip3);
    QVERIFY2(!seen->romLoaded, "the events were served only after the loads");
    QVERIFY(!seen->ready);
  }

  // The wait cursor goes up before the first file is loaded and comes down after the last, before
  // the tiles are decoded.
  void waitCursorOverTheFileLoads() {
    StartedWindow started;
    QCOMPARE(started.w().cursor().shape(), Qt::ArrowCursor);
    CursorLog log(started);
    started.w().Form_Load();
    QVERIFY(started.w().machine().ready());
    QCOMPARE(log.changes.size(), std::size_t{2});
    const CursorLog::Change& up = log.changes[0];
    QCOMPARE(up.shape, Qt::WaitCursor);
    QVERIFY2(!up.romLoaded, "the wait cursor came after the loads");
    const CursorLog::Change& down = log.changes[1];
    QCOMPARE(down.shape, Qt::ArrowCursor);
    QVERIFY2(down.romLoaded, "the default cursor came back before the loads ended");
    QVERIFY2(!down.tilesDecoded, "the wait cursor stayed up over the tile decoding");
  }

  // The picture's back colour (beyond the 240 x 256 screen) is the desktop's text colour, but the
  // screen itself starts black, the colour of an all-zero frame, which the renderer never plots.
  void screenStartsBlackOnAnyDesktop() {
    QPalette greenText = QApplication::palette();
    const QColor green(0x20, 0xC0, 0x40);
    greenText.setColor(QPalette::WindowText, green);
    const DesktopPalette desktop(greenText);
    StartedWindow started;
    started.w().Form_Load();
    QVERIFY(started.w().machine().ready());
    vorlix::PictureBox& picture = *started.w().picture();
    QVERIFY(picture.width() > vorlix::kScreenWidth && picture.height() > vorlix::kScreenHeight);
    const QImage painted = picture.grab().toImage();
    for (const QImage& image : {picture.image(), painted}) {
      for (int y = 0; y < vorlix::kScreenHeight; ++y) {
        for (int x = 0; x < vorlix::kScreenWidth; ++x) {
          if (image.pixelColor(x, y) != QColor(Qt::black)) {
            QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, not black")
                                 .arg(x)
                                 .arg(y)
                                 .arg(image.pixelColor(x, y).name())));
          }
        }
      }
    }
    QCOMPARE(painted.pixelColor(vorlix::kScreenWidth, 10), green);
    QCOMPARE(painted.pixelColor(10, vorlix::kScreenHeight), green);
  }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
