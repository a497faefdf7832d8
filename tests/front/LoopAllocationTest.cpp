// Nothing is allocated per frame in the window's loop, as in the machine: every allocation of this
// program is counted between two frames of the real window (offscreen). The caption's Qt
// string is built only when it is handed to the window system, so those frames are told apart.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <optional>

#include "AllocationCounter.h"
#include "Gamepads.h"
#include "VirtualPad.h"
#include "WindowHarness.h"

using vorlix::test::allocationCount;
using vorlix::test::Harness;

namespace {

// 4000  JMP $4000  ; the screen, drawn once from the cleared video memory, never changes
vorlix::test::RomSet stillPictureRomSet() {
  vorlix::test::RomSet set = vorlix::test::patternRomSet();
  std::fill(set.program.begin(), set.program.begin() + 0x1000, std::uint8_t{0xEA});
  set.put(0x4000, {0x4C, 0x00, 0x40});
  return set;
}

struct FrameAllocations {
  std::int64_t frames = 0;          // frames counted
  std::size_t withoutHandOver = 0;  // allocations in frames that did not hand the caption over
  std::int64_t handOvers = 0;
  std::size_t withHandOver = 0;
  std::size_t pads = 0;  // the pads the window read
};

// Runs frames 20 to 20 + counted of the window with frame skip `skip`, the clock advancing about
// `step` a reading, and sorts each frame's allocations by whether it handed the caption over.
FrameAllocations countFrames(const vorlix::test::RomSet& roms, int skip, double step,
                             std::int64_t counted) {
  Harness h(roms);
  h.clock.step = step;
  FrameAllocations seen;
  std::size_t before = 0;
  std::int64_t shownBefore = 0;
  h.script = [&](std::int64_t frames) {
    const std::size_t now = allocationCount();
    const std::int64_t shown = h.w().loop().captionsShown();
    if (frames == 2) h.choose(skip == 1 ? "mnuFrameSkip1" : "mnuFrameSkip3");
    if (frames > 20) {
      ++seen.frames;
      if (shown != shownBefore) {
        ++seen.handOvers;
        seen.withHandOver += now - before;
      } else {
        seen.withoutHandOver += now - before;
      }
    }
    if (frames == 20 + counted) h.pressEscape();
    // Frames of uneven length, so that the mean rate, and with it the caption, keeps changing.
    h.clock.step = step * (1.0 + 0.1 * static_cast<double>(frames % 5));
    shownBefore = shown;
    before = allocationCount();  // what the script itself allocated is not the loop's
  };
  h.w().Form_Load();
  seen.pads = h.w().gamepads().pads().size();
  return seen;
}

}  // namespace

class LoopAllocationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(vorlix::test::startPadSubsystems(), SDL_GetError());
  }
  void cleanupTestCase() { vorlix::test::stopPadSubsystems(); }

  // Frames of a still picture, rendered or not, allocate nothing unless they hand the caption
  // over; the clock runs fast enough for hand-overs to happen among them. The pads are read in
  // every pump: an idle one allocates nothing either.
  void framesAllocateNothing_data() {
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("pad");
    QTest::newRow("frame skip 1") << 1 << false;
    QTest::newRow("frame skip 3") << 3 << false;
    QTest::newRow("frame skip 1, a pad plugged in") << 1 << true;
  }
  void framesAllocateNothing() {
    QFETCH(int, skip);
    QFETCH(bool, pad);
    std::optional<vorlix::test::VirtualPad> plugged;
    if (pad) plugged.emplace(true);
    const FrameAllocations seen = countFrames(stillPictureRomSet(), skip, 0.001, 500);
    if (pad) QCOMPARE(seen.pads, std::size_t{1});
    qInfo(
        "%lld frames: %zu allocations in the %lld without a hand-over, %zu in the %lld hand-overs",
        static_cast<long long>(seen.frames), seen.withoutHandOver,
        static_cast<long long>(seen.frames - seen.handOvers), seen.withHandOver,
        static_cast<long long>(seen.handOvers));
    QCOMPARE(seen.frames, 500);
    QVERIFY(seen.handOvers >= 10);  // 1 s of clock in 500 frames: about 29 hand-overs
    QCOMPARE(seen.withoutHandOver, std::size_t{0});
    if (vorlix::test::allocationsCounted() == vorlix::test::Counted::malloc) {
      QVERIFY2(seen.withHandOver > 0, "the count must see Qt's own allocations");
    }
  }
};

QTEST_MAIN(LoopAllocationTest)
#include "LoopAllocationTest.moc"
