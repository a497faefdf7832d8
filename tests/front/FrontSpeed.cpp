// Frames per second of the window's loop (offscreen, frame skip 3) next to the headless machine
// on the same ROM images, in one run. Usage: front_speed [rom folder] [frames]; without a folder
// it writes the tests' pattern program to a temporary one.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "TestRom.h"
#include "frmVorlix.h"

namespace {

constexpr int kWarmFrames = 200;
constexpr int kRepetitions = 7;

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double headlessRate(const std::filesystem::path& folder, int frames) {
  auto machine = std::make_unique<vorlix::Machine>();
  vorlix::ImageSurface surface;
  if (!machine->initMachine(folder).ok()) return 0.0;
  machine->reset6502();
  for (int i = 0; i < kWarmFrames; ++i) machine->runFrame(surface);
  const double start = seconds();
  for (int i = 0; i < frames; ++i) machine->runFrame(surface);
  return frames / (seconds() - start);
}

double windowRate(int frames) {
  vorlix::frmVorlix window({[](int) {}, {}, {}});
  double start = 0.0;
  double rate = 0.0;
  QObject::connect(&window, &vorlix::frmVorlix::frameDone, [&] {
    const std::int64_t count = window.machine().frameCount;
    if (count == kWarmFrames) start = seconds();
    if (count == kWarmFrames + frames) {
      rate = frames / (seconds() - start);
      window.machine().board.keyState[27] = 1;  // stops the run at the top of the next frame
    }
  });
  window.Form_Load();  // reads the working directory, as the program does
  return rate;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir temporary;
  std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1])
                                          : std::filesystem::path(temporary.path().toStdString());
  if (argc <= 1) vorlix::test::writeRomSet(vorlix::test::patternRomSet(), folder);
  folder = std::filesystem::absolute(folder);
  const int frames = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::filesystem::current_path(folder);

  std::vector<double> headless, windowed;
  for (int i = 0; i < kRepetitions; ++i) {
    headless.push_back(headlessRate(folder, frames));
    windowed.push_back(windowRate(frames));
  }
  const double h = median(headless), w = median(windowed);
  std::printf("ROM folder        %s\n", folder.c_str());
  std::printf("frames per run    %d (after %d warm-up), %d runs each, medians:\n", frames,
              kWarmFrames, kRepetitions);
  std::printf("headless machine  %.0f frames/s\n", h);
  std::printf("window (%s)  %.0f frames/s\n", qPrintable(QGuiApplication::platformName()), w);
  std::printf("window / headless %.2f\n", w / h);
  return 0;
}
