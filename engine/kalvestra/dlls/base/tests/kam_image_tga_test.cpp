/*
 * Builds small TGA files in memory, runs them through kaLoadImageTGA and checks the pixels that
 * come out, top row first and in R, G, B, A order. A Tga value starts as a 2x2 uncompressed 24-bit
 * picture without pixel data; a test changes the fields it is about, turns the value into bytes
 * and hands them to Decode. The accepting tests compare single pixels, while the refusing ones
 * look for false and for an image left without pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "math/kam_image.h"
#include "kam_image_fixture.h"

namespace ka_base {
namespace {

// The fields are not checked against one another, so a test can describe a file whose header
// promises more than its pixels hold. Width and height must stay within 65535, since the file
// stores them in 16 bits.
struct Tga {
  uint8_t type = 2;
  uint32_t width = 2;
  uint32_t height = 2;
  uint8_t bitsPerPixel = 24;
  uint8_t descriptor = 0;
  std::string id;
  uint8_t colourMapType = 0;
  uint32_t colourMapLength = 0;
  uint8_t colourMapEntryBits = 0;
  std::string pixels;  // as stored: B, G, R (, A), or run-length packets

  std::string Bytes() const {
    std::string out;
    Put8(out, static_cast<uint32_t>(id.size()));
    Put8(out, colourMapType);
    Put8(out, type);
    Put16(out, 0);  // first colour map entry
    Put16(out, colourMapLength);
    Put8(out, colourMapEntryBits);
    Put16(out, 0);  // x origin
    Put16(out, 0);  // y origin
    Put16(out, width);
    Put16(out, height);
    Put8(out, bitsPerPixel);
    Put8(out, descriptor);
    out += id;
    // Entry bits round up to whole bytes: 3 entries of 24 bits take 3 * 3 = 9 bytes. No test uses
    // 0x77 as a pixel value, so a map read as pixels would show up as wrong colours.
    out += std::string(colourMapLength * ((colourMapEntryBits + 7) / 8), '\x77');
    return out + pixels;
  }
};

TEST(TgaLoader, BottomUpRowsAreFlippedAndTwentyFourBitPixelsAreOpaque) {
  Tga tga;
  // Stored bottom row first, each pixel B, G, R.
  tga.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageTGA, tga.Bytes(), image));
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 2);
  // 2 * 2 pixels at four bytes each, because 24-bit pixels are widened to RGBA.
  EXPECT_EQ(image.GetDataSize(), 16u);
  // The first six stored bytes are the bottom row, so the top left pixel starts at the seventh: 7,
  // 8, 9 becomes 9, 8, 7.
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{9, 8, 7, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{12, 11, 10, 255}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{3, 2, 1, 255}));
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{6, 5, 4, 255}));
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.GetFileFormat(), KaImage::kFormatTGA);
  EXPECT_EQ(image.GetDdsFormat(), KaImage::kDdsUncompressedAlpha);
  EXPECT_EQ(image.GetMipmapCount(), 1);
  EXPECT_FALSE(image.IsLoaded());  // only KaImage::Load sets it
}

TEST(TgaLoader, TopDownThirtyTwoBitPixelsKeepTheirOrderAndAlphaAfterTheIdAndColourMap) {
  Tga tga;
  tga.bitsPerPixel = 32;
  tga.descriptor = 0x28;  // origin at the top, 8 alpha bits
  tga.id = "made by hand";
  // A true-colour file may carry a colour map it does not use: it is skipped, not read as pixels.
  tga.colourMapType = 1;
  tga.colourMapLength = 3;
  tga.colourMapEntryBits = 24;
  // The pixels start at offset 18 + 12 + 9 = 39, after the header, the id and the colour map.
  tga.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageTGA, tga.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{3, 2, 1, 4}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{7, 6, 5, 8}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{11, 10, 9, 12}));
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{15, 14, 13, 16}));
  EXPECT_TRUE(image.HasAlpha());
  ExpectEveryCutRefused(kaLoadImageTGA, tga.Bytes());
}

// A packet's low seven bits hold its pixel count less one, and the high bit marks a run. The
// picture has 3 * 2 = 6 pixels: two from each of the first two packets and two of the last one's
// four. The raw packet covers (2, 0) and (0, 1), so it also crosses the end of a row.
TEST(TgaLoader, RunLengthPacketsRepeatCopyAndAreCutAtTheEnd) {
  Tga tga;
  tga.type = 10;
  tga.width = 3;
  tga.bitsPerPixel = 32;
  tga.descriptor = 0x20;
  tga.pixels = {
      '\x81', 1, 2, 3, 4,                 // a run of two
      '\x01', 5, 6, 7, 8, 9, 10, 11, 12,  // two raw pixels
      '\x83', 13, 14, 15, 16,             // a run of four, of which two fit
  };
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageTGA, tga.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{3, 2, 1, 4}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{3, 2, 1, 4}));
  EXPECT_EQ(PixelAt(image, 2, 0), (Rgba{7, 6, 5, 8}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{11, 10, 9, 12}));
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{15, 14, 13, 16}));
  EXPECT_EQ(PixelAt(image, 2, 1), (Rgba{15, 14, 13, 16}));
  ExpectEveryCutRefused(kaLoadImageTGA, tga.Bytes());

  // The image still holds the 3x2 picture here, whose pixel (1, 1) was 15, 14, 13, 16, so the
  // check below also shows that the new picture replaced it.
  Tga opaque;
  opaque.type = 10;
  opaque.pixels = {'\x83', 1, 2, 3};  // one run fills the picture
  ASSERT_TRUE(Decode(kaLoadImageTGA, opaque.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{3, 2, 1, 255}));
}

TEST(TgaLoader, RefusesWhatItDoesNotRead) {
  // 2 * 2 * 3 bytes, enough for the default picture, so a case is not refused merely for lack of
  // uncompressed pixel data.
  const std::string twelve(12, '\x10');
  struct Case {
    const char* what;
    Tga tga;
  } cases[] = {
      {"zero width", [&] { Tga t; t.width = 0; t.pixels = twelve; return t; }()},
      {"zero height", [&] { Tga t; t.height = 0; t.pixels = twelve; return t; }()},
      {"16 bits", [&] { Tga t; t.bitsPerPixel = 16; t.pixels = twelve; return t; }()},
      {"8 bits", [&] { Tga t; t.bitsPerPixel = 8; t.pixels = twelve; return t; }()},
      {"right to left", [&] { Tga t; t.descriptor = 0x10; t.pixels = twelve; return t; }()},
      {"colour mapped", [&] { Tga t; t.type = 1; t.pixels = twelve; return t; }()},
      {"run-length colour mapped", [&] { Tga t; t.type = 9; t.pixels = twelve; return t; }()},
      {"no image", [&] { Tga t; t.type = 0; t.pixels = twelve; return t; }()},
      {"run-length grey", [&] { Tga t; t.type = 11; t.pixels = twelve; return t; }()},
  };
  for (const Case& c : cases) {
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageTGA, c.tga.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
  KaImage image;
  EXPECT_FALSE(kaLoadImageTGA(nullptr, &image));
  // A complete, valid file, which leaves the null image as the only reason to refuse.
  KaBytesArchive archive(Tga{}.Bytes() + twelve);
  EXPECT_FALSE(kaLoadImageTGA(&archive, nullptr));
}

TEST(TgaLoader, HostileSizesAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    uint8_t type;
    uint32_t width, height;
  } cases[] = {
      {"wider than the side cap", 2, 16385, 1},
      {"more bytes than the image cap", 2, 16384, 16384},
      {"far more pixels than the file holds", 2, 8192, 8192},
      {"more runs than the file holds", 10, 16384, 4096},
  };
  // At 32 bits, 16384 * 16384 pixels need 1 GiB and 8192 * 8192 need 256 MiB. The run-length case
  // needs 67108864 pixels, which at 128 a packet is 524288 packets of five bytes.
  for (const Case& c : cases) {
    Tga tga;
    tga.type = c.type;
    tga.width = c.width;
    tga.height = c.height;
    tga.bitsPerPixel = 32;
    // 0xFF is the header of a 128-pixel run, so 64 bytes hold 12 whole packets, or 1536 pixels.
    tga.pixels = std::string(64, '\xFF');  // long runs, if they were read
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageTGA, tga.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace ka_base
