// The board's facts as the assembler sees them (roms/common/board.inc) against BoardMap.h, so that
// the two copies cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "vorlix.h"

namespace vorlix::test {
namespace {

struct Definition {
  std::int32_t value;
  bool address;  // written as four hex digits
};

// Every "NAME = $xx", "NAME = $xxxx" or "NAME = decimal" line.
std::map<std::string, Definition> definitions(const char* file) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << "cannot read " << file;
  const std::regex line(R"(^\s*([A-Z_][A-Z0-9_]*)\s*=\s*(\$([0-9A-Fa-f]+)|([0-9]+))\b)");
  std::map<std::string, Definition> found;
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    if (!std::regex_search(text, m, line)) continue;
    const bool hex = m[3].matched;
    found[m[1]] = {
        static_cast<std::int32_t>(std::stol(hex ? m[3].str() : m[4].str(), nullptr, hex ? 16 : 10)),
        hex && m[3].length() == 4};
  }
  return found;
}

// The bit that a key clears, the same on every port that reads it; 0 for no key.
std::uint8_t bitOf(std::uint8_t code) {
  std::uint8_t bit = 0;
  for (const CabinetKey& key : kCabinetKeys) {
    if (key.code != code) continue;
    EXPECT_TRUE(bit == 0 || bit == key.bit) << "key " << int{code} << " has two bits";
    bit = key.bit;
  }
  return bit;
}

TEST(BoardMap, AssemblerCopyMatches) {
  const auto inc = definitions(VORLIX_BOARD_INC);
  const std::map<std::string, std::int32_t> cpp = {
      {"PORT_IN0", kPortIn0},
      {"PORT_IN1", kPortIn1},
      {"PORT_STICK", kPortStick},
      {"PORT_STICK2", kPortStick2},
      {"RANDOM_A", kRandomA},
      {"RANDOM_A_FIXED", kRandomAFixed},
      {"RANDOM_B", kRandomB},
      {"RANDOM_B_FIXED", kRandomBFixed},
      {"CLEAR_COUNT_W", kClearCountWrite},
      {"CLEAR_COUNT_R", kClearCountRead},
      {"PLAYFIELD", kPlayfield},
      {"SPRITE_CODE", kSpriteCode},
      {"SPRITE_P", kSpriteP},
      {"SPRITE_Q", kSpriteQ},
      {"SPRITE_COUNT", kSpriteCount},
      {"SPRITE_HIDE_FROM", kHiddenSprite},
      {"PF_COLUMNS", kPlayfieldColumns},
      {"PF_ROWS", kPlayfieldRows},
      // The port masks are the bits that the cabinet keys clear.
      {"IN_START1", bitOf(kKey1)},
      {"IN_FIRE", bitOf(kKeyCtrl)},
      {"IN_RIGHT", bitOf(kKeyRight)},
      {"IN_LEFT", bitOf(kKeyLeft)},
      {"IN_DOWN", bitOf(kKeyDown)},
      {"IN_UP", bitOf(kKeyUp)},
  };
  for (const auto& [name, value] : cpp) {
    const auto it = inc.find(name);
    if (it == inc.end()) {
      ADD_FAILURE() << name << " is missing from board.inc";
      continue;
    }
    EXPECT_EQ(it->second.value, value) << name;
  }
  // An address that the programs name must have its C++ name too.
  for (const auto& [name, definition] : inc) {
    EXPECT_TRUE(!definition.address || cpp.contains(name)) << name << " has no C++ name";
  }
  // The programs' way of hiding a sprite must hide it.
  ASSERT_TRUE(inc.contains("SPRITE_HIDDEN"));
  EXPECT_GE(inc.at("SPRITE_HIDDEN").value, kHiddenSprite);
}

}  // namespace
}  // namespace vorlix::test
