// The player's comforts in the real window, offscreen on a 1920 x 1200 screen: the keys of the
// Options menu, pause, zoom and full screen, screenshots and the start options. The defaults (none
// of them touched) are WindowTest's and LoopTest's.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <csignal>

#include "BusyRom.h"
#include "FileSizeLimit.h"
#include "KeyMap.h"
#include "Screenshot.h"
#include "WindowHarness.h"

using vorlix::PictureBox;
using vorlix::test::FileSizeLimit;
using vorlix::test::Harness;
using vorlix::test::ModalWatcher;
using vorlix::test::PaintSpy;
using vorlix::test::rgbOf;

namespace {

constexpr int kLayoutWidth = 242, kLayoutHeight = 261;
constexpr double kInterval = 1.0 / vorlix::FrameLoop::kRealTimeRate;

QStringList screenshots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// What the Options menu has changed.
struct Comforts {
  bool realTime = false;
  bool paused = false;
  bool fullScreen = false;
  qsizetype screenshots = 0;
  bool operator==(const Comforts&) const = default;
};

Comforts comfortsOf(Harness& h) {
  return {h.w().loop().paced(), h.w().loop().paused(), h.w().isFullScreen(),
          screenshots(h.picturesFolder()).size()};
}

char* toString(const Comforts& c) {
  return QTest::toString(QStringLiteral("real time %1, paused %2, full screen %3, %4 screenshots")
                             .arg(c.realTime)
                             .arg(c.paused)
                             .arg(c.fullScreen)
                             .arg(c.screenshots));
}

// Where `shown` (the widget's pixels) differs from the screen `image` as placed: every screen pixel
// a scale x scale block of its colour, black around a zoomed picture. Empty when it does not.
QString differenceFromPlaced(const QImage& shown, const QImage& image,
                             const PictureBox::Placement& placed) {
  const QRect rect = placed.rect();
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QPoint at(x, y);
      const QRgb expected = rect.contains(at) ? image.pixel((x - placed.origin.x()) / placed.scale,
                                                            (y - placed.origin.y()) / placed.scale)
                                              : qRgb(0, 0, 0);
      if (shown.pixel(x, y) != expected) {
        return QStringLiteral("(%1, %2): %3, expected %4")
            .arg(x)
            .arg(y)
            .arg(shown.pixel(x, y), 0, 16)
            .arg(expected, 0, 16);
      }
    }
  }
  return {};
}

