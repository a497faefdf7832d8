// The player's choices and the machine's frame skip: the walk reaches every member, and the values
// read as a player reads them.
#include <gtest/gtest.h>

#include <type_traits>

#include "Choices.h"

namespace vorlix {
namespace {

// Each choice walked gets a value other than its default; a member the walk misses keeps its own.
TEST(Options, TheWalkReachesEveryChoice) {
  Options options;
  int choices = 0;
  forEachChoice(options, [&](const auto& choice, auto& value) {
    ++choices;
    EXPECT_EQ(value, choice.byDefault) << choice.key;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
      value = !choice.byDefault;
    } else {
      EXPECT_TRUE(choice.holds(choice.byDefault)) << choice.key;
      value = choice.byDefault == choice.last ? choice.first : choice.last;
    }
  });
  const Options defaults;
  EXPECT_NE(options.realTime, defaults.realTime);
  EXPECT_NE(options.zoom, defaults.zoom);
  EXPECT_NE(options.fullScreen, defaults.fullScreen);
  EXPECT_NE(options.frameSkip, defaults.frameSkip);
  EXPECT_NE(options.pauseOnFocusLoss, defaults.pauseOnFocusLoss);
  EXPECT_NE(options.rewind, defaults.rewind);
  EXPECT_NE(options.messages, defaults.messages);
  EXPECT_EQ(choices, 7);  // each once
}

TEST(Options, ValuesAndRefusals) {
  EXPECT_EQ(kFrameSkip.valuesText(), "1, 2 or 3");
  EXPECT_EQ(kZoom.valuesText(), "1, 2, 3 or 4");
  EXPECT_EQ((Range{"speed", "speed", 1, 9, 9}).valuesText(), "1 to 9");
  EXPECT_EQ((Range{"lone", "lone", 7, 7, 7}).valuesText(), "7");
  EXPECT_EQ(kZoom.refusal("x"), "the zoom must be 1, 2, 3 or 4, not 'x'.");
}

}  // namespace
}  // namespace vorlix
