/*
 * Checks the 2D surface: its colour and number helpers, resizing, tiled blits, and loading from
 * decoded images and from files. The tiling tests draw a small numbered source onto a 10 x 3
 * target, so the target's pixels show which source column and row were used. Only the file tests
 * need the running base, for its file system and its log.
 */
#include "render/device_2d.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "render/blend_pixels.h"
#include "tests/device_2d_fixture.h"

namespace {

TEST(MakeArgb, ClampsEachChannel) {
  // Values are clamped before packing: 300 becomes 0xFF and -5 becomes 0, so neither spills into
  // another channel. The last argument is alpha, the top byte.
  EXPECT_EQ(MakeArgb(300, -5, 128, 255), 0xFF0080FFu);
  EXPECT_EQ(MakeArgb(0, 1, 2, 3), 0x00010203u);
}

TEST(TruncateToInt, SaturatesAndTakesNaNAsZero) {
  // Fractions are cut toward zero. The cases below need explicit handling because C++ leaves the
  // cast of an out-of-range or NaN value to int undefined.
  EXPECT_EQ(TruncateToInt(-2.9), -2);
  EXPECT_EQ(TruncateToInt(1e20), INT_MAX);
  EXPECT_EQ(TruncateToInt(-1e20), INT_MIN);
  EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

TEST(Device2D, StartsEmptyAndResizingToTheSameSizeKeepsThePixels) {
  CDevice2D surface;
  EXPECT_EQ(surface.GetWidth(), 0);
  EXPECT_EQ(surface.GetPixels(), nullptr);
  EXPECT_FALSE(surface.IsDirty());
  ASSERT_TRUE(surface.Resize(3, 2, 0xFF0000FF));
  EXPECT_EQ(PixelsOtherThan(surface, {0, 0, 3, 2}, 0xFF0000FF), "");
  EXPECT_EQ(surface.GetDirtyRect(), (CRect{0, 0, 3, 2}));
  // Index 4 is pixel (1, 1) on a surface 3 wide. The mark survives the next Resize, whose fill
  // value is ignored because the size is unchanged.
  surface.GetPixels()[4] = 7;
  ASSERT_TRUE(surface.Resize(3, 2, 0));
  EXPECT_EQ(surface.PixelAt(1, 1), 7u);
  // 2 x 3 has as many pixels as 3 x 2, so this shows that width and height are compared and not
  // their product.
  ASSERT_TRUE(surface.Resize(2, 3, 0x11));
  EXPECT_EQ(PixelsOtherThan(surface, {0, 0, 2, 3}, 0x11), "");
}

TEST(Device2D, RefusedSizesLeaveTheSurfaceEmpty) {
  CDevice2D surface;
  ASSERT_TRUE(surface.Resize(4, 4, 0));
  // A refused size also drops the 4 x 4 pixels held before, so a caller cannot go on drawing on
  // the old surface.
  EXPECT_FALSE(surface.Resize(-1, 4, 0));
  EXPECT_EQ(surface.GetPixels(), nullptr);
  EXPECT_EQ(surface.GetWidth(), 0);
  // The product of these sides does not fit in 32 bits.
  EXPECT_FALSE(surface.Resize(INT_MAX, INT_MAX, 0));
  EXPECT_FALSE(surface.Resize(1, 1 << 20, 0));  // taller than any image may be
  EXPECT_EQ(surface.GetPixels(), nullptr);
  EXPECT_TRUE(surface.Resize(0, 0, 0));
}

// A 10 x 3 destination tiled from a 4 x 2 source whose pixel (x, y) is 0x10 * y + x + 1.
class Tiling : public ::testing::Test {
 protected:
  Tiling() : source(8) {
    for (int i = 0; i < 8; ++i) source[i] = static_cast<uint32_t>(0x10 * (i / 4) + i % 4 + 1);
    EXPECT_TRUE(target.Resize(10, 3, 0));
    // Resize marks the whole surface dirty; clearing that lets the tests see the marks of Blit
    // alone.
    target.ClearDirty();
  }
  void Blit(int x, int y, int width, int height, int sourceX, int sourceY) {
    target.Blit(x, y, width, height, source.data(), 4, 2, sourceX, sourceY, kBlendCopy, 1.0f);
  }
  std::string Row(int y) const {
    std::string row;
    // Only the low digit is kept, the source column plus 1, with "." for an untouched pixel. The
    // source row is lost, so the test of row bands compares whole pixel values.
    for (int x = 0; x < 10; ++x) row += target.PixelAt(x, y) == 0 ? std::string(".") : std::to_string(target.PixelAt(x, y) & 0xF);
    return row;
  }
  std::vector<uint32_t> source;
  CDevice2D target;
};

TEST_F(Tiling, ARectangleLargerThanTheImageRepeatsItFromTheOffset) {
  struct Case {
    int sourceX;
    const char* row;
  };
  // An offset of 5 on an image 4 wide starts at column 1; offsets from scripts may be negative.
  for (const Case& c : {Case{0, "1234123412"}, Case{5, "2341234123"}, Case{-1, "4123412341"},
                        Case{INT_MIN, "1234123412"}}) {
    // The remainder of a negative number is negative in C++: -1 on width 4 has to become column 3,
    // so the row starts with 4. INT_MIN is a multiple of 4 and starts at column 0.
    Blit(0, 0, 10, 1, c.sourceX, 0);
    EXPECT_EQ(Row(0), c.row) << c.sourceX;
  }
}

TEST_F(Tiling, RowBandsStartAtTheSourceRowOffsetThenAtZero) {
  // Source row 1 comes first, then row 0, then row 1 again, giving 0x11, 0x01, 0x11 in the first
  // column.
  Blit(0, 0, 4, 3, 0, 1);
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 1, 1}, 0x11), "");
  EXPECT_EQ(PixelsOtherThan(target, {0, 1, 1, 2}, 0x01), "");
  EXPECT_EQ(PixelsOtherThan(target, {0, 2, 1, 3}, 0x11), "");
}

