/*
 * Checks the arithmetic of each blend mode and the clipping of the blended rectangle. The
 * arithmetic tests send a single source pixel over a single destination pixel through BlendOne.
 * The clipping tests copy between two 4 x 4 surfaces without changing values, so each destination
 * pixel tells which source pixel it came from.
 */
#include "render/blend_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One pixel s over one pixel d.
uint32_t BlendOne(uint32_t s, uint32_t d, int mode, float alpha) {
  BlendPixels(&s, 1, 1, &d, 1, 1, 0, 0, 0, 0, 1, 1, mode, alpha);
  return d;
}

struct BlendCase {
  int mode;
  float alpha;
  uint32_t expected;
};

// s = 0x80FF4010 (alpha 128, red 255, green 64, blue 16) over d = 0x40204080 (alpha 64, red 32,
// green 64, blue 128), each result worked out by hand from the mode's formula with >> 8.
TEST(BlendPixels, EachModeOnHandComputedPixels) {
  // The four channels differ within each pixel, so a swapped channel changes the result. Subtract
  // takes the source from the destination: blue 128 - 16 = 112 (0x70), while red 32 - 255 stops at
  // 0.
  const uint32_t s = 0x80FF4010;
  const uint32_t d = 0x40204080;
  const BlendCase cases[] = {
      {kBlendCopy, 1.0f, 0x80FF4010},
      {kBlendInvertCopy, 1.0f, 0x7F00BFEF},
      {kBlendInvertDestination, 1.0f, 0xBFDFBF7F},
      // a = 128: red (255*128 + 32*127) >> 8 = 143, green 16320 >> 8 = 63, blue 18304 >> 8 = 71.
      {kBlendSourceAlpha, 1.0f, 0x008F3F47},
      // a = 64: red 22432 >> 8 = 87, green 63, blue 25472 >> 8 = 99.
      {kBlendDestinationAlpha, 1.0f, 0x00573F63},
      {kBlendAdd, 1.0f, 0x00FF8090},
      {kBlendSubtract, 1.0f, 0x00000070},
      // a = int(0.5 * 255) = 127: red 36481 >> 8 = 142, green 63, blue 18416 >> 8 = 71.
      {kBlendConstantAlpha, 0.5f, 0x008E3F47},
      // a = int(128 * 0.25) = 32: red 15296 >> 8 = 59, green 63, blue 29056 >> 8 = 113.
      {kBlendSourceAlphaTimesConstant, 0.25f, 0x003B3F71},
      {kBlendGlyphs, 1.0f, 0x008F3F47},
  };
  for (const BlendCase& c : cases) {
    EXPECT_EQ(BlendOne(s, d, c.mode, c.alpha), c.expected) << "mode " << c.mode;
  }
}

TEST(BlendPixels, AlphaModesDivideBy256AndClearTheAlphaByte) {
  // Full alpha does not reproduce white: 255 * 255 = 65025, and >> 8 gives 254 (0xFE). The next
  // line shows the same loss for a destination under a fully transparent source.
  EXPECT_EQ(BlendOne(0xFFFFFFFF, 0x00000000, kBlendSourceAlpha, 1.0f), 0x00FEFEFEu);
  EXPECT_EQ(BlendOne(0x00000000, 0xFFFFFFFF, kBlendSourceAlpha, 1.0f), 0x00FEFEFEu);
  EXPECT_EQ(BlendOne(0xFF000000, 0xFF000000, kBlendAdd, 1.0f), 0u);
}

TEST(BlendPixels, AddAndSubtractSaturate) {
  // 0xF0 + 0x20 = 272 is held at 255 in each channel; an unclamped sum would carry into the
  // neighbouring channel.
  EXPECT_EQ(BlendOne(0x00F0F0F0, 0x00202020, kBlendAdd, 1.0f), 0x00FFFFFFu);
  EXPECT_EQ(BlendOne(0x00F0F0F0, 0x00202020, kBlendSubtract, 1.0f), 0u);
}

TEST(BlendPixels, ConstantAlphaIsClampedAndNaNCountsAsZero) {
  const uint32_t s = 0xFFFFFFFF;
  const uint32_t d = 0x00808080;
  EXPECT_EQ(BlendOne(s, d, kBlendConstantAlpha, 7.0f), 0x00FEFEFEu);       // a = 255
  EXPECT_EQ(BlendOne(s, d, kBlendConstantAlpha, -1.0f), 0x007F7F7Fu);      // a = 0: 128 * 255 >> 8
  EXPECT_EQ(BlendOne(s, d, kBlendConstantAlpha, std::nanf("")), 0x007F7F7Fu);
  // The product of source alpha 255 and 3.0 must also end at a = 255, which gives 255 * 255 >> 8 =
  // 254.
  EXPECT_EQ(BlendOne(s, d, kBlendSourceAlphaTimesConstant, 3.0f), 0x00FEFEFEu);
}

