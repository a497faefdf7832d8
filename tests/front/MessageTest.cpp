// Notes over the picture, offscreen: which actions say one and which (the board's own: Escape,
// Reset, the frame skip) do not, "Paused" standing while paused, the fade, the option that turns
// them off, and that no note reaches the picture's image, a screenshot or a headless render.
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "WindowHarness.h"

using vorlix::MessageOverlay;
using vorlix::test::Harness;
using vorlix::test::rgbOf;

class MessageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // What is on screen the frame after each action, notes on (the default) or off.
  void whatSaysANote_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("notesOn");
    QTest::addColumn<QString>("shown");  // what the note starts with; "" for none
    for (const bool on : {true, false}) {
      const QString off = on ? QString() : QStringLiteral(", notes off");
      auto said = [on](const char* text) { return on ? QString::fromLatin1(text) : QString(); };
      QTest::newRow(qPrintable("P" + off)) << "P" << on << said("Paused");
      QTest::newRow(qPrintable("F10" + off)) << "F10" << on << said("Real time on");
      QTest::newRow(qPrintable("F10 twice" + off)) << "F10 twice" << on << said("Real time off");
      QTest::newRow(qPrintable("F12" + off)) << "F12" << on << said("Screenshot saved: vorlix-");
    }
    QTest::newRow("Reset") << "Reset" << true << "";
    QTest::newRow("frame skip") << "frame skip" << true << "";
    QTest::newRow("zoom") << "zoom" << true << "";
    QTest::newRow("P, then Reset") << "P, then Reset" << true << "";
    QTest::newRow("P, then Escape") << "P, then Escape" << true << "";
  }
  void whatSaysANote() {
    QFETCH(QString, action);
    QFETCH(bool, notesOn);
    QFETCH(QString, shown);
    Harness h;
    QString seen = QStringLiteral("(not looked at)");
    h.script = [&](std::int64_t frames) {
      if (frames == 1 && !notesOn) h.choose("mnuOptionsMessages");
      if (frames == 2) {
        if (action.startsWith("P")) h.tap(Qt::Key_P);
        if (action.startsWith("F10")) h.tap(Qt::Key_F10);
        if (action == "F10 twice") h.tap(Qt::Key_F10);
        if (action == "F12") h.tap(Qt::Key_F12);
        if (action == "Reset") h.choose("mnuFileReset");
        if (action == "frame skip") h.choose("mnuFrameSkip1");
        if (action == "zoom") h.choose("mnuOptionsZoom2");
      }
      if (frames == 3) {
        if (action != "P") seen = h.w().messages().shownText();  // P's is seen while paused
        h.pressEscape();
      }
    };
    int waits = 0;
    h.onWait = [&](int) {  // paused: the script runs no more, so the waits look and act
      if (++waits == 2) {
        seen = h.w().messages().shownText();
        if (action == "P") h.tap(Qt::Key_P);
        if (action == "P, then Reset") h.choose("mnuFileReset");
        if (action == "P, then Escape") h.pressEscape();
      }
    };
    h.w().Form_Load();
    if (action == "P, then Escape") seen = h.w().messages().shownText();
    QVERIFY2(shown.isEmpty() ? seen.isEmpty() : seen.startsWith(shown), qPrintable(seen));
  }

  // A note shows for about two seconds, then fades; "Paused" stands behind it and is back once it
  // has gone.
  void aNoteFadesAndThePauseStands() {
    Harness h;
    QElapsedTimer clock;
    QStringList seen;
    qint64 goneAfter = -1;
    h.script = [&](std::int64_t frames) {
      if (frames == 2) h.tap(Qt::Key_P);
    };
    int waits = 0;
    h.onWait = [&](int) {
      QThread::msleep(2);  // real time for the fade's timers, which the pump serves
      if (++waits == 2) {
        seen << h.w().messages().shownText();
        h.w().showMessage(QStringLiteral("State 1 saved"));
        clock.start();
      }
      if (waits == 3) seen << h.w().messages().shownText();
      if (waits > 3 && goneAfter < 0 && h.w().messages().shownText() == QLatin1String("Paused")) {
        goneAfter = clock.elapsed();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QCOMPARE(seen, (QStringList{"Paused", "State 1 saved"}));
    QVERIFY2(goneAfter >= MessageOverlay::kShownMilliseconds &&
                 goneAfter <
                     MessageOverlay::kShownMilliseconds + MessageOverlay::kFadeMilliseconds + 1000,
             qPrintable(QString::number(goneAfter)));
    QVERIFY(h.w().messages().shownText().isEmpty());  // the pause ended with the run
  }

  // A note is drawn over the picture, never into it: a screenshot taken while one shows is the
  // picture's image and the headless render of the same frames, pixel for pixel, while the
  // window's own pixels show the note.
  void aNoteNeverReachesThePicture() {
    Harness h;
    QString taken;
    QImage atShot;
    bool noteShown = false, noteDrawn = false;
    h.script = [&](std::int64_t frames) {
      if (frames == 5) h.w().showMessage(QStringLiteral("A note over the picture"));
      if (frames == 6) {
        noteShown = !h.w().messages().shownText().isEmpty();
        const QImage window = h.picture().grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect note = h.picture().findChild<MessageOverlay*>()->geometry();
        for (int y = note.top(); y <= note.bottom() && !noteDrawn; ++y) {
          for (int x = note.left(); x <= note.right(); ++x) {
            if (window.pixel(x, y) != h.picture().image().pixel(x, y)) noteDrawn = true;
          }
        }
        atShot = h.picture().image().copy();
        h.tap(Qt::Key_F12);  // taken in the pump after this frame: the note still shows
      }
      if (frames == 7) {
        taken = h.w().lastScreenshot();
        h.pressEscape();
      }
    };
    h.w().Form_Load();
    QVERIFY(noteShown);
    QVERIFY(noteDrawn);
    const QImage saved(taken);
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
             atShot.convertToFormat(QImage::Format_RGB32));

    auto headless = std::make_unique<vorlix::Machine>();
    vorlix::ImageSurface surface;
    QVERIFY(headless->initMachine(h.folder.path()).ok());
    headless->reset6502();
    for (int i = 0; i < 6; ++i) headless->runFrame(surface);
    for (int y = 0; y < vorlix::kScreenHeight; ++y) {
      for (int x = 0; x < vorlix::kScreenWidth; ++x) {
        if (saved.pixel(x, y) != rgbOf(surface.pixel(x, y))) {
          QFAIL(qPrintable(
              QStringLiteral("(%1, %2) differs from the headless render").arg(x).arg(y)));
        }
      }
    }
  }
};

QTEST_MAIN(MessageTest)
#include "MessageTest.moc"
