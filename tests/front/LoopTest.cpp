// The frame loop of the real window: start-up, Escape, Reset, Exit and close, the caption, frame
// skip and the picture, with a clock the test sets (each frame's timed part takes clock.step).
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <climits>
#include <set>

#include "WindowHarness.h"
#include "WindowSystem.h"

using vorlix::test::Harness;

namespace {

QString caption(const char* rate) {
  return QStringLiteral("Vor\u00B7lix - %1 FPS").arg(rate);
}
const QString kProduct = QStringLiteral("Vor\u00B7lix");
// Before QTEST_MAIN starts the application: the window system set up as the program sets it up.
[[maybe_unused]] const bool kWindowSystemPrepared = (vorlix::prepareWindowSystem(), true);

}  // namespace

class LoopTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test closes or drops its own window; that must not post a quit to the next one.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void startupOrderAndFirstRun() {
    Harness h;
    QString captionAtFirstFrame;
    h.script = [&](std::int64_t frames) {
      if (frames == 1) captionAtFirstFrame = h.w().windowTitle();
      if (frames == 3) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 3);
    QVERIFY(h.machine().ready());
    QCOMPARE(h.machine().frameSkip, 3);
    QCOMPARE(captionAtFirstFrame, caption("100.0"));
    QVERIFY(!h.exitStatus.has_value());
  }

  // Escape goes down in the pump after frame 5: that frame is complete, no further one starts,
  // and the caption keeps its text. Reset from the stopped state starts a run whose caption
  // covers only its own frames.
  void escapeStopsThenResetStartsNewRun() {
    Harness h;
    h.script = [&](std::int64_t frames) {
      if (frames == 5) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 5);
    QCOMPARE(h.w().windowTitle(), caption("100.0"));
    QCoreApplication::processEvents();  // stopped: the window still serves events
    QCOMPARE(h.frames(), 5);

    h.releaseEscape();
    QCoreApplication::processEvents();
    QCOMPARE(h.machine().board.keyState[vorlix::kKeyEscape], 0);
    h.clock.step = 0.02;
    QString captionAtFirstNewFrame;
    h.script = [&](std::int64_t frames) {
      if (frames == 6) captionAtFirstNewFrame = h.w().windowTitle();
      if (frames == 8) h.pressEscape();
    };
    h.action("mnuFileReset")->trigger();  // as the platform's own loop would
    QCOMPARE(h.frames(), 8);
    QCOMPARE(captionAtFirstNewFrame, caption("50.0"));
    QCOMPARE(h.w().windowTitle(), caption("50.0"));
  }

  // Any number of Resets in one pump start one new run in place of the current one: no run
  // resumes after it, and frames keep running at the same depth of the stack.
  void resetInsidePumpReplacesRun() {
    Harness h;
    const void* depthBefore = nullptr;
    const void* depthAfter = nullptr;
    std::uint16_t pcAfterReset = 0;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) depthBefore = __builtin_frame_address(0);
      if (frames == 4) {
        for (int i = 0; i < 3; ++i) h.choose("mnuFileReset");
        h.clock.step = 0.04;
        // Served in the same pump, after the three Resets.
        QMetaObject::invokeMethod(
            &h.w(), [&] { pcAfterReset = h.machine().cpu.pc; }, Qt::QueuedConnection);
      }
      if (frames == 6) {
        depthAfter = __builtin_frame_address(0);
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 6);
    QCOMPARE(pcAfterReset, 0x4000);  // the reset vector of the test program
    QCOMPARE(h.w().windowTitle(), caption("25.0"));
    QVERIFY(depthBefore != nullptr);
    QCOMPARE(depthAfter, depthBefore);
  }

  // A Reset that arrives while start-up is loading the images changes nothing: the first run
  // still times its first frame.
  void resetDuringStartupIgnored() {
    Harness h;
    h.clock.step = 0.1;
    h.choose("mnuFileReset");  // served by start-up's own pump
    h.script = [&](std::int64_t frames) {
      if (frames == 1) h.clock.step = 0.01;
      if (frames == 3) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 3);
    QCOMPARE(h.w().windowTitle(), caption("25.0"));  // 3 frames in 0.12 s
  }

  // Escape held when a run starts: at start-up it goes in before the first pump.
  void escapeHeldWhenRunStarts() {
    Harness h;
    h.pressEscape();
    h.w().Form_Load();
    QCOMPARE(h.frames(), 0);
    QCOMPARE(h.w().windowTitle(), kProduct);
    QVERIFY(h.machine().ready());
    QCOMPARE(h.machine().cpu.pc, 0x4000);  // reset, but not a single instruction run

    // Reset while Escape is still held: processor reset and screen cleared, no frame.
    h.machine().board.frameBuffer[1][5][5] = 2;
    h.action("mnuFileReset")->trigger();
    QCOMPARE(h.frames(), 0);
    QCOMPARE(h.machine().board.frameBuffer[1][5][5], 0);
    QCOMPARE(h.w().windowTitle(), kProduct);
  }

  void exitAndCloseEndAtOnce_data() {
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("Exit") << true;
    QTest::newRow("close") << false;
  }
  void exitAndCloseEndAtOnce() {
    QFETCH(bool, viaMenu);
    Harness h;
    QString captionAtLastFrame;
    h.script = [&](std::int64_t frames) {
      captionAtLastFrame = QString::fromUtf8(h.w().loop().caption());
      // Frames 2 and 3 come within 1/30 s of the first, so frame 3's caption is still to be
      // handed over when Exit comes; a further frame would change it again.
      if (frames == 1) h.clock.step = 0.005;
      if (frames != 3) return;
      if (viaMenu) {
        h.choose("mnuFileExit");
      } else {
        QMetaObject::invokeMethod(&h.w(), &QWidget::close, Qt::QueuedConnection);
      }
    };
    h.w().Form_Load();
    QCOMPARE(h.exitStatus, std::optional<int>(0));
    QCOMPARE(h.framesAtExit, 3);
    QCOMPARE(h.frames(), 3);
    QCOMPARE(h.w().windowTitle(), captionAtLastFrame);
  }

  // Which frames render: the frame skip in force and frameCount decide, across a change of
  // frame skip and across Reset.
  void frameSkipDecidesRenderedFrames() {
    Harness h;
    std::set<std::int64_t> rendered;
    std::int64_t refreshes = 0;
    h.script = [&](std::int64_t frames) {
      if (h.picture().refreshCount() != refreshes) rendered.insert(frames - 1);
      refreshes = h.picture().refreshCount();
      if (frames == 7) h.choose("mnuFrameSkip2");  // 7 is tested next, with 2
      if (frames == 11) h.choose("mnuFileReset");  // the phase carries on
      if (frames == 13) h.choose("mnuFrameSkip1");
      if (frames == 15) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(rendered, (std::set<std::int64_t>{0, 3, 6, 8, 10, 12, 13, 14}));
  }

  // The frame counter is wider than 32 bits: rendering carries on by the same rule past 2^31.
  void frameCountPast32Bits() {
    Harness h;
    const std::int64_t start = std::int64_t{INT_MAX} - 1;  // a multiple of 3
    h.machine().frameCount = start;
    std::set<std::int64_t> rendered;
    std::int64_t refreshes = 0;
    h.script = [&](std::int64_t frames) {
      if (h.picture().refreshCount() != refreshes) rendered.insert(frames - 1 - start);
      refreshes = h.picture().refreshCount();
      if (frames == start + 7) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), start + 7);
    QCOMPARE(rendered, (std::set<std::int64_t>{0, 3, 6}));
  }

  // After frames, a Reset, a change of frame skip and a window shrunk and restored, every pixel of
  // the picture is what a headless machine renders from the same frames, and what plane 1
  // records; the window system shows the same, though the last frames repainted only what changed,
  // and though frames much shorter than the display's interval are shown only now and then.
  void pictureEqualsHeadlessRender_data() {
    QTest::addColumn<double>("step");
    QTest::newRow("every frame shown") << 0.01;
    QTest::newRow("frames gathered") << 0.0001;
  }
  void pictureEqualsHeadlessRender() {
    QFETCH(double, step);
    Harness h;
    h.clock.step = step;
    QSize normal;
    h.script = [&](std::int64_t frames) {
      if (frames == 5) h.choose("mnuFileReset");
      if (frames == 7) h.choose("mnuFrameSkip1");
      if (frames == 8) {
        normal = h.w().size();
        h.w().resize(120, 90);
      }
      if (frames == 9) h.w().resize(normal);
      if (frames == 14) h.pressEscape();
    };
    h.w().Form_Load();
    QCOMPARE(h.frames(), 14);

    auto headless = std::make_unique<vorlix::Machine>();
    vorlix::ImageSurface surface;
    QVERIFY(headless->initMachine(h.folder.path()).ok());
    headless->reset6502();
    for (int i = 0; i < 5; ++i) headless->runFrame(surface);
    headless->reset(surface);
    for (int i = 0; i < 2; ++i) headless->runFrame(surface);
    headless->frameSkip = 1;
    for (int i = 0; i < 7; ++i) headless->runFrame(surface);

    const QImage& image = h.picture().image();
    QCOMPARE(image.size(), QSize(vorlix::kScreenWidth, vorlix::kScreenHeight));
    const auto& palette = h.machine().board.palette;
    const auto& shown = h.machine().board.frameBuffer[1];
    int coloured = 0;
    for (int y = 0; y < vorlix::kScreenHeight; ++y) {
      for (int x = 0; x < vorlix::kScreenWidth; ++x) {
        const std::uint32_t packed = surface.pixel(x, y);
        const QRgb expected = qRgb(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
        if (image.pixel(x, y) != expected) {
          QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, headless %4")
                               .arg(x)
                               .arg(y)
                               .arg(image.pixel(x, y), 0, 16)
                               .arg(expected, 0, 16)));
        }
        QCOMPARE(packed, palette[shown[x][y]]);
        if (packed != 0) ++coloured;
      }
    }
    QVERIFY2(coloured > 1000, "the test program should colour much of the screen");

    // What the window system was given, after frames that each repainted only what changed.
    QCoreApplication::processEvents();
    const QPoint at = h.picture().mapTo(&h.w(), QPoint(0, 0));
    const QImage shownOnScreen =
        h.w()
            .screen()
            ->grabWindow(h.w().winId(), at.x(), at.y(), vorlix::kScreenWidth, vorlix::kScreenHeight)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shownOnScreen.size(), image.size());
    for (int y = 0; y < vorlix::kScreenHeight; ++y) {
      for (int x = 0; x < vorlix::kScreenWidth; ++x) {
        if (shownOnScreen.pixel(x, y) != image.pixel(x, y)) {
          QFAIL(qPrintable(QStringLiteral("on screen (%1, %2): %3, picture %4")
                               .arg(x)
                               .arg(y)
                               .arg(shownOnScreen.pixel(x, y), 0, 16)
                               .arg(image.pixel(x, y), 0, 16)));
        }
      }
    }
  }
};

QTEST_MAIN(LoopTest)
#include "LoopTest.moc"
