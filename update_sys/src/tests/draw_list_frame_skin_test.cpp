#include "render/frame_skin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/blend_pixels.h"
#include "render/image_cache.h"
#include "tests/device_2d_fixture.h"

namespace {

constexpr uint32_t kSentinel = 0xFF123456;

// Pieces of 2 x 2 pixels whose blue value names them, and an 8 x 6 target.
class FrameSkinTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    images.CreateDefaultImage();
    ASSERT_TRUE(target.Resize(8, 6, kSentinel));
  }
  void Piece(const std::string& name, uint32_t blue) { images.AddArchiveImage(name, SolidImage(2, 2, blue << 8 | 0xFF)); }
  void Corners(const std::string& base) {
    Piece(base + "_lt.tga", 3);
    Piece(base + "_lb.tga", 4);
    Piece(base + "_rt.tga", 5);
    Piece(base + "_rb.tga", 6);
  }
  // The target's rows, each pixel as its blue value in hex, "M" for the default image's magenta
  // and "." for untouched pixels.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < target.GetHeight(); ++y) {
      std::string row;
      for (int x = 0; x < target.GetWidth(); ++x) {
        const uint32_t p = target.PixelAt(x, y);
        row += p == kSentinel ? '.' : p == 0xFFFF00FF ? 'M' : "0123456789ABCDEF"[p & 0xF];
      }
      rows.push_back(row);
    }
    return rows;
  }

  CImageCache images;
  CDevice2D target;
};

TEST_F(FrameSkinTest, EdgesCornersAndCentreTakeTheirPlaces) {
  // The first form shares one image for top and bottom and one for the sides; the second has an
  // image for each edge.
  Piece("f_h.tga", 1);
  Piece("f_v.tga", 2);
  Piece("g_t.tga", 1);
  Piece("g_b.tga", 8);
  Piece("g_l.tga", 2);
  Piece("g_r.tga", 9);
  for (const char* base : {"f", "g"}) {
    Corners(base);
    Piece(std::string(base) + "_c.tga", 7);
  }
  DrawFrameSkin(images, target, "f", {0, 0, 8, 6}, {0, 0, 8, 6}, kBlendCopy, 1.0f);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"33111155", "33111155", "22777722", "22777722", "44111166",
                                              "44111166"}));
  DrawFrameSkin2(images, target, "g", {0, 0, 8, 6}, {0, 0, 8, 6}, kBlendCopy, 1.0f);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"33111155", "33111155", "22777799", "22777799", "44888866",
                                              "44888866"}));
}

TEST_F(FrameSkinTest, PiecesAreClippedAndAMissingPieceIsTheDefaultImage) {
  Piece("f_h.tga", 1);
  Piece("f_v.tga", 2);
  Corners("f");
  DrawFrameSkin(images, target, "f", {0, 0, 8, 6}, {1, 1, 7, 3}, kBlendCopy, 1.0f);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"........", ".311115.", ".2MMMM2.", "........", "........",
                                              "........"}));
}

TEST_F(FrameSkinTest, APieceKeepsItsTilingPhaseWhereTheClipCutsIt) {
  images.AddArchiveImage("stripes.tga", MakeImage(3, 1, [](int x, int) { return uint32_t(x + 1) << 8 | 0xFF; }));
  TileSkinPiece(target, {-2, 0, 8, 1}, *images.GetImageSurface("stripes.tga"), {0, 0, 8, 1}, kBlendCopy, 1.0f);
  EXPECT_EQ(Rows()[0], "31231231");
}

}  // namespace
