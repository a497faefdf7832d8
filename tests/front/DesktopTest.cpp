// The window on a desktop with a window manager (run by on-desktop.sh: Xvfb and openbox): while
// the demo runs unpaced, the window manager must be able to keep up with the caption, and a click
// on "File" must open its menu promptly; the keys of the Options menu typed on the keyboard act
// as they do offscreen, with the window manager taking the window to full screen and back; the
// arrows stay with the game after Alt, a menu or a focus change. The X server is watched through a
// connection of the test's own, so what is counted is what reached the server, not what Qt was
// asked to do.
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "KeyMap.h"
#include "TempFolder.h"
#include "WindowSystem.h"
#include "frmVorlix.h"

namespace {

// Before QTEST_MAIN starts the application: the window system set up as the program sets it up.
[[maybe_unused]] const bool kWindowSystemPrepared = (vorlix::prepareWindowSystem(), true);

constexpr double kWarmUpSeconds = 5.0;  // emulation before anything is counted
constexpr double kCountSeconds = 4.0;   // caption changes are counted over this long
constexpr double kMenuLimitSeconds = 1.0;
constexpr double kGiveUpSeconds = 30.0;  // a menu not open by then is reported as never

// A second connection to the X server: it sees the window's properties change as the window
// manager does.
class ServerWatch {
 public:
  ServerWatch() : connection(xcb_connect(nullptr, nullptr)) {}
  ~ServerWatch() { xcb_disconnect(connection); }
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  bool connected() const { return xcb_connection_has_error(connection) == 0; }

  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  }

  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }

  // A window manager announces itself with this property on the root window.
  bool windowManagerRunning() {
    auto* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                         0, 1),
        nullptr);
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
  }

  // A managed window is reparented into the manager's frame.
  bool reparented(xcb_window_t window) {
    auto* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const bool framed = reply && reply->parent != root();
    std::free(reply);
    return framed;
  }

  // What a window manager's close button does: asks the manager to close the window, and the
  // manager asks the program.
  void requestClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // the request comes from the user's desktop tools
    xcb_send_event(connection, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
  }

  // The first window the manager lists as belonging to the process, and where it lies on the
  // screen; 0 while there is none.
  xcb_window_t clientOf(qint64 pid) {
    xcb_window_t found = 0;
    auto* list = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr);
    const int count = list ? xcb_get_property_value_length(list) / 4 : 0;
    const auto* windows =
        list ? static_cast<const xcb_window_t*>(xcb_get_property_value(list)) : nullptr;
    for (int i = 0; i < count && found == 0; ++i) {
      auto* owner = xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, windows[i], atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
          nullptr);
      if (owner && xcb_get_property_value_length(owner) == 4 &&
          *static_cast<const std::uint32_t*>(xcb_get_property_value(owner)) == pid) {
        found = windows[i];
      }
      std::free(owner);
    }
    std::free(list);
    return found;
  }
  QRect onScreen(xcb_window_t window) {
    auto* size = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root(), 0, 0), nullptr);
    const QRect rect =
        size && at ? QRect(at->dst_x, at->dst_y, size->width, size->height) : QRect();
    std::free(size);
    std::free(at);
    return rect;
  }
  QSize screenSize() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return {screen->width_in_pixels, screen->height_in_pixels};
  }

  // What another client may do to any window it knows the id of.
  void destroy(xcb_window_t window) {
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
  }

  void watchProperties(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
  }

  // Reads every event that has arrived; counts the changes of the given property.
  void drain(xcb_atom_t property) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
          reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == property) {
        ++changes;
      }
      std::free(event);
    }
  }
  std::int64_t changes = 0;

 private:
  xcb_connection_t* connection;
};

}  // namespace

// The demo's window, started from the demo's folder, whose end is recorded instead of ending the
// test: the status, and the frames run by then.
struct EndRecorded {
  EndRecorded() { QDir::setCurrent(QStringLiteral(VORLIX_DEMO_DIR)); }
  std::optional<int> status;
  std::int64_t frames = -1;
  vorlix::frmVorlix window{{[this](int exitStatus) {
                              status = exitStatus;
                              frames = window.machine().frameCount;
                            },
                            {},
                            {}}};
};

