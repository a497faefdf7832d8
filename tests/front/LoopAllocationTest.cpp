// Nothing is allocated per frame in the window's loop, as in the machine: every allocation of this
// program is counted between two frames of the real window (offscreen). The caption's Qt
// string is built only when it is handed to the window system, so those frames are told apart.
// A note's fade is painted on the wall clock, not the loop's: the notes that the test's own
// choices show are cleared before the count, or on a slow machine their fade (a repaint of the
// note at every step) falls among the counted frames.
#include <QApplication>
#include <QStringList>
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
  QStringList allocatingFrames;  // "frame 212: 29", for a count that fails
  std::size_t pads = 0;          // the pads the window read
  bool rewound = false;          // back to where the counted frames started
  std::int64_t recorded = 0;     // frames in the movie
};

// What the machine's course is while the frames are counted: running as it does by default
// (rewind off), recorded as a movie with rewind on (each frame kept in the ring), or rewound in
// real time through the states of as many frames run before.
enum class Course { free, recording, rewinding };

// Runs `counted` frames of the window after its first 20 (or, rewinding, after 20 + counted)
// with frame skip `skip`, the clock advancing about `step` a reading, and sorts each frame's
// allocations by whether it handed the caption over.
FrameAllocations countFrames(const vorlix::test::RomSet& roms, int skip, double step,
                             std::int64_t counted, Course course = Course::free) {
  Harness h(roms);
  h.clock.step = step;
  FrameAllocations seen;
  std::size_t before = 0;
  std::int64_t shownBefore = 0;
  const std::int64_t first = course == Course::rewinding ? 20 + counted : 20;
  std::int64_t call = 0;
  h.script = [&](std::int64_t frames) {
    const std::size_t now = allocationCount();
    const std::int64_t shown = h.w().loop().captionsShown();
    ++call;
    if (call == 2) h.choose(skip == 1 ? "mnuFrameSkip1" : "mnuFrameSkip3");
    if (call == 2 && course != Course::free) h.choose("mnuOptionsRewind");  // the ring made now
    if (call == 3 && course == Course::recording) {
      h.w().recordMovie(QString::fromStdString((h.folder.path() / "counted.vmovie").string()),
                        false);
    }
    if (call == 3 && course == Course::rewinding) h.choose("mnuOptionsRealTime");
    if (call == first - 2 && course == Course::rewinding) {  // the key served before the count
      h.postKey(&h.picture(), QEvent::KeyPress, Qt::Key_Backspace);
    }
    if (call == first - 5 && course != Course::free) {  // "Rewind on", "Real time on", ...
      h.choose("mnuOptionsMessages");
      h.choose("mnuOptionsMessages");
    }
    if (call > first) {
      ++seen.frames;
      if (shown != shownBefore) {
        ++seen.handOvers;
        seen.withHandOver += now - before;
      } else {
        seen.withoutHandOver += now - before;
        if (now != before && seen.allocatingFrames.size() < 20) {
          seen.allocatingFrames << QStringLiteral("frame %1: %2").arg(call).arg(now - before);
        }
      }
    }
    if (call == first + counted) h.pressEscape();
    // Frames of uneven length, so that the mean rate, and with it the caption, keeps changing.
    h.clock.step = step * (1.0 + 0.1 * static_cast<double>(frames % 5));
    shownBefore = shown;
    before = allocationCount();  // what the script itself allocated is not the loop's
  };
  h.w().Form_Load();
  seen.pads = h.w().gamepads().pads().size();
  seen.rewound = course == Course::rewinding && h.frames() == first - counted - 4;
  seen.recorded = h.w().timeline().framesRecorded();
  return seen;
}

}  // namespace

Q_DECLARE_METATYPE(Course)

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
  // every pump: an idle one allocates nothing either. Neither do the rewind ring's states, kept
  // as the frames run or stepped back through, nor a movie's recording.
  void framesAllocateNothing_data() {
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<Course>("course");
    QTest::newRow("frame skip 1") << 1 << false << Course::free;
    QTest::newRow("frame skip 3") << 3 << false << Course::free;
    QTest::newRow("frame skip 1, a pad plugged in") << 1 << true << Course::free;
    QTest::newRow("frame skip 1, recorded") << 1 << false << Course::recording;
    QTest::newRow("frame skip 1, rewound") << 1 << false << Course::rewinding;
  }
  void framesAllocateNothing() {
    QFETCH(int, skip);
    QFETCH(bool, pad);
    QFETCH(Course, course);
    std::optional<vorlix::test::VirtualPad> plugged;
    if (pad) plugged.emplace(true);
    const FrameAllocations seen = countFrames(stillPictureRomSet(), skip, 0.001, 500, course);
    if (pad) QCOMPARE(seen.pads, std::size_t{1});
    QCOMPARE(seen.rewound, course == Course::rewinding);
    if (course == Course::recording) QVERIFY(seen.recorded > 500);
    qInfo(
        "%lld frames: %zu allocations in the %lld without a hand-over, %zu in the %lld hand-overs",
        static_cast<long long>(seen.frames), seen.withoutHandOver,
        static_cast<long long>(seen.frames - seen.handOvers), seen.withHandOver,
        static_cast<long long>(seen.handOvers));
    QCOMPARE(seen.frames, 500);
    QVERIFY(seen.handOvers >= 10);  // 1 s of clock in 500 frames: about 29 hand-overs
    QVERIFY2(seen.withoutHandOver == 0,
             qPrintable(QStringLiteral("%1 allocations in frames without a hand-over; %2")
                            .arg(seen.withoutHandOver)
                            .arg(seen.allocatingFrames.join(QStringLiteral(", ")))));
    if (vorlix::test::allocationsCounted() == vorlix::test::Counted::malloc) {
      QVERIFY2(seen.withHandOver > 0, "the count must see Qt's own allocations");
    }
  }
};

QTEST_MAIN(LoopAllocationTest)
#include "LoopAllocationTest.moc"