TEST_F(Tiling, ABlitStartingLeftOfTheSurfaceKeepsTheTilingPhase) {
  // Screen columns 0 to 6 remain. Starting the source afresh at the edge would give "1234123"
  // instead.
  Blit(-3, 0, 10, 1, 0, 0);
  EXPECT_EQ(Row(0), "4123412...");  // 3 pixels fewer, starting 3 columns into the source
}

TEST_F(Tiling, TheWholeRequestBecomesDirtyEvenOffTheSurface) {
  Blit(-3, 1, 20, 1, 0, 0);
  ASSERT_TRUE(target.IsDirty());
  // The right edge is -3 + 20 = 17 on a surface 10 wide, so a user of the dirty rectangle has to
  // clip it.
  EXPECT_EQ(target.GetDirtyRect(), (CRect{-3, 1, 17, 2}));
}

TEST_F(Tiling, AnEmptySourceOrAHugeRequestNeitherDividesByZeroNorLoops) {
  // The source's width and height are divisors when an offset is wrapped, so a size of 0 must be
  // turned away first.
  target.Blit(0, 0, 10, 3, source.data(), 0, 2, 3, 3, kBlendCopy, 1.0f);
  target.Blit(0, 0, 10, 3, source.data(), 4, 0, 3, 3, kBlendCopy, 1.0f);
  target.Blit(0, 0, 10, 3, nullptr, 4, 2, 0, 0, kBlendCopy, 1.0f);
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 10, 3}, 0), "");
  // Only the part on the surface is tiled: a 1 x 1 source over the widest request is quick.
  const uint32_t one = 9;
  target.Blit(-5, -5, INT_MAX, INT_MAX, &one, 1, 1, 0, 0, kBlendCopy, 1.0f);
  // The offset INT_MAX wraps to 0 on a source of one pixel, and adding it to a width would
  // overflow.
  target.Blit(0, 0, INT_MAX, INT_MAX, &one, 1, 1, INT_MAX, INT_MAX, kBlendCopy, 1.0f);
  EXPECT_EQ(PixelsOtherThan(target, {0, 0, 10, 3}, 9), "");
}

TEST(Device2D, LoadFromImageSwapsRedAndBlueAndKeepsAlphaOnlyForTga) {
  const auto image = SolidImage(2, 1, 0x0A141E28);  // R 0x0A, G 0x14, B 0x1E, A 0x28
  CDevice2D surface;
  ASSERT_TRUE(surface.LoadFromImage(*image, "ucfile\\a.tga"));
  // The colour bytes R, G, B, A become 0xAARRGGBB.
  EXPECT_EQ(PixelsOtherThan(surface, {0, 0, 2, 1}, 0x280A141E), "");
  EXPECT_EQ(surface.GetDirtyRect(), (CRect{0, 0, 2, 1}));
  ASSERT_TRUE(surface.LoadFromImage(*image, "a.TGA"));  // compared with case
  // The upper-case ending does not count as TGA, so the alpha 0x28 is replaced by 0xFF.
  EXPECT_EQ(PixelsOtherThan(surface, {0, 0, 2, 1}, 0xFF0A141E), "");
}

TEST(Device2D, AnImageWithoutPixelsIsRefused) {
  ka_base::KaImage empty;
  CDevice2D surface;
  // Starts with pixels, to show that a failed load empties the surface and does not keep the old
  // picture.
  ASSERT_TRUE(surface.Resize(2, 2, 0));
  EXPECT_FALSE(surface.LoadFromImage(empty, "a.tga"));
  EXPECT_EQ(surface.GetWidth(), 0);
  EXPECT_EQ(surface.GetPixels(), nullptr);
}

class Device2DFile : public RenderTest {};

// An uncompressed 32-bit TGA of 2 x 1 pixels, stored as B, G, R, A, top row first.
std::string TwoPixelTga() {
  std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x01\0\x20\x28", 18);
  // The explicit lengths keep the header's zero bytes from ending the string early.
  return tga + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
}

TEST_F(Device2DFile, LoadsFromTheSkinFolderOfTheFileSystem) {
  std::filesystem::create_directory("ucfile");
  WriteFile("ucfile/pair.tga", TwoPixelTga());
  CDevice2D surface;
  // The caller gives the bare name; the skin folder is put in front of it by the load.
  ASSERT_TRUE(surface.LoadFromFile("pair.tga"));
  ASSERT_EQ(surface.GetWidth(), 2);
  EXPECT_EQ(surface.PixelAt(0, 0), 0x04030201u);
  EXPECT_EQ(surface.PixelAt(1, 0), 0x08070605u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(Device2DFile, AMissingFileIsSilentAndABrokenOneIsLogged) {
  std::filesystem::create_directory("ucfile");
  // 20 bytes are the whole 18-byte header and 2 of the 8 pixel bytes, so the file opens but cannot
  // be decoded.
  WriteFile("ucfile/broken.tga", TwoPixelTga().substr(0, 20));
  CDevice2D surface;
  EXPECT_FALSE(surface.LoadFromFile("absent.tga"));
  EXPECT_FALSE(surface.LoadFromFile(std::string(250, 'a').c_str()));  // "ucfile\" + 250 > 255
  // Checked before the broken file is loaded, so the line expected below can only be its own.
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(surface.LoadFromFile("broken.tga"));
  EXPECT_EQ(Lines(), std::vector<std::string>{"文件 ucfile\\broken.tga 打开失败\n"});
}

}  // namespace
