// PNG saving and loading of an ImageSurface.
#include <gtest/gtest.h>

#include "RomSet.h"
#include "TempFolder.h"
#include "png.h"

namespace vorlix::test {
namespace {

TEST(Png, SavesAndLoadsEveryPixelExactly) {
  TempFolder folder;
  ImageSurface picture;
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 0; y < kScreenHeight; ++y) {
      // x fills the low byte, y the next and the low byte of x * y the third, so swapped axes or
      // channels show: (3, 2) gives 0x060203.
      picture.plot(x, y, static_cast<std::uint32_t>(x + 256 * y + 65536 * ((x * y) & 0xFF)));
    }
  }
  const auto file = folder.path / "picture.png";
  ASSERT_EQ(savePng(picture, file), std::nullopt);
  ImageSurface loaded;
  ASSERT_TRUE(loadPng(file, loaded));
  // Loading fills the pixels without counting them as plots.
  EXPECT_EQ(loaded.plotCount(), 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 0; y < kScreenHeight; ++y) ASSERT_EQ(loaded.pixel(x, y), picture.pixel(x, y));
  }
  EXPECT_FALSE(loadPng(folder.path / "missing.png", loaded));
  // Saving reports an error when the parent folders do not exist.
  EXPECT_NE(savePng(picture, folder.path / "no" / "such" / "folder.png"), std::nullopt);
}

}  // namespace
}  // namespace vorlix::test
