// The demo game, run headless with scripted key presses: the game reacts to the keys (state in
// RAM), every frame's work ends within the frame's 4000 instructions, and a frame of a game in
// progress looks as the golden picture does.
//
// Regenerating the golden picture (after a deliberate change to the demo or its drawings):
//   VORLIX_UPDATE_GOLDEN=1 <build>/tests/roms/vorlix_roms_tests --gtest_filter='Demo.*Golden*'
// writes tests/roms/golden/demo_play.png in the source tree; look at it before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "RomRun.h"
#ifdef VORLIX_HAVE_PNG
#include "png.h"
#endif

namespace vorlix::test {
namespace {

class Demo : public ::testing::Test {
 protected:
  SteadyRandom random;
  Labels labels{kDemoLabels};
  std::unique_ptr<Machine> machine = startMachine(kDemoDir, random);
  ImageSurface surface;

  void SetUp() override {
    // The speed switch at 9: one game step per interrupt, so one per frame.
    machine->board.memory[static_cast<std::size_t>(labels["speed_switch"])] = 9;
    machine->reset6502();
  }
  // Idle time: the waits for a game step and for the frame, and the interrupt handler.
  std::int32_t idleStart = labels["wait_tick"], idleEnd = labels["idle_end"];
  std::int32_t irqStart = labels["irq"], irqEnd = labels["irq_end"];
  int worstBusy = 0;  // most instructions a frame's work took so far