// What the window system shows of the picture.
QImage onScreen(Harness& h) {
  QCoreApplication::processEvents();
  const QPoint at = h.picture().mapTo(&h.w(), QPoint(0, 0));
  return h.w()
      .screen()
      ->grabWindow(h.w().winId(), at.x(), at.y(), h.picture().width(), h.picture().height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

enum class Effect { None, RealTime, FullScreen, Screenshot };

Comforts toggled(Comforts c, Effect effect) {
  if (effect == Effect::RealTime) c.realTime = !c.realTime;
  if (effect == Effect::FullScreen) c.fullScreen = !c.fullScreen;
  if (effect == Effect::Screenshot) ++c.screenshots;
  return c;
}

}  // namespace

class ComfortTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(vorlix::test::onTheLargeScreen(), "run on the 1920 x 1200 screen");
  }

  // A key of the Options menu acts once per press, whether the picture or the window has the
  // focus, and never on an auto-repeat; like every key it is recorded in keyState. The board's
  // keys act on nothing of the menu.
  void optionKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("scanCode");  // 0: synthesised, Qt's key value decides
    QTest::addColumn<int>("code");
    QTest::addColumn<Effect>("effect");
    QTest::newRow("F10") << int(Qt::Key_F10) << 0u << 121 << Effect::RealTime;
    QTest::newRow("F10, scan code") << int(Qt::Key_F10) << 76u << 121 << Effect::RealTime;
    QTest::newRow("F11") << int(Qt::Key_F11) << 0u << 122 << Effect::FullScreen;
    QTest::newRow("F11, scan code") << int(Qt::Key_F11) << 95u << 122 << Effect::FullScreen;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0u << 123 << Effect::Screenshot;
    QTest::newRow("F12, scan code") << int(Qt::Key_F12) << 96u << 123 << Effect::Screenshot;
    QTest::newRow("F9") << int(Qt::Key_F9) << 0u << 120 << Effect::None;
    QTest::newRow("Left") << int(Qt::Key_Left) << 113u << 37 << Effect::None;
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << 37u << 17 << Effect::None;
    QTest::newRow("1") << int(Qt::Key_1) << 10u << 49 << Effect::None;
  }
  void optionKeys() {
    QFETCH(int, key);
    QFETCH(quint32, scanCode);
    QFETCH(int, code);
    QFETCH(Effect, effect);
    Harness h;
    auto& keyState = h.machine().board.keyState;
    QList<Comforts> seen;
    QList<int> held;
    auto post = [&](QObject* target, QEvent::Type type, bool repeat) {
      h.postKey(target, type, key, repeat, Qt::NoModifier, scanCode);
    };
    h.script = [&](std::int64_t frames) {
      switch (frames) {
        case 2:
          post(&h.picture(), QEvent::KeyPress, false);
          break;
        case 3:  // held: the server's repeats come as a release and a press
          seen << comfortsOf(h);
          held << keyState[code];
          post(&h.picture(), QEvent::KeyRelease, true);
          post(&h.picture(), QEvent::KeyPress, true);
          break;
        case 4:
          seen << comfortsOf(h);
          held << keyState[code];
          post(&h.picture(), QEvent::KeyRelease, false);
          break;
        case 5:
          held << keyState[code];
          post(&h.w(), QEvent::KeyPress, false);  // the window's own handlers
          post(&h.w(), QEvent::KeyRelease, false);
          break;
        case 6:
          seen << comfortsOf(h);
          held << keyState[code];
          h.pressEscape();
          break;
      }
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 6);
    const Comforts once = toggled(Comforts{}, effect);
    QCOMPARE(seen, (QList<Comforts>{once, once, toggled(once, effect)}));
    QCOMPARE(held, (QList<int>{1, 1, 0, 0}));
  }

  // P and Pause hold the run between two frames: the picture and the caption stay, keyState
  // still follows the keys, and the same key resumes the same run.
  void pauseFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("scanCode");
    QTest::newRow("P") << int(Qt::Key_P) << 0u;
    QTest::newRow("P, scan code") << int(Qt::Key_P) << 33u;
    QTest::newRow("Pause") << int(Qt::Key_Pause) << 0u;
    QTest::newRow("Pause, scan code") << int(Qt::Key_Pause) << 127u;
  }
  void pauseFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(quint32, scanCode);
    Harness h;
    const int code = key == Qt::Key_P ? vorlix::kPKeyCode : vorlix::kPauseKeyCode;
    auto& keyState = h.machine().board.keyState;
    auto tap = [&] {
      h.postKey(&h.picture(), QEvent::KeyPress, key, false, Qt::NoModifier, scanCode);
      h.postKey(&h.picture(), QEvent::KeyRelease, key, false, Qt::NoModifier, scanCode);
    };
    QString captionAtPause;
    QImage pictureAtPause;
    bool checkedWhilePaused = false, stayedStill = true;
    int leftWhilePaused = -1, codeWhilePaused = -1;
    h.script = [&](std::int64_t frames) {
      if (frames == 3) tap();
      if (frames == 6) h.pressEscape();
    };
    h.onWait = [&](int wait) {
      if (wait == 1) {
        captionAtPause = h.w().windowTitle();
        pictureAtPause = h.picture().image().copy();
        checkedWhilePaused = h.action("mnuOptionsPause")->isChecked();
        codeWhilePaused = keyState[code];  // released in the pump that paused
        h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_Left, false, Qt::NoModifier, 113);
      }
      stayedStill = stayedStill && h.frames() == 3 && h.w().windowTitle() == captionAtPause &&
                    h.picture().image() == pictureAtPause;
      if (wait == 20) {
        leftWhilePaused = keyState[37];
        tap();
      }
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 6);
    QCOMPARE(h.waited.size(), std::size_t{20});  // unpaced: the pause's waits only
    QVERIFY(checkedWhilePaused);
    QVERIFY(stayedStill);
    QCOMPARE(codeWhilePaused, 0);
    QCOMPARE(leftWhilePaused, 1);
    QCOMPARE(keyState[37], 1);
    QCOMPARE(keyState[code], 0);
    QVERIFY(!h.w().loop().paused());
    QVERIFY(!h.action("mnuOptionsPause")->isChecked());
  }

  // Escape ends a paused run at once; Reset starts a new run, unpaused. Either way the menu's
  // check mark goes with the pause.
  void pauseEndsWithEscapeOrReset_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("Escape") << false;
    QTest::newRow("Reset") << true;
  }
  void pauseEndsWithEscapeOrReset() {
    QFETCH(bool, reset);
    Harness h;
    bool checkedWhilePaused = false;
    std::uint16_t pcAtNewRun = 0;
    h.script = [&](std::int64_t frames) {
      if (frames == 3) h.choose("mnuOptionsPause");
      if (frames == 4) pcAtNewRun = h.machine().cpu.pc;
      if (frames == 8) h.pressEscape();
    };
    h.onWait = [&](int wait) {
      if (wait != 2) return;
      checkedWhilePaused = h.action("mnuOptionsPause")->isChecked();
      if (reset) {
        h.choose("mnuFileReset");
      } else {
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QVERIFY(checkedWhilePaused);
    QCOMPARE(h.frames(), reset ? 8 : 3);
    QCOMPARE(h.w().loop().state(), vorlix::FrameLoop::State::Stopped);
    QVERIFY(!h.w().loop().paused());
    QVERIFY(!h.action("mnuOptionsPause")->isChecked());
    if (reset) QVERIFY(pcAtNewRun != 0);  // frames ran after the Reset
    h.w().mnuOptionsPause_Click();        // stopped: nothing to pause
    QVERIFY(!h.action("mnuOptionsPause")->isChecked());
  }

  // Zoom n: the client area n times the layout's, about the window's centre, the picture fitted
  // to it and the screen n times as large, centred, black around; each pixel a block of its own
  // colour, in what the window system shows after frames that repainted only what changed. Zoom 1
  // is the layout again.
  void zoomSizes_data() {
    QTest::addColumn<int>("zoom");
    for (int zoom = 1; zoom <= 4; ++zoom) QTest::addRow("%d", zoom) << zoom;
  }
  void zoomSizes() {
    QFETCH(int, zoom);
    Harness h;
    QPoint centreBefore;
    QSize client;
    QRect pictureRect;
    PictureBox::Placement placed;
    QList<bool> checks;
    h.script = [&](std::int64_t frames) {
      if (frames == 1) {
        centreBefore = h.w().geometry().center();
        h.choose("mnuFrameSkip1");
        h.choose(qPrintable(QStringLiteral("mnuOptionsZoom%1").arg(zoom)));
      }
      if (frames == 3) {
        client = h.w().centralWidget()->size();
        pictureRect = h.picture().geometry();
        placed = h.picture().placement();
        for (int n = 1; n <= 4; ++n) {
          checks << h.action(qPrintable(QStringLiteral("mnuOptionsZoom%1").arg(n)))->isChecked();
        }
      }
      if (frames == 12) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(client, QSize(kLayoutWidth * zoom, kLayoutHeight * zoom));
    QCOMPARE(pictureRect, QRect(QPoint(0, 0), client));
    QCOMPARE(placed.scale, zoom);
    QCOMPARE(placed.origin, zoom == 1 ? QPoint(0, 0)
                                      : QPoint((client.width() - 240 * zoom) / 2,
                                               (client.height() - 256 * zoom) / 2));
    for (int n = 1; n <= 4; ++n) QCOMPARE(checks.at(n - 1), n == zoom);
    QVERIFY(qAbs(h.w().geometry().center().x() - centreBefore.x()) <= 1);
    QVERIFY(qAbs(h.w().geometry().center().y() - centreBefore.y()) <= 1);
    if (zoom > 1) {  // (at zoom 1 the area beyond shows the back colour: LoopTest)
      const QString difference =
          differenceFromPlaced(onScreen(h), h.picture().image(), h.picture().placement());
      QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    h.action("mnuOptionsZoom1")->trigger();
    QCOMPARE(h.w().centralWidget()->size(), QSize(kLayoutWidth, kLayoutHeight));
    QCOMPARE(h.picture().placement().origin, QPoint(0, 0));
    QCOMPARE(h.picture().placement().scale, 1);
  }

  // The changes of a zoomed picture are repainted as the changed rectangle at the zoom.
  void zoomedChangesRepaintWhatChanged() {
    Harness h;
    h.w().show();
    h.action("mnuOptionsZoom3")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
    PaintSpy spy(&h.picture());
    QCoreApplication::processEvents();
    spy.regions.clear();
    h.picture().plot(30, 40, 0x0000FF);
    h.picture().plot(7, 200, 0x00FF00);
    h.picture().plot(100, 41, 0xFF0000);
    h.picture().refresh();
    h.picture().showChanges();
    QTRY_COMPARE(spy.regions.size(), 1);
    const PictureBox::Placement placed = h.picture().placement();
    QCOMPARE(placed.scale, 3);
    QCOMPARE(spy.regions[0], QRegion(QRect(placed.origin + QPoint(7, 40) * 3, QSize(94, 161) * 3)));
  }

  // The zoom is at most what fits the client area, never less than 1: a window made smaller, or
  // maximised, keeps the picture whole and centred, and a maximised window does not grow it.
  void zoomWithinTheWindow_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("windowSize");  // empty: maximised
    QTest::addColumn<int>("scale");
    QTest::newRow("4 in 600 x 600") << 4 << QSize(600, 600) << 2;
    QTest::newRow("3 in 300 x 300") << 3 << QSize(300, 300) << 1;
    QTest::newRow("2 maximised") << 2 << QSize() << 2;
    QTest::newRow("1 maximised") << 1 << QSize() << 1;
  }
  void zoomWithinTheWindow() {
    QFETCH(int, zoom);
    QFETCH(QSize, windowSize);
    QFETCH(int, scale);
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
    h.w().mnuOptionsZoom_Click(zoom);
    if (windowSize.isEmpty()) {
      h.w().showMaximized();
      QTRY_VERIFY(h.w().centralWidget()->width() > 240 * 4);  // room for more, not taken
    } else {
      h.w().resize(windowSize);
    }
    QTRY_COMPARE(h.picture().size(), h.w().centralWidget()->size());
    const QSize client = h.picture().size();
    const PictureBox::Placement placed = h.picture().placement();
    QCOMPARE(placed.scale, scale);
    QCOMPARE(placed.origin, zoom == 1 ? QPoint(0, 0)
                                      : QPoint((client.width() - 240 * scale) / 2,
                                               (client.height() - 256 * scale) / 2));
  }

  // A zoom chosen while maximised, or from full screen back to a maximised window, cannot size the
  // window then; once the window is restored it has that zoom's size, as the tick says.
  void zoomChosenWhileMaximisedSizesTheRestoredWindow_data() {
    QTest::addColumn<bool>("viaFullScreen");
    QTest::newRow("maximised") << false;
    QTest::newRow("full screen, back to maximised") << true;
  }
  void zoomChosenWhileMaximisedSizesTheRestoredWindow() {
    QFETCH(bool, viaFullScreen);
    Harness h;
    h.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
    h.w().showMaximized();
    QTRY_VERIFY(h.w().isMaximized());
    if (viaFullScreen) {
      h.w().mnuOptionsFullScreen_Click();
      QTRY_VERIFY(h.w().isFullScreen());
    }
    h.w().mnuOptionsZoom_Click(4);
    QTRY_VERIFY(h.w().isMaximized() && !h.w().isFullScreen());
    QTRY_VERIFY(h.w().centralWidget()->width() > kLayoutWidth * 4);  // maximised: larger still
    h.w().showNormal();
    QTRY_COMPARE(h.w().centralWidget()->size(), QSize(kLayoutWidth * 4, kLayoutHeight * 4));
    QVERIFY(h.action("mnuOptionsZoom4")->isChecked());
    QTRY_COMPARE(h.picture().placement().scale, 4);

    // Maximised and restored again without a new choice: the window manager's size stands.
    h.w().resize(700, 700);
    QTRY_COMPARE(h.w().size(), QSize(700, 700));
    h.w().showMaximized();
    QTRY_VERIFY(h.w().isMaximized());
    h.w().showNormal();
    QTRY_VERIFY(!h.w().isMaximized());
    QTest::qWait(20);
    QCOMPARE(h.w().size(), QSize(700, 700));
  }

  // F11 and the entry: full screen, the largest whole zoom that fits, centred; leaving goes back
  // to the window as it was, at the zoom chosen. A zoom chosen in full screen leaves it.
  void fullScreen() {
    Harness h;
    struct Seen {
      bool fullScreen, checked, maximised;
      QSize client;
      PictureBox::Placement placed;
    };
    QList<Seen> seen;
    auto look = [&] {
      seen << Seen{h.w().isFullScreen(), h.action("mnuOptionsFullScreen")->isChecked(),
                   h.w().isMaximized(), h.w().centralWidget()->size(), h.picture().placement()};
    };
    auto f11 = [&] {
      h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_F11);
      h.postKey(&h.picture(), QEvent::KeyRelease, Qt::Key_F11);
    };
    h.script = [&](std::int64_t frames) {
      switch (frames) {
        case 1:
          h.choose("mnuOptionsZoom2");
          break;
        case 2:
          f11();
          break;
        case 3:
          look();  // 0: full screen
          f11();
          break;
        case 4:
          look();  // 1: back, zoom 2
          h.choose("mnuOptionsFullScreen");
          break;
        case 5:
          h.choose("mnuOptionsZoom3");
          break;
        case 6:
          look();  // 2: zoom 3, out of full screen
          QMetaObject::invokeMethod(&h.w(), &QWidget::showMaximized, Qt::QueuedConnection);
          break;
        case 7:
          f11();
          break;
        case 8:
          look();  // 3: full screen from maximised
          f11();
          break;
        case 9:
          look();  // 4: maximised again
          h.pressEscape();
          break;
      }
    };
    h.w().Form_Load();
    QCOMPARE(seen.size(), 5);
    const QRect screen = h.w().screen()->geometry();
    for (int i : {0, 3}) {
      QVERIFY2(seen[i].fullScreen && seen[i].checked, qPrintable(QString::number(i)));
      const QSize client = seen[i].client;
      QCOMPARE(client.width(), screen.width());
      QCOMPARE(client.height(), screen.height() - h.w().menuBar()->height());
      const int fits = std::min(client.width() / 240, client.height() / 256);
      QCOMPARE(seen[i].placed.scale, fits);
      QCOMPARE(seen[i].placed.origin,
               QPoint((client.width() - 240 * fits) / 2, (client.height() - 256 * fits) / 2));
    }
    QVERIFY(!seen[1].fullScreen && !seen[1].checked);
    QCOMPARE(seen[1].client, QSize(2 * kLayoutWidth, 2 * kLayoutHeight));
    QCOMPARE(seen[1].placed.scale, 2);
    QVERIFY(!seen[2].fullScreen && !seen[2].checked);
    QCOMPARE(seen[2].client, QSize(3 * kLayoutWidth, 3 * kLayoutHeight));
    QCOMPARE(seen[2].placed.scale, 3);
    QVERIFY(h.action("mnuOptionsZoom3")->isChecked());
    QVERIFY(!seen[4].fullScreen && seen[4].maximised);
    QCOMPARE(seen[4].placed.scale, 3);
  }

  // F12 in the middle of a run, zoomed: the file holds the 240 x 256 screen, every pixel what a
  // headless machine renders from the same frames, named after the date and time.
  void screenshotEqualsHeadlessRender() {
    Harness h;
    QString taken;
    h.script = [&](std::int64_t frames) {
      if (frames == 1) {
        h.choose("mnuFrameSkip1");
        h.choose("mnuOptionsZoom3");
      }
      if (frames == 7) {
        h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_F12);
        h.postKey(&h.picture(), QEvent::KeyRelease, Qt::Key_F12);
      }
      if (frames == 8) {
        taken = h.w().lastScreenshot();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    const QStringList files = screenshots(h.picturesFolder());
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^vorlix-\\d{8}-\\d{6}\\.png$"))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    QCOMPARE(taken, QDir(h.picturesFolder()).filePath(files.first()));
    const QImage saved(taken);
    QCOMPARE(saved.size(), QSize(vorlix::kScreenWidth, vorlix::kScreenHeight));

    auto headless = std::make_unique<vorlix::Machine>();
    vorlix::ImageSurface surface;
    QVERIFY(headless->initMachine(h.folder.path()).ok());
    headless->reset6502();
    headless->runFrame(surface);
    headless->frameSkip = 1;
    for (int i = 0; i < 6; ++i) headless->runFrame(surface);
    int coloured = 0;
    for (int y = 0; y < vorlix::kScreenHeight; ++y) {
      for (int x = 0; x < vorlix::kScreenWidth; ++x) {
        const QRgb expected = rgbOf(surface.pixel(x, y));
        if (saved.pixel(x, y) != expected) {
          QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, headless %4")
                               .arg(x)
                               .arg(y)
                               .arg(saved.pixel(x, y), 0, 16)
                               .arg(expected, 0, 16)));
        }
        coloured += expected != qRgb(0, 0, 0);
      }
    }
    QVERIFY2(coloured > 1000, "the test program should colour much of the screen");
  }

  // A modal box holds the loop: before it opens, the caption and the picture are brought up to
  // date, although unpaced frames are shown only now and then (here, frames far shorter than
  // the display's interval, most of them never shown on their own).
  void pictureAndCaptionCurrentWhenABoxOpens() {
    Harness h(vorlix::test::busyRom());
    h.clock.step = 0.0001;
    QString caption;
    QString latest;
    QImage shown;
    QImage drawn;
    ModalWatcher watcher([&](QMessageBox& box) {
      caption = h.w().windowTitle();
      latest = QString::fromUtf8(h.w().loop().caption());
      shown = onScreen(h).copy(0, 0, vorlix::kScreenWidth, vorlix::kScreenHeight);  // zoom 1
      drawn = h.picture().image().convertToFormat(QImage::Format_RGB32).copy();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    QImage before;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) h.choose("mnuFrameSkip1");             // every frame drawn
      if (frames == 40) before = h.picture().image().copy();  // its pixels, not the shared ones
      if (frames == 41) h.choose("mnuHelpAbout");
      if (frames == 43) h.pressEscape();
      // Frames of uneven length, so that the rate, and with it the caption, keeps changing.
      h.clock.step = 0.0001 * (1.0 + 0.1 * static_cast<double>(frames % 5));
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QVERIFY(!latest.isEmpty());
    QCOMPARE(caption, latest);
    QVERIFY2(drawn != before, "the last frame should change the picture");
    QCOMPARE(shown, drawn);
  }

  // A name already taken gets a suffix, whether a file or a link takes it, dangling or not;
  // nothing is overwritten, nothing is written through a link, and a missing folder is made.
  void screenshotsNeverOverwrite() {
    const vorlix::test::TempFolder temp("shots");
    const QString folder = QString::fromStdString((temp.path / "new" / "Pictures").string());
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    QImage image(vorlix::kScreenWidth, vorlix::kScreenHeight, QImage::Format_RGB32);
    image.fill(qRgb(0x12, 0x34, 0x56));
    image.setPixel(239, 255, qRgb(0xFE, 0x01, 0x80));

    const vorlix::ScreenshotResult first = vorlix::saveScreenshot(image, folder, when);
    QVERIFY2(first.ok(), qPrintable(first.fault));
    QCOMPARE(QFileInfo(first.path).fileName(), QStringLiteral("vorlix-20240102-030405.png"));
    QFile taken(QDir(folder).filePath(QStringLiteral("vorlix-20240102-030405-2.png")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("not a picture");
    taken.close();
    const QString nowhere = QDir(folder).filePath(QStringLiteral("nowhere.png"));
    QVERIFY(QFile::link(nowhere,
                        QDir(folder).filePath(QStringLiteral("vorlix-20240102-030405-3.png"))));
    QVERIFY(QFile::link(first.path,
                        QDir(folder).filePath(QStringLiteral("vorlix-20240102-030405-4.png"))));
    QStringList names;
    for (int i = 0; i < 2; ++i) {
      const vorlix::ScreenshotResult next = vorlix::saveScreenshot(image, folder, when);
      QVERIFY2(next.ok(), qPrintable(next.fault));
      names << QFileInfo(next.path).fileName();
      QCOMPARE(QImage(next.path).convertToFormat(QImage::Format_RGB32), image);
    }
    QCOMPARE(names, (QStringList{"vorlix-20240102-030405-5.png", "vorlix-20240102-030405-6.png"}));
    QCOMPARE(QImage(first.path).convertToFormat(QImage::Format_RGB32), image);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("not a picture"));
    QVERIFY(!QFileInfo::exists(nowhere));  // the dangling link still dangles
  }

  // A write that fails (a file-size limit stands in for a full disk, at the first byte or part
  // way) leaves no file, so the name is free again; the message says where and why.
  void failedScreenshotLeavesNoFile_data() {
    QTest::addColumn<int>("limit");  // bytes a file may have
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("full part way") << 20000;
  }
  void failedScreenshotLeavesNoFile() {
    QFETCH(int, limit);
    const vorlix::test::TempFolder temp("shots");
    const QString folder = QString::fromStdString(temp.path.string());
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    QImage image(vorlix::kScreenWidth, vorlix::kScreenHeight, QImage::Format_RGB32);
    std::uint32_t seed = 1;  // noise, so that the file is far larger than 20000 bytes
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        image.setPixel(x, y, 0xFF000000u | (seed >> 8));
      }
    }
    vorlix::ScreenshotResult failed;
    {
      const FileSizeLimit full(static_cast<rlim_t>(limit));
      failed = vorlix::saveScreenshot(image, folder, when);
    }
    QVERIFY(!failed.ok());
    const QString path = QDir(folder).filePath(QStringLiteral("vorlix-20240102-030405.png"));
    QVERIFY2(failed.fault.contains(QDir::toNativeSeparators(path)), qPrintable(failed.fault));
    QVERIFY2(failed.fault.contains(QStringLiteral("too large"), Qt::CaseInsensitive),
             qPrintable(failed.fault));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    const vorlix::ScreenshotResult later = vorlix::saveScreenshot(image, folder, when);
    QVERIFY2(later.ok(), qPrintable(later.fault));
    QCOMPARE(later.path, path);
  }

  // With no home folder set, F12 saves nothing (Qt's standard locations would name the root of the
  // file system): a message box says why.
  void noHomeFolderNoScreenshot() {
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    for (const char* unusable : {"", "relative/home"}) {
      qputenv("HOME", unusable);
      QCOMPARE(vorlix::standardPicturesFolder(), QString());
    }
    qunsetenv("HOME");
    QCOMPARE(vorlix::standardPicturesFolder(), QString());
    const bool rootHadPictures = QFileInfo::exists(QStringLiteral("/Pictures"));

    Harness h;
    h.w().setPicturesFolder(QString());  // the user's own, as in the program
    QString text;
    ModalWatcher watcher([&](QMessageBox& box) {
      text = box.text();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.script = [&](std::int64_t frames) {
      if (frames == 2) {
        h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_F12);
        h.postKey(&h.picture(), QEvent::KeyRelease, Qt::Key_F12);
      }
      if (frames == 4) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QVERIFY2(text.contains(QStringLiteral("no home folder")), qPrintable(text));
    QVERIFY(h.w().lastScreenshot().isEmpty());
    QCOMPARE(QFileInfo::exists(QStringLiteral("/Pictures")), rootHadPictures);
  }

  // A screenshot that cannot be written: a message box says where and why; no file is left, and
  // emulation carries on as before once the box is dismissed.
  void screenshotFailureShown() {
    Harness h;
    QFile blocker(QString::fromStdString((h.folder.path() / "Pictures").string()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder would be
    blocker.close();
    const QString folder = QDir(blocker.fileName()).filePath(QStringLiteral("Vorlix"));
    h.w().setPicturesFolder(folder);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::int64_t framesWhileShown = -1;
    ModalWatcher watcher([&](QMessageBox& box) {
      text = box.text();
      icon = box.icon();
      framesWhileShown = h.frames();
      box.button(QMessageBox::Ok)->click();
      return true;
    });
    h.script = [&](std::int64_t frames) {
      if (frames == 3) h.choose("mnuOptionsScreenshot");
      if (frames == 6) h.pressEscape();
    };
    h.w().Form_Load();
    QVERIFY(watcher.seen);
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY2(text.contains(QDir::toNativeSeparators(folder)), qPrintable(text));
    QCOMPARE(framesWhileShown, 3);
    QCOMPARE(h.frames(), 6);
    QVERIFY(h.w().lastScreenshot().isEmpty());
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
    QCOMPARE(h.w().loop().state(), vorlix::FrameLoop::State::Stopped);
    QVERIFY(!h.w().loop().paced() && !h.w().loop().paused());
  }

  // What the command line hands the window is in force from the first frame.
  void startOptions_data() {
    QTest::addColumn<QString>("given");
    QTest::newRow("folder") << "folder";
    QTest::newRow("real time") << "real time";
    QTest::newRow("zoom 2") << "zoom 2";
    QTest::newRow("full screen") << "full screen";
    QTest::newRow("frame skip 1") << "frame skip 1";
  }
  void startOptions() {
    QFETCH(QString, given);
    vorlix::test::TempFolder elsewhere("roms");
    vorlix::StartOptions options;
    if (given == "folder") {
      vorlix::test::patternRomSet().writeFiles(elsewhere.path);
      options.romFolder = elsewhere.path;
      options.folderGiven = true;
    }
    options.choices.realTime = given == "real time";
    options.choices.zoom = given == "zoom 2" ? 2 : 1;
    options.choices.fullScreen = given == "full screen";
    options.choices.frameSkip = given == "frame skip 1" ? 1 : 3;
    vorlix::forEachChoiceMember([&](const auto& choice, auto member) {
      if (options.choices.*member != vorlix::Options{}.*member) {
        options.givenChoices.push_back(choice.key);
      }
    });
    Harness h(vorlix::test::patternRomSet(), options);
    if (given == "folder") {
      for (const vorlix::RomFile& rom : vorlix::kRomFiles) {
        std::filesystem::remove(h.folder.path() / rom.name);  // not from the working folder
      }
    }
    h.clock.step = 0.001;  // frames much shorter than 1/60 s
    bool realTime = false, fullScreen = false;
    QSize client;
    int scale = 0;
    std::int32_t skip = 0;
    bool skipChecked = false;
    vorlix::Options choices;
    h.script = [&](std::int64_t frames) {
      if (frames != 1) {
        if (frames == 4) h.pressEscape();
        return;
      }
      realTime = h.w().loop().paced() && h.action("mnuOptionsRealTime")->isChecked();
      fullScreen = h.w().isFullScreen() && h.action("mnuOptionsFullScreen")->isChecked();
      client = h.w().centralWidget()->size();
      scale = h.picture().placement().scale;
      skip = h.machine().frameSkip;
      skipChecked = h.action(qPrintable(QStringLiteral("mnuFrameSkip%1").arg(skip)))->isChecked();
      choices = h.w().options();
    };
    h.w().Form_Load();
    QVERIFY2(!h.exitStatus.has_value(), "start-up failed");
    QCOMPARE(h.frames(), 4);
    QCOMPARE(realTime, options.choices.realTime);
    QCOMPARE(fullScreen, options.choices.fullScreen);
    QCOMPARE(skip, options.choices.frameSkip);
    QVERIFY(skipChecked);
    QVERIFY(choices == options.choices);  // what the menus show is what was asked for
    if (options.choices.fullScreen) {
      QCOMPARE(client.width(), h.w().screen()->geometry().width());
      QCOMPARE(scale, std::min(client.width() / 240, client.height() / 256));
    } else {
      QCOMPARE(client,
               QSize(kLayoutWidth * options.choices.zoom, kLayoutHeight * options.choices.zoom));
      QCOMPARE(scale, options.choices.zoom);
    }
    if (options.choices.realTime) {
      QCOMPARE(h.waited.size(), std::size_t{3});  // before each frame but the first
      for (double seconds : h.waited) QVERIFY(seconds > 0.0 && seconds <= kInterval);
    } else {
      QVERIFY(h.waited.empty());
    }
  }
};

QTEST_MAIN(ComfortTest)
#include "ComfortTest.moc"
