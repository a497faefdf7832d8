// Frames per second of the real window next to the headless machine, in one run, on one ROM set
// (the demo unless a folder is given): at frame skip 1 and 3, at the window's default size and
// maximised, with a note over the picture and with rewind on; then the window in real time, with
// rewind off and on, with the share of one CPU that the program used. The window's figure counts
// the frames its loop really ran (the machine's frame counter over the wall clock), not the
// caption's rate; the ratio is the median over the pairs of a headless run and the window run after
// it, with the least and the most of them. Last, what the rewind ring holds as the window keeps it,
// rewind on. Run it under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/front/vorlix_front_bench
// or on a desktop with a window manager (Xvfb and openbox):
//   tests/front/on-desktop.sh build/release/bench/front/vorlix_front_bench
// Usage: vorlix_front_bench [rom folder] [seconds per measurement]
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "WindowSystem.h"
#include "frmVorlix.h"

namespace {

constexpr double kWarmUpSeconds = 0.5;  // start-up, the first renders, a maximised window settling
constexpr int kRepetitions = 7;

struct Case {
  int skip;
  bool maximised;
  bool realTime = false;
  bool note = false;    // a note over the picture for the whole measurement
  bool rewind = false;  // Options > Rewind on: the ring keeps the frames
};

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double headlessRate(const std::filesystem::path& folder, int skip, double seconds) {
  auto machine = std::make_unique<vorlix::Machine>();
  vorlix::ImageSurface surface;
  if (!machine->initMachine(folder).ok()) return 0.0;
  machine->reset6502();
  machine->frameSkip = skip;
  QElapsedTimer clock;
  clock.start();
  while (clock.nsecsElapsed() < static_cast<qint64>(kWarmUpSeconds * 1e9)) {
    machine->runFrame(surface);
  }
  const std::int64_t first = machine->frameCount;
  clock.restart();
  while (clock.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) machine->runFrame(surface);
  const double elapsed = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
  return static_cast<double>(machine->frameCount - first) / elapsed;
}

// The window's own loop, started as the program starts it, from the working directory.
// cpuShare: the program's processor time over the wall clock while the frames were counted.
double windowRate(const Case& c, double seconds, QSize& clientSize, double& cpuShare) {
  vorlix::frmVorlix window({[](int) {}, {}, {}});
  QElapsedTimer clock;
  std::int64_t first = -1;
  double rate = 0.0, cpuAtFirst = 0.0;
  bool arranged = false;
  QObject::connect(&window, &vorlix::frmVorlix::frameDone, &window, [&] {
    vorlix::Machine& machine = window.machine();
    if (!arranged) {
      arranged = true;
      if (c.skip == 1) window.mnuFrameSkip1_Click();
      if (c.rewind) window.findChild<QAction*>(QStringLiteral("mnuOptionsRewind"))->trigger();
      // Shown for longer than the warm-up and the measurement together, before it fades.
      if (c.note)
        window.showMessage(QStringLiteral("Screenshot saved: vorlix-20260105-143012.png"));
      window.loop().setFrameRate(c.realTime ? vorlix::FrameLoop::kRealTimeRate
                                            : vorlix::FrameLoop::kUnpaced);
      if (c.maximised) {
        window.showMaximized();
        // With no window manager to maximise it, the window takes the screen itself.
        QTimer::singleShot(200, &window, [&window] {
          const QRect screen = window.screen()->availableGeometry();
          if (window.frameGeometry().width() < screen.width() * 9 / 10) window.setGeometry(screen);
        });
      }
      clock.start();
      return;
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    if (first < 0) {
      if (elapsed >= kWarmUpSeconds) {
        first = machine.frameCount;
        cpuAtFirst = processSeconds();
        clock.restart();
      }
      return;
    }
    if (elapsed >= seconds) {
      rate = static_cast<double>(machine.frameCount - first) / elapsed;
      cpuShare = (processSeconds() - cpuAtFirst) / elapsed;
      clientSize = window.centralWidget()->size();
      machine.board.keyState[27] = 1;  // ends the run at the top of the next frame
    }
  });
  window.Form_Load();
  return rate;
}

// The rewind ring as the window keeps it, rewind on, after `seconds` of a training game of the
// demo, nothing held: every frame in real time, a state every 1/60 s of the clock unpaced.
struct RingFigures {
  std::size_t states = 0;
  std::size_t deltaBytes = 0;
  std::size_t memoryBytes = 0;
  std::int64_t frames = 0;
};
RingFigures ringInWindow(bool realTime, double seconds) {
  vorlix::frmVorlix window({[](int) {}, {}, {}});
  QElapsedTimer clock;
  RingFigures got;
  bool arranged = false;
  QObject::connect(&window, &vorlix::frmVorlix::frameDone, &window, [&] {
    auto& keys = window.machine().board.keyState;
    if (!arranged) {
      arranged = true;
      if (realTime) window.findChild<QAction*>(QStringLiteral("mnuOptionsRealTime"))->trigger();
      window.findChild<QAction*>(QStringLiteral("mnuOptionsRewind"))->trigger();
      keys[vorlix::kKey3] = 1;  // a training game
      clock.start();
      return;
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    if (elapsed >= 0.2) keys[vorlix::kKey3] = 0;
    if (elapsed >= seconds && keys[vorlix::kKeyEscape] == 0) {
      const vorlix::RewindRing* ring = window.timeline().ring();
      if (ring) {
        got = {ring->states(), ring->deltaBytes(), ring->memoryBytes(),
               window.machine().frameCount};
      }
      keys[vorlix::kKeyEscape] = 1;
    }
  });
  window.Form_Load();
  return got;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  vorlix::prepareWindowSystem();  // as the program does
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const std::filesystem::path folder = std::filesystem::absolute(
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(VORLIX_DEMO_DIR));
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  std::filesystem::current_path(folder);
  const QSize screen = QGuiApplication::primaryScreen()->size();

  std::printf("ROM folder %s, platform %s, screen %dx%d\n", folder.c_str(),
              qPrintable(QGuiApplication::platformName()), screen.width(), screen.height());
  std::printf("medians of %d runs of %.1f s each (after %.1f s warm-up)\n", kRepetitions, seconds,
              kWarmUpSeconds);
  std::printf("%-5s %-11s %-5s %-6s %14s %14s %8s %10s %6s\n", "skip", "client", "note", "rewind",
              "headless f/s", "window f/s", "ratio", "of pairs", "CPU");
  for (const Case c : {Case{1, false}, Case{3, false}, Case{1, true}, Case{3, true},
                       Case{1, false, false, true}, Case{3, false, false, true},
                       Case{1, false, false, false, true}, Case{3, false, false, false, true}}) {
    std::vector<double> headless, windowed, ratios, cpu;
    QSize client;
    for (int i = 0; i < kRepetitions; ++i) {
      headless.push_back(headlessRate(folder, c.skip, seconds));
      double share = 0.0;
      windowed.push_back(windowRate(c, seconds, client, share));
      // Each window run against the headless run just before it: a host whose speed drifts (other
      // work, the clock of its processors) moves both alike.
      ratios.push_back(windowed.back() / headless.back());
      cpu.push_back(share);
    }
    const QString size = QStringLiteral("%1x%2").arg(client.width()).arg(client.height());
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-5d %-11s %-5s %-6s %14.0f %14.0f %8.2f %5.2f-%.2f %5.1f%%\n", c.skip,
                qPrintable(size), c.note ? "yes" : "no", c.rewind ? "on" : "off", median(headless),
                median(windowed), median(ratios), *least, *most, 100.0 * median(cpu));
  }
  // Real time: 60 frames a second whatever the host could do; the CPU share is what it costs.
  std::printf("real time (60 frames a second due), window at its default size:\n");
  std::printf("%-5s %-11s %-6s %14s %6s\n", "skip", "client", "rewind", "window f/s", "CPU");
  for (const Case c : {Case{1, false, true}, Case{3, false, true},
                       Case{1, false, true, false, true}, Case{3, false, true, false, true}}) {
    std::vector<double> windowed, cpu;
    QSize client;
    for (int i = 0; i < kRepetitions; ++i) {
      double share = 0.0;
      windowed.push_back(windowRate(c, std::max(seconds, 5.0), client, share));
      cpu.push_back(share);
    }
    const QString size = QStringLiteral("%1x%2").arg(client.width()).arg(client.height());
    std::printf("%-5d %-11s %-6s %14.2f %5.1f%%\n", c.skip, qPrintable(size),
                c.rewind ? "on" : "off", median(windowed), 100.0 * median(cpu));
  }
  // What the rewind ring holds, and what its states cost, as the window uses it.
  const double ringSeconds = std::max(seconds, 10.0);
  std::printf("rewind ring (rewind on) after %.0f s of a training game, frame skip 3:\n",
              ringSeconds);
  std::printf("%-10s %8s %8s %10s %12s %10s\n", "pace", "frames", "states", "s covered",
              "bytes/state", "ring MiB");
  for (bool realTime : {false, true}) {
    const RingFigures ring = ringInWindow(realTime, ringSeconds);
    const double perState = ring.states > 1 ? static_cast<double>(ring.deltaBytes) /
                                                  static_cast<double>(ring.states - 1)
                                            : 0.0;
    std::printf("%-10s %8lld %8zu %10.1f %12.0f %10.1f\n", realTime ? "real time" : "unpaced",
                static_cast<long long>(ring.frames), ring.states,
                static_cast<double>(ring.states) / vorlix::FrameLoop::kRealTimeRate, perState,
                static_cast<double>(ring.memoryBytes) / (1 << 20));
  }
  return 0;
}
