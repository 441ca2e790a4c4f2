/*
 * Checks text measuring and drawing in plain memory. Sizes are compared by range or with each
 * other, since exact extents depend on the installed fonts.
 */
#include "platform/desktop/text_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

TEST(TextRenderer, MeasuresNothingBeforeAFontIsSet) {
  TextRenderer renderer;
  EXPECT_EQ(renderer.Measure("Hello").width, 0);
  EXPECT_EQ(renderer.Measure("Hello").height, 0);
}

TEST(TextRenderer, TheSizeIsAPixelHeight) {
  TextRenderer small;
  TextRenderer large;
  ASSERT_TRUE(small.SetFont("Liberation Sans", 10, false));
  ASSERT_TRUE(large.SetFont("Liberation Sans", 40, false));
  // A line may be somewhat taller than the font's em height: size 10 allows 10 to 15 pixels, size
  // 40 allows 40 to 59.
  EXPECT_GE(small.Measure("Hg").height, 10);
  EXPECT_LT(small.Measure("Hg").height, 16);
  EXPECT_GE(large.Measure("Hg").height, 40);
  EXPECT_LT(large.Measure("Hg").height, 60);
}

TEST(TextRenderer, DrawsWhiteCoverageOnlyInsideTheGivenArea) {
  TextRenderer renderer;
  ASSERT_TRUE(renderer.SetFont("Liberation Sans", 20, false));
  const TextExtent extent = renderer.Measure("Hello");
  // A buffer twice as wide as the text, of which only the text's left half is handed over.
  const int stride = extent.width * 2;
  // White coverage has four equal bytes, so no drawn pixel can pass for this value. The buffer
  // gets one row more than the text to catch writes below the area too.
  const uint32_t guard = 0x00ABCDEF;
  std::vector<uint32_t> pixels(static_cast<size_t>(stride) * (extent.height + 1), guard);
  for (int y = 0; y < extent.height; ++y) std::fill_n(pixels.begin() + y * stride, extent.width / 2, 0u);
  renderer.Draw("Hello", pixels.data(), extent.width / 2, extent.height, stride * 4);
  int covered = 0;
  for (int y = 0; y <= extent.height; ++y) {
    for (int x = 0; x < stride; ++x) {
      const uint32_t p = pixels[y * stride + x];
      if (y == extent.height || x >= extent.width / 2) {
        EXPECT_EQ(p, guard) << x << "," << y;
        continue;
      }
      const uint32_t a = p >> 24;
      // For example, a pixel with a = 0x80 has to be 0x80808080.
      EXPECT_EQ(p, a * 0x01010101u) << x << "," << y;  // premultiplied white
      covered += a != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(covered, 10);
}

TEST(TextRenderer, InvalidUtf8AndChineseTextAreDrawn) {
  TextRenderer renderer;
  ASSERT_TRUE(renderer.SetFont("Liberation Sans", 16, false));
  EXPECT_GT(renderer.Measure("\xE4\xB8\xAD\xE6\x96\x87").width, 16);  // found in the CJK face
  // The literal is split because the b would otherwise be read as part of the hex escape. The bad
  // byte is replaced by a character that takes up width.
  EXPECT_GT(renderer.Measure("a\xFF" "b").width, renderer.Measure("ab").width);
}

}  // namespace
}  // namespace platform