bool awaitWindowManager(ServerWatch& server) {
  QElapsedTimer waited;
  waited.start();
  while (!server.windowManagerRunning() && waited.elapsed() < 30000) QTest::qWait(100);
  // The manager announces itself before it has finished starting; a window mapped in between
  // may be left unmanaged.
  QTest::qWait(2000);
  return server.windowManagerRunning();
}

// One step of a session on the desktop: what it does, and when it is done.
struct Step {
  const char* name;
  std::function<void()> act;
  std::function<bool()> done;
};

// Runs the steps in order while the window's loop runs (from a timer, since a paused loop runs
// no frame but still serves its events): each acts once, then is looked at until it is done or
// limitMs have passed. After the last step, or the first one not reached when stopAtFailure,
// atEnd is called and the run is ended. Returns the names of the steps not reached, and of those
// left untried when the run ended first.
QStringList runSteps(vorlix::frmVorlix& window, const std::vector<Step>& steps, int limitMs,
                     bool stopAtFailure, const std::function<void()>& atEnd = {}) {
  std::size_t next = 0;
  bool acted = false;
  QStringList failures;
  QElapsedTimer stepClock;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, &window, [&] {
    if (next == steps.size()) return;
    if (!acted) {
      acted = true;
      stepClock.start();
      steps[next].act();
      return;
    }
    const bool done = steps[next].done();
    if (!done && stepClock.elapsed() < limitMs) return;
    if (!done) failures << QString::fromLatin1(steps[next].name);
    acted = false;
    if (++next == steps.size() || (!done && stopAtFailure)) {
      next = steps.size();
      if (atEnd) atEnd();
      window.machine().board.keyState[vorlix::kKeyEscape] = 1;  // ends the run at the next frame
    }
  });
  driver.start(20);
  window.Form_Load();
  // A run that ended by itself (an Escape that reached the game, say) leaves steps untried.
  for (; next < steps.size(); ++next) failures << QString::fromLatin1(steps[next].name);
  return failures;
}

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X server");
  }

  void captionAndMenuKeepUpWhileEmulating() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    const xcb_atom_t netWmName = server.atom("_NET_WM_NAME");

    QDir::setCurrent(QStringLiteral(VORLIX_DEMO_DIR));
    std::optional<int> exitStatus;
    vorlix::frmVorlix window({[&](int status) { exitStatus = status; }, {}, {}});
    QMenu* file = window.menuBar()->actions().at(0)->menu();

    enum class Phase { WarmingUp, Counting, Clicked, Done } phase = Phase::WarmingUp;
    QElapsedTimer clock;
    double countStart = 0.0, clickedAt = 0.0;
    double captionsPerSecond = -1.0;
    std::optional<double> menuOpenedAfter;
    bool managed = false;
    std::unique_ptr<QProcess> click;
    auto seconds = [&] { return static_cast<double>(clock.nsecsElapsed()) * 1e-9; };

    // Runs between frames, in the loop's own event pump.
    auto onFrame = [&] {
      const double now = seconds();
      switch (phase) {
        case Phase::WarmingUp:
          if (now < kWarmUpSeconds) return;
          managed = server.reparented(static_cast<xcb_window_t>(window.winId()));
          server.watchProperties(static_cast<xcb_window_t>(window.winId()));
          server.drain(netWmName);
          server.changes = 0;
          countStart = now;
          phase = Phase::Counting;
          return;
        case Phase::Counting: {
          server.drain(netWmName);
          if (now < countStart + kCountSeconds) return;
          captionsPerSecond = static_cast<double>(server.changes) / (now - countStart);
          const QPoint onFile = window.menuBar()->mapTo(
              &window, window.menuBar()->actionGeometry(file->menuAction()).center());
          click = std::make_unique<QProcess>();
          click->start("xdotool",
                       {"mousemove", "--window", QString::number(window.winId()),
                        QString::number(onFile.x()), QString::number(onFile.y()), "click", "1"});
          clickedAt = now;
          phase = Phase::Clicked;
          return;
        }
        case Phase::Clicked:
          server.drain(netWmName);
          if (file->isVisible() && file->windowHandle() && file->windowHandle()->isExposed()) {
            menuOpenedAfter = now - clickedAt;
          } else if (now < clickedAt + kGiveUpSeconds) {
            return;
          }
          file->close();
          window.machine().board.keyState[vorlix::kKeyEscape] =
              1;  // ends the run at the top of the next frame
          phase = Phase::Done;
          return;
        case Phase::Done:
          return;
      }
    };
    QObject::connect(&window, &vorlix::frmVorlix::frameDone, &window, onFrame);
    clock.start();
    window.Form_Load();
    if (click) click->waitForFinished(10000);

    qInfo("caption changes reaching the X server: %.1f a second", captionsPerSecond);
    if (menuOpenedAfter) {
      qInfo("the File menu opened %.3f s after the click", *menuOpenedAfter);
    } else {
      qInfo("the File menu did not open within %.0f s of the click", kGiveUpSeconds);
    }
    QVERIFY(!exitStatus.has_value());
    QCOMPARE(phase, Phase::Done);
    QVERIFY2(managed, "the window manager did not take the window");
    QVERIFY2(click && click->exitCode() == 0, "xdotool could not click");
    QVERIFY2(server.changes > 0, "no caption change seen: the count would prove nothing");
    QVERIFY2(captionsPerSecond <= 100.0, qPrintable(QString::number(captionsPerSecond)));
    QVERIFY2(menuOpenedAfter.has_value(), "the File menu did not open");
    QVERIFY2(*menuOpenedAfter <= kMenuLimitSeconds, qPrintable(QString::number(*menuOpenedAfter)));
  }

  // The window manager's close button while the About box is open: Qt keeps the request from the
  // window that the box blocks, so the program goes on, paused, with no frame run. Once the box is
  // dismissed, emulation carries on, and the next close request ends the program at once.
  void closeWhileAboutIsOpenEndsOnlyOnceTheBoxIsDismissed() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    EndRecorded ended;
    vorlix::frmVorlix& window = ended.window;
    const std::optional<int>& exitStatus = ended.status;
    const auto id = static_cast<xcb_window_t>(window.winId());

    enum class Phase { Starting, BoxOpen, Dismissed, CloseRequested } phase = Phase::Starting;
    std::int64_t framesWhenOpened = -1, framesWhileOpen = -1, framesAtRequest = -1;
    std::optional<int> exitWhileOpen, exitAfterDismissal;
    bool managed = false, boxSeen = false;
    QElapsedTimer clock;
    clock.start();
    double dismissedAt = 0.0;
    auto seconds = [&] { return static_cast<double>(clock.nsecsElapsed()) * 1e-9; };
    QObject::connect(&window, &vorlix::frmVorlix::frameDone, &window, [&] {
      const std::int64_t frames = window.machine().frameCount;
      if (phase == Phase::Starting && seconds() > 1.0) {
        managed = server.reparented(id);
        phase = Phase::BoxOpen;
        framesWhenOpened = frames;
        QTimer::singleShot(0, &window, [&] {
          // Inside the box's own event loop once it is on screen.
          QElapsedTimer waited;
          waited.start();
          QMessageBox* box = nullptr;
          while (waited.elapsed() < 20000) {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->windowHandle() && box->windowHandle()->isExposed()) break;
            QTest::qWait(20);
          }
          boxSeen = box != nullptr;
          server.requestClose(id);
          QTest::qWait(1500);  // ample time for the manager and Qt to act on it
          exitWhileOpen = exitStatus;
          framesWhileOpen = window.machine().frameCount;
          if (box) box->button(QMessageBox::Ok)->click();
        });
        window.mnuHelpAbout_Click();
        phase = Phase::Dismissed;
        dismissedAt = seconds();
        return;
      }
      if (phase == Phase::Dismissed && seconds() > dismissedAt + 1.5) {
        exitAfterDismissal = exitStatus;  // a request kept back would have ended it by now
        framesAtRequest = frames;
        phase = Phase::CloseRequested;
        server.requestClose(id);
        return;
      }
      if (seconds() > 60.0) window.machine().board.keyState[vorlix::kKeyEscape] = 1;  // gives up
    });
    window.Form_Load();

    QVERIFY2(managed, "the window manager did not take the window");
    QVERIFY(boxSeen);
    QVERIFY2(!exitWhileOpen.has_value(),
             "a close request while the box was open ended the program");
    QCOMPARE(framesWhileOpen, framesWhenOpened);
    QVERIFY2(!exitAfterDismissal.has_value(), "the program ended when the box was dismissed");
    QVERIFY(framesAtRequest > framesWhenOpened);  // emulation carried on after the box
    QCOMPARE(exitStatus, std::optional<int>(0));
    // Ended inside a pump after the request: no frame after the one whose pump served it.
    QCOMPARE(ended.frames, window.machine().frameCount);
    QVERIFY(ended.frames >= framesAtRequest);
    QCOMPARE(window.loop().state(), vorlix::FrameLoop::State::Ended);
  }

  // Another X client destroys the main window while the demo runs: the program ends as a close
  // ends it, inside the pump that serves the server's notice, instead of running on without a
  // window.
  void windowDestroyedByAnotherClientEndsTheProgram() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    EndRecorded ended;
    vorlix::frmVorlix& window = ended.window;
    std::int64_t framesAtDestroy = -1;
    const auto id = static_cast<xcb_window_t>(window.winId());
    bool managed = false;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &vorlix::frmVorlix::frameDone, &window, [&] {
      if (framesAtDestroy < 0 && clock.elapsed() > 1000) {
        managed = server.reparented(id);
        framesAtDestroy = window.machine().frameCount;
        server.destroy(id);
      }
      if (clock.elapsed() > 20000) window.machine().board.keyState[vorlix::kKeyEscape] = 1;
    });
    window.Form_Load();

    QVERIFY2(managed, "the window manager did not take the window");
    QCOMPARE(ended.status, std::optional<int>(0));
    QCOMPARE(window.loop().state(), vorlix::FrameLoop::State::Ended);
    QVERIFY(ended.frames >= framesAtDestroy);
    QCOMPARE(ended.frames, window.machine().frameCount);  // no frame after the one that served it
  }

  // The program started with the window system's option for a size far beyond the screen (and a
  // place off it): the window comes up within the screen, and closes at once when asked.
  void hugeGeometryOptionStaysOnTheScreen() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    QProcess vorlix;
    vorlix.setWorkingDirectory(QStringLiteral(VORLIX_DEMO_DIR));
    vorlix.start(QStringLiteral(VORLIX_PROGRAM),
                 {"--no-settings", "-geometry", "99999x99999+5000+5000"});
    QVERIFY(vorlix.waitForStarted());
    xcb_window_t window = 0;
    QRect placed;
    QElapsedTimer waited;
    waited.start();
    // Until the window is listed and has kept its place for a moment.
    for (QRect before; waited.elapsed() < 20000; QTest::qWait(200)) {
      if (window == 0) window = server.clientOf(vorlix.processId());
      if (window == 0) continue;
      placed = server.onScreen(window);
      if (placed == before) break;
      before = placed;
    }
    QVERIFY2(window != 0, "no window of the program listed");
    QVERIFY2(QRect(QPoint(0, 0), server.screenSize()).contains(placed),
             qPrintable(QStringLiteral("the window at %1,%2, %3x%4")
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())));
    QElapsedTimer closing;
    closing.start();
    server.requestClose(window);
    QVERIFY(vorlix.waitForFinished(10000));
    QCOMPARE(vorlix.exitCode(), 0);
    qInfo("closed %.2f s after the request", static_cast<double>(closing.elapsed()) / 1000.0);
  }

  // Started from a folder that holds a program named dbus-launch, with "." in the PATH and no
  // session bus: the window comes up and closes, and that program never runs.
  void noSessionBusStartedFromTheWorkingFolder() {
    if (QFileInfo::exists(QStringLiteral("/usr/bin/dbus-launch"))) {
      QSKIP("dbus-launch is installed: a bus would be started from there, not from the PATH");
    }
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    const vorlix::test::TempFolder folder("launcher");
    const QString mark = QString::fromStdString((folder.path / "ran").string());
    const QString launcher = QString::fromStdString((folder.path / "dbus-launch").string());
    {
      QFile script(launcher);
      QVERIFY(script.open(QIODevice::WriteOnly));
      script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit 1\n").arg(mark).toUtf8());
    }
    QVERIFY(
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess vorlix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("PATH"),
                       QStringLiteral(".:") + environment.value(QStringLiteral("PATH")));
    vorlix.setProcessEnvironment(environment);
    vorlix.setWorkingDirectory(QString::fromStdString(folder.path.string()));
    vorlix.start(QStringLiteral(VORLIX_PROGRAM),
                 {QStringLiteral("--no-settings"), QStringLiteral(VORLIX_DEMO_DIR)});
    QVERIFY(vorlix.waitForStarted());
    xcb_window_t window = 0;
    QElapsedTimer waited;
    waited.start();
    while (window == 0 && waited.elapsed() < 20000) {
      QTest::qWait(200);
      window = server.clientOf(vorlix.processId());
    }
    QVERIFY2(window != 0, "no window of the program listed");
    QTest::qWait(1000);  // the menus and the accessibility bridge have asked for the bus by now
    server.requestClose(window);
    QVERIFY(vorlix.waitForFinished(10000));
    QCOMPARE(vorlix.exitCode(), 0);
    QFile ran(mark);
    QVERIFY2(!ran.exists(), ran.open(QIODevice::ReadOnly) ? ran.readAll().constData() : "");
  }

  // Keys typed through the X server's test extension, as a keyboard types them, while the demo
  // runs: F11 to full screen (the window manager's doing, so it comes later) and back, F12 a
  // screenshot, F10 real time, P a pause. A timer drives the steps, since a paused loop runs no
  // frame but still serves its events.
  void optionKeysOnTheDesktop() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    QDir::setCurrent(QStringLiteral(VORLIX_DEMO_DIR));
    const vorlix::test::TempFolder pictures("desktop-pictures");
    std::optional<int> exitStatus;
    vorlix::frmVorlix window({[&](int status) { exitStatus = status; }, {}, {}});
    window.setPicturesFolder(QString::fromStdString(pictures.path.string()));
    auto& keyState = window.machine().board.keyState;
    auto type = [](const char* key) {
      QProcess::execute("xdotool", {"key", "--delay", "50", key});
    };
    auto fits = [&] {
      const QSize client = window.picture()->size();
      return std::min(client.width() / vorlix::kScreenWidth,
                      client.height() / vorlix::kScreenHeight);
    };
    auto screenshots = [&] {
      return QDir(QString::fromStdString(pictures.path.string()))
          .entryList({QStringLiteral("*.png")}, QDir::Files);
    };

    std::int64_t framesAtPause = -1, framesWhilePaused = -1;
    QElapsedTimer pausedFor;
    const QSize screen = window.screen()->geometry().size();
    const std::vector<Step> steps = {
        {"managed", [] {},
         [&] {
           return server.reparented(static_cast<xcb_window_t>(window.winId())) &&
                  window.machine().frameCount > 100;
         }},
        {"F11: full screen", [&] { type("F11"); },
         [&] {
           return window.isFullScreen() && window.width() == screen.width() &&
                  window.picture()->size() == window.centralWidget()->size() &&
                  window.picture()->placement().scale == fits() && fits() > 1;
         }},
        {"F11: the window again", [&] { type("F11"); },
         [&] {
           return !window.isFullScreen() && window.centralWidget()->size() == QSize(242, 261) &&
                  window.picture()->placement().scale == 1 &&
                  window.picture()->placement().origin == QPoint(0, 0);
         }},
        {"F12: a screenshot", [&] { type("F12"); }, [&] { return screenshots().size() == 1; }},
        {"F10: real time", [&] { type("F10"); }, [&] { return window.loop().paced(); }},
        {"P: paused", [&] { type("p"); },
         [&] {
           if (!window.loop().paused()) return false;
           if (framesAtPause < 0) {
             framesAtPause = window.machine().frameCount;
             pausedFor.start();
           }
           if (pausedFor.elapsed() < 500) return false;
           framesWhilePaused = window.machine().frameCount;
           return true;
         }},
        {"P: running", [&] { type("p"); },
         [&] {
           return !window.loop().paused() && window.machine().frameCount > framesAtPause + 30;
         }},
    };
    const QStringList failures = runSteps(window, steps, 15000, false);

    QVERIFY(!exitStatus.has_value());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", ")) + " not reached"));
    QCOMPARE(framesWhilePaused, framesAtPause);  // no frame ran in the half second paused
    const QStringList files = screenshots();
    const QImage shot(QDir(QString::fromStdString(pictures.path.string())).filePath(files.first()));
    QCOMPARE(shot.size(), QSize(vorlix::kScreenWidth, vorlix::kScreenHeight));
    for (int code :
         {vorlix::kF10KeyCode, vorlix::kF11KeyCode, vorlix::kF12KeyCode, vorlix::kPKeyCode}) {
      QCOMPARE(keyState[code], 0);  // each went down and came up again in keyState
    }
  }

  // The keys stay with the game while it runs, typed through the X server under the window
  // manager: after a tap of Alt, after a menu opened with the mouse or with Alt and its letter is
  // closed with Escape (which goes to the menu, not to the game), and after the focus went to
  // another window while Right was held and Right was released there.
  void keysStayWithTheGameOnTheDesktop() {
    ServerWatch server;
    QVERIFY(server.connected());
    QVERIFY2(awaitWindowManager(server), "no window manager on this display");
    QDir::setCurrent(QStringLiteral(VORLIX_DEMO_DIR));
    std::optional<int> exitStatus;
    vorlix::frmVorlix window({[&](int status) { exitStatus = status; }, {}, {}});
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.resize(200, 200);
    auto& keyState = window.machine().board.keyState;
    QMenu* file = window.menuBar()->actions().at(0)->menu();
    auto xdotool = [](const QStringList& words) { QProcess::execute("xdotool", words); };
    auto activate = [&](QWidget& target) {
      xdotool({"windowactivate", QString::number(target.winId())});
    };
    const QStringList rightDown{"keydown", "Right"}, rightUp{"keyup", "Right"};
    const std::vector<Step> steps = {
        {"managed", [] {},
         [&] {
           return server.reparented(static_cast<xcb_window_t>(window.winId())) &&
                  window.isActiveWindow() && window.machine().frameCount > 100;
         }},
        {"Alt tapped, Right held",
         [&] {
           xdotool({"keydown", "Alt_L", "sleep", "0.1", "keyup", "Alt_L", "sleep", "0.2"});
           xdotool(rightDown);
         },
         [&] { return keyState[vorlix::kKeyRight] == 1; }},
        {"Right released", [&] { xdotool(rightUp); },
         [&] { return keyState[vorlix::kKeyRight] == 0; }},
        {"File opened with the mouse",
         [&] {
           const QPoint onFile = window.menuBar()->mapTo(
               &window, window.menuBar()->actionGeometry(file->menuAction()).center());
           xdotool({"mousemove", "--window", QString::number(window.winId()),
                    QString::number(onFile.x()), QString::number(onFile.y()), "click", "1"});
         },
         [&] { return file->isVisible(); }},
        {"File closed with Escape",
         [&] {
           xdotool({"key", "Escape"});
         },
         [&] { return !file->isVisible(); }},
        {"Right held after the menu", [&] { xdotool(rightDown); },
         [&] { return keyState[vorlix::kKeyRight] == 1; }},
        {"Right released after the menu", [&] { xdotool(rightUp); },
         [&] { return keyState[vorlix::kKeyRight] == 0; }},
        {"File opened with Alt+F",
         [&] {
           xdotool({"key", "alt+f"});
         },
         [&] { return file->isVisible(); }},
        {"File closed with Escape again",
         [&] {
           xdotool({"key", "Escape"});
         },
         [&] { return !file->isVisible(); }},
        {"Right held after Alt+F", [&] { xdotool(rightDown); },
         [&] { return keyState[vorlix::kKeyRight] == 1; }},
        {"focus to another window, Right held",
         [&] {
           other.show();
           activate(other);
         },
         [&] { return other.isActiveWindow(); }},
        {"Right released in the other window", [&] { xdotool(rightUp); }, [] { return true; }},
        {"focus back", [&] { activate(window); }, [&] { return window.isActiveWindow(); }},
        {"Right not held", [] { QTest::qWait(300); },
         [&] { return keyState[vorlix::kKeyRight] == 0; }},
    };
    // An Escape meant for a menu that reached the game would end the run before the last step.
    const QStringList failures = runSteps(window, steps, 5000, true, [&] {
      xdotool({"keyup", "Right", "Alt_L"});
    });

    QVERIFY(!exitStatus.has_value());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", ")) + " not reached"));
  }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