TEST(BlendPixels, GlyphModeLeavesPixelsUnderAnEmptySourceAlone) {
  // A source of exactly 0 is skipped, so even the destination's alpha byte survives. Opaque black
  // is not 0 and blends as usual, which clears that byte.
  EXPECT_EQ(BlendOne(0x00000000, 0xFF808080, kBlendGlyphs, 1.0f), 0xFF808080u);
  EXPECT_EQ(BlendOne(0xFF000000, 0xFF808080, kBlendGlyphs, 1.0f), 0u);
}

TEST(BlendPixels, ModesOutsideTheTableDrawNothing) {
  for (int mode : {-1, 10, 1000}) EXPECT_EQ(BlendOne(0x12345678, 0x9ABCDEF0, mode, 1.0f), 0x9ABCDEF0u) << mode;
}

// A 4 x 4 source whose pixel (x, y) is 0x10 * y + x + 1, and a 4 x 4 destination of zeros.
class BlendClip : public ::testing::Test {
 protected:
  BlendClip() : source(16), destination(16, 0) {
    // The + 1 keeps every source pixel different from 0, so Written can count copied pixels as the
    // nonzero ones.
    for (int i = 0; i < 16; ++i) source[i] = static_cast<uint32_t>(0x10 * (i / 4) + i % 4 + 1);
  }
  void Copy(int sx, int sy, int dx, int dy, int width, int height) {
    BlendPixels(source.data(), 4, 4, destination.data(), 4, 4, sx, sy, dx, dy, width, height, kBlendCopy, 1.0f);
  }
  uint32_t At(int x, int y) const { return destination[y * 4 + x]; }
  int Written() const {
    int count = 0;
    for (uint32_t p : destination) count += p != 0 ? 1 : 0;
    return count;
  }
  std::vector<uint32_t> source;
  std::vector<uint32_t> destination;
};

TEST_F(BlendClip, ADestinationStartLeftOfTheSurfaceDrawsFewerAndStartsFurtherIn) {
  // Columns -3 to -1 are cut off, which leaves one column; its source start moves along by the
  // same 3.
  Copy(0, 0, -3, 0, 4, 1);
  EXPECT_EQ(Written(), 1);
  EXPECT_EQ(At(0, 0), 0x04u);  // source column 3
}

TEST_F(BlendClip, NegativeSourceStartsMoveBothStarts) {
  // The cut of 1 column and 2 rows moves the destination start to (1, 2), so source pixel (0, 0)
  // lands there and (2, 1) lands at (3, 3).
  Copy(-1, -2, 0, 0, 4, 4);
  EXPECT_EQ(Written(), 6);  // 3 columns x 2 rows remain
  EXPECT_EQ(At(1, 2), 0x01u);
  EXPECT_EQ(At(3, 3), 0x13u);
  EXPECT_EQ(At(0, 3), 0u);
}

TEST_F(BlendClip, SpansEndInsideBothSurfaces) {
  // Each axis ends at the nearer edge: columns min(4 - 2, 4 - 1) = 2, rows min(4 - 1, 4 - 2) = 2.
  Copy(2, 1, 1, 2, 100, 100);  // 2 columns of the source, 2 rows of the destination
  EXPECT_EQ(Written(), 4);
  EXPECT_EQ(At(1, 2), 0x13u);
  EXPECT_EQ(At(2, 3), 0x24u);
}

TEST_F(BlendClip, ExtremeStartsAndEmptySpansDrawNothing) {
  // INT32_MIN has no positive counterpart in 32 bits, and INT32_MAX plus a width does not fit
  // either, so the clipping must not wrap around on these.
  Copy(INT32_MIN, 0, 0, 0, INT32_MAX, 4);
  Copy(0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  Copy(0, 0, 0, 0, 0, 4);
  Copy(0, 0, 0, 0, -5, 4);
  BlendPixels(source.data(), 0, 0, destination.data(), 4, 4, 0, 0, 0, 0, 4, 4, kBlendCopy, 1.0f);
  EXPECT_EQ(Written(), 0);
}

}  // namespace
