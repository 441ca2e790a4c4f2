#include "render/window_create.h"

#include <gtest/gtest.h>

#include <cstring>

#include "main_window.h"
#include "math/kam_image.h"
#include "platform/desktop/headless_window.h"

using platform::ShapeRect;

namespace {

// A picture of pixels: '#' is a pixel of the shape, '.' a hole.
std::vector<uint32_t> Picture(const std::vector<std::string>& rows) {
  std::vector<uint32_t> pixels;
  for (const std::string& row : rows) {
    for (char c : row) pixels.push_back(c == '#' ? 0xFF000001u : 0);
  }
  return pixels;
}

TEST(WindowShape, RunsOfEachRowMergeDownWhileTheRowsBelowRepeatThem) {
  const std::vector<uint32_t> pixels = Picture({
      "##..##",
      "##..##",
      "######",
      "##..##",
      "......",
      "...###",
  });
  const std::vector<ShapeRect> expected = {
      {0, 0, 2, 2}, {4, 0, 6, 2}, {0, 2, 6, 3}, {0, 3, 2, 4}, {4, 3, 6, 4}, {3, 5, 6, 6},
  };
  EXPECT_EQ(ShapeFromPixels(pixels.data(), 6, 6), expected);
}

TEST(WindowShape, EdgeCases) {
  // A run still open at the row's end closes at the width; any non-zero byte keeps a pixel.
  const uint32_t row[] = {0, 0x00000100, 0x01000000, 0xFF000000};
  EXPECT_EQ(ShapeFromPixels(row, 4, 1), (std::vector<ShapeRect>{{1, 0, 4, 1}}));
  const std::vector<uint32_t> empty(12, 0);
  EXPECT_TRUE(ShapeFromPixels(empty.data(), 4, 3).empty());
  EXPECT_TRUE(ShapeFromPixels(nullptr, 4, 3).empty());
  EXPECT_TRUE(ShapeFromPixels(row, 0, 1).empty());
  // A taller rectangle stops at the first row that lacks its run, even if one comes later.
  const std::vector<uint32_t> gap = Picture({"##", "..", "##"});
  EXPECT_EQ(ShapeFromPixels(gap.data(), 2, 3), (std::vector<ShapeRect>{{0, 0, 2, 1}, {0, 2, 2, 3}}));
}

class WindowCreateTest : public ::testing::Test {
 protected:
  void SetUp() override { TheMainWindow().Attach(&system, nullptr); }
  void TearDown() override {
    TheMainWindow().Destroy();
    TheMainWindow().Attach(nullptr, nullptr);
  }
  platform::HeadlessWindowSystem system;
};

TEST_F(WindowCreateTest, ThePlainWindowIsCentredOrPlaced) {
  ASSERT_TRUE(WindowCreateImpl(640, 480, 5, 6, true));
  EXPECT_EQ(TheMainWindow().GetWindow()->GetGeometry(), (platform::WindowGeometry{192, 144, 640, 480}));
  EXPECT_FALSE(system.Windows().at(0)->IsShown());
  ASSERT_TRUE(WindowCreateImpl(640, 480, 5, 6, false));
  EXPECT_EQ(system.Windows().size(), 1u);  // the new one replaced the old
  EXPECT_EQ(TheMainWindow().GetWindow()->GetGeometry(), (platform::WindowGeometry{5, 6, 640, 480}));
  system.SetScreenSize(0, 0);  // unreadable: x and y stand
  ASSERT_TRUE(WindowCreateImpl(101, 100, 7, 8, true));
  EXPECT_EQ(TheMainWindow().GetWindow()->GetGeometry(), (platform::WindowGeometry{7, 8, 101, 100}));
  system.SetScreenSize(100, 100);  // a window wider than the screen: division toward zero
  ASSERT_TRUE(WindowCreateImpl(103, 100, 7, 8, true));
  EXPECT_EQ(TheMainWindow().GetWindow()->GetGeometry(), (platform::WindowGeometry{-1, 0, 103, 100}));
  system.FailCreate(true);
  EXPECT_FALSE(WindowCreateImpl(640, 480, 0, 0, false));
}

TEST_F(WindowCreateTest, AnImageWithoutTheNamedFileOrArchiveImageMakesNoWindow) {
  EXPECT_FALSE(WindowCreateFromImgImpl("skin.tga", 0, 0, true, nullptr));
  EXPECT_FALSE(WindowCreateFromImgImpl("skin.tga", 0, 0, true, [](const std::string&) { return nullptr; }));
  EXPECT_FALSE(WindowCreateFromImgImpl(nullptr, 0, 0, true, nullptr));
  EXPECT_EQ(TheMainWindow().GetWindow(), nullptr);
}

TEST_F(WindowCreateTest, AnArchiveImageGivesTheWindowItsSizeAndShape) {
  ka_base::KaImage image;
  ASSERT_TRUE(image.AllocatePixels(4, 3, 1));
  // R, G, B, A bytes; the middle two pixels of the middle row are all zero (a hole).
  const std::vector<uint32_t> pixels = Picture({"####", "#..#", "####"});
  std::memcpy(image.GetPixels(), pixels.data(), pixels.size() * 4);
  std::string asked;
  const auto lookup = [&](const std::string& name) -> const ka_base::KaImage* {
    asked = name;
    return &image;
  };
  ASSERT_TRUE(WindowCreateFromImgImpl("skin.tga", 0, 0, true, lookup));
  EXPECT_EQ(asked, "skin.tga");
  EXPECT_EQ(TheMainWindow().GetWindow()->GetGeometry(), (platform::WindowGeometry{510, 382, 4, 3}));
  EXPECT_EQ(system.Windows().at(0)->Shape(),
            (std::vector<ShapeRect>{{0, 0, 4, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}, {0, 2, 4, 3}}));
  EXPECT_NE(image.GetPixels(), nullptr);  // an archive image stays in its map

  std::memset(image.GetPixels(), 0, pixels.size() * 4);  // nothing left of the shape
  EXPECT_FALSE(WindowCreateFromImgImpl("skin.tga", 9, 9, false, lookup));
}

}  // namespace