  std::uint8_t ram(const char* label, int offset = 0) const {
    return machine->board.memory[static_cast<std::size_t>(labels[label] + offset)];
  }
  int bcd(const char* label) const {  // a 3-byte BCD number, least significant byte first
    int value = 0;
    for (int i = 2; i >= 0; --i) {
      const std::uint8_t b = ram(label, i);
      value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return value;
  }
  int score() const { return bcd("score"); }

  // One frame as Machine::runFrame runs it (4000 steps, 0x80 stored at 0x2000, a render on every
  // frameSkip-th frame), measuring on the way how many steps pass until the program settles in
  // its wait for the next frame: the wait loop and the interrupt handler it may run meanwhile
  // are idle time, everything before the last other step is the frame's work. 4000 means the
  // work did not end within the frame.
  void frame() {
    const auto idle = [&] {
      const std::int32_t pc = machine->cpu.pc;
      return (pc >= idleStart && pc < idleEnd) || (pc >= irqStart && pc < irqEnd);
    };
    int busy = 0;
    for (int i = 0; i < Machine::kStepsPerFrame; ++i) {
      if (!idle()) busy = i + 1;
      machine->cpu.step6502();
    }
    machine->board.memory[kPortIn0] = kFrameEnd;
    if (machine->frameCount % machine->frameSkip == 0) machine->board.renderScreen(surface);
    ++machine->frameCount;
    worstBusy = std::max(worstBusy, busy);
    ASSERT_LT(busy, Machine::kStepsPerFrame) << "frame " << machine->frameCount - 1;
  }
  void frames(int n) {
    for (int i = 0; i < n && !HasFatalFailure(); ++i) frame();
  }
  void hold(std::initializer_list<std::uint8_t> keys, int n) {
    for (auto k : keys) machine->board.keyState[k] = 1;
    frames(n);
    for (auto k : keys) machine->board.keyState[k] = 0;
  }
  bool shotOnScreen() const {
    for (int slot = 1; slot <= 3; ++slot) {
      if (machine->board.memory[kSpriteQ + slot] < kHiddenSprite) return true;
    }
    return false;
  }
  bool mirroredSpriteOnScreen() const {
    for (int j = 0; j < kSpriteCount; ++j) {
      if ((machine->board.memory[kSpriteCode + j] & 0x80) &&
          machine->board.memory[kSpriteQ + j] < kHiddenSprite) {
        return true;
      }
    }
    return false;
  }
  // Starts a game with key 1, 2 or 3 from the attract screen.
  void startGame(std::uint8_t key) {
    hold({key}, 2);
    frames(10);
    ASSERT_GT(ram("lives"), 0) << "the key should have started a game";
    ASSERT_EQ(score(), 0);
  }
  // Plays: sweeps left and right with the fire key held, until the score moves.
  void playUntilScored(int maxFrames) {
    for (int n = 0; n < maxFrames && score() == 0 && !HasFatalFailure(); n += 60) {
      hold({kKeyCtrl, (n / 60) % 2 ? kKeyRight : kKeyLeft}, 60);
    }
  }
};

TEST_F(Demo, ScriptedGameReactsToTheKeys) {
  ASSERT_TRUE(machine->ready());
  frames(120);
  EXPECT_EQ(playfieldText(machine->board, 8, 6, 13), "NEBULA PATROL");  // the attract screen
  EXPECT_EQ(ram("lives"), 0);

  startGame(kKey1);
  EXPECT_EQ(ram("lives"), 3);

  const int x0 = ram("player_x");
  hold({kKeyLeft}, 30);
  const int x1 = ram("player_x");
  EXPECT_LT(x1, x0) << "left arrow";
  hold({kKeyRight}, 20);
  EXPECT_GT(ram("player_x"), x1) << "right arrow";
  const int y0 = ram("player_y");
  hold({kKeyUp}, 10);
  EXPECT_LT(ram("player_y"), y0) << "up arrow";

  EXPECT_EQ(ram("shots_fired"), 0);
  hold({kKeyCtrl}, 3);
  EXPECT_EQ(ram("shots_fired"), 1) << "Ctrl fires";
  EXPECT_TRUE(shotOnScreen());

  playUntilScored(3000);
  EXPECT_GT(score(), 0);
  EXPECT_GT(ram("kills"), 0);
}

TEST_F(Demo, EveryFrameEndsWithinTheBudget) {
  // All three kinds of game: the first two played to their end and back to the attract screen.
  frames(60);
  for (std::uint8_t key : {kKey1, kKey2}) {
    startGame(key);
    for (int n = 0; n < 30000 && ram("lives") > 0 && !HasFatalFailure(); n += 40) {
      hold({kKeyCtrl, (n / 40) % 3 ? kKeyLeft : kKeyRight}, 40);
    }
    ASSERT_EQ(ram("lives"), 0) << "the game should have ended";
    frames(400);
    EXPECT_EQ(playfieldText(machine->board, 8, 6, 13), "NEBULA PATROL") << "the attract screen";
    EXPECT_GE(bcd("hi_score"), score());
    EXPECT_GT(bcd("hi_score"), 0);
  }
  startGame(kKey3);
  EXPECT_EQ(ram("lives"), 9);
  playUntilScored(3000);
  hold({kKeyCtrl, kKeyUp, kKeyLeft}, 2000);
  EXPECT_LT(worstBusy, Machine::kStepsPerFrame);
  std::printf("demo: at most %d instructions of work in a frame (of %d)\n", worstBusy,
              Machine::kStepsPerFrame);
  RecordProperty("worst_instructions_per_frame", worstBusy);
}

TEST_F(Demo, SpeedIsSetOnTheAttractScreenAndKeptByReset) {
  // Lower speeds take more frames per step (about 19 at speed 8, 77 at speed 7), so each press
  // and each release lasts long enough for a step to see it.
  frames(20);
  EXPECT_EQ(ram("speed"), 9);  // from the switch
  hold({kKeyDown}, 5);
  frames(60);
  EXPECT_EQ(ram("speed"), 8);
  hold({kKeyDown}, 40);
  frames(160);
  EXPECT_EQ(ram("speed"), 7);
  EXPECT_EQ(playfieldText(machine->board, 5, 27, 21), "UP/DOWN SETS SPEED: 7");
  EXPECT_EQ(ram("pace_reload") + 256 * ram("pace_reload", 1), 127);
  hold({kKeyUp}, 600);
  frames(200);
  EXPECT_EQ(ram("speed"), 8) << "a held key is one press";

  machine->reset(surface);
  frames(100);
  EXPECT_EQ(ram("speed"), 8) << "the Reset command keeps the speed chosen";
  EXPECT_EQ(playfieldText(machine->board, 5, 27, 21), "UP/DOWN SETS SPEED: 8");
}

// As built, the demo starts at the board's own pace: a game step in every frame, whatever the
// frame skip, on the attract screen and in a game.
TEST(DemoAsBuilt, OneGameStepEveryFrame) {
  SteadyRandom random;
  const Labels labels{kDemoLabels};
  std::unique_ptr<Machine> machine = startMachine(kDemoDir, random);
  ImageSurface surface;
  const auto steps = [&] {
    return machine->board.memory[static_cast<std::size_t>(labels["step_count"])];
  };
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) machine->runFrame(surface);
  };
  run(30);
  for (int skip : {3, 1}) {
    machine->frameSkip = skip;
    const std::uint8_t before = steps();
    run(200);
    EXPECT_EQ(static_cast<std::uint8_t>(steps() - before), 200) << "frame skip " << skip;
  }
  machine->board.keyState[kKey1] = 1;  // a game
  run(5);
  machine->board.keyState[kKey1] = 0;
  run(30);
  ASSERT_GT(machine->board.memory[static_cast<std::size_t>(labels["lives"])], 0);
  const std::uint8_t before = steps();
  run(200);
  EXPECT_EQ(static_cast<std::uint8_t>(steps() - before), 200);
}

#ifdef VORLIX_HAVE_PNG
TEST_F(Demo, GameInProgressMatchesGolden) {
  machine->frameSkip = 1;
  frames(60);
  hold({kKey1}, 2);
  hold({kKeyCtrl, kKeyLeft}, 60);
  hold({kKeyCtrl, kKeyRight}, 100);
  frames(70);
  hold({kKeyCtrl}, 5);
  // The frame should show what the renderer has to get right: sprites, mirrored ones and shots
  // among them, over the playfield's text and decorations.
  ASSERT_TRUE(mirroredSpriteOnScreen());
  ASSERT_TRUE(shotOnScreen());

  const std::filesystem::path golden = std::filesystem::path(VORLIX_GOLDEN_DIR) / "demo_play.png";
  if (std::getenv("VORLIX_UPDATE_GOLDEN") != nullptr) {
    ASSERT_EQ(savePng(surface, golden), std::nullopt);
    GTEST_SKIP() << "wrote " << golden;
  }
  ImageSurface expected;
  ASSERT_TRUE(loadPng(golden, expected)) << golden;
  int differing = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) differing += surface.pixel(x, y) != expected.pixel(x, y);
  }
  if (differing != 0) {
    const auto actual = std::filesystem::path(::testing::TempDir()) / "demo_play_actual.png";
    const auto fault = savePng(surface, actual);
    ADD_FAILURE() << differing << " pixels differ from " << golden << "; this run's frame is "
                  << actual << (fault ? " (" + *fault + ")" : "");
  }
}
#endif

}  // namespace
}  // namespace vorlix::test
