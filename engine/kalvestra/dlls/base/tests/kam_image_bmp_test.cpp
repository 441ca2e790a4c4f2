/*
 * Checks the BMP loader against small files built byte by byte in memory. A Bmp holds header
 * fields and stored rows, a test changes what it needs, Bytes() turns the result into a file, and
 * Decode passes that to kaLoadImageBMP. Accepted pictures are compared pixel by pixel as R, G, B,
 * A. Refused ones must return false, and where a fresh image is used it must also be left without
 * pixels. The stored bytes follow a simple number pattern, so an expected colour tells which row
 * and column it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kam_image_fixture.h"
#include "math/kam_image.h"

namespace ka_base {
namespace {

// The defaults describe an uncompressed 2 x 4 bottom-up picture of 24 bits. Only rows is missing,
// so a test has to fill it before the file can load.
struct Bmp {
  int32_t width = 2;
  int32_t height = 4;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;
  uint16_t planes = 1;
  std::string magic = "BM";
  std::vector<uint32_t> palette;  // 8 bits: 256 entries B, G, R, fourth byte (low byte first)
  std::vector<uint32_t> masks;    // written in the 12 bytes before the data
  std::string rows;               // as stored, padding included
  int64_t dataOffset = -1;        // right behind the palette or masks unless set

  // Writes the 14-byte file header, the 40-byte info header, the tables and then the rows. Setting
  // infoSize or dataOffset changes only the number in the header; the bytes themselves stay where
  // they are, which is how the tests make headers that contradict the file.
  std::string Bytes() const {
    std::string tables;
    for (uint32_t entry : palette) Put32(tables, entry);
    for (uint32_t mask : masks) Put32(tables, mask);
    std::string out = magic;
    // 54 is the length of both headers. A full palette adds 256 * 4 bytes, which puts the data at
    // 1078.
    const uint32_t offset = dataOffset < 0 ? static_cast<uint32_t>(54 + tables.size()) : static_cast<uint32_t>(dataOffset);
    Put32(out, offset + static_cast<uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, infoSize);
    Put32(out, static_cast<uint32_t>(width));
    // A negative height is stored in two's complement: -4 becomes 0xFFFFFFFC.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, planes);
    Put16(out, bitsPerPixel);
    Put32(out, compression);
    Put32(out, static_cast<uint32_t>(rows.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    return out + tables + rows;
  }
};

// Rows of a 2-pixel-wide 24-bit picture: 6 bytes of B, G, R and 2 bytes of padding each.
std::string Rows24(int count) {
  // Row r, column x holds 10r + 3x + 1, 2 and 3. The second pixel of row 3 is therefore 34, 35, 36
  // in the file and 36, 35, 34 once decoded as R, G, B.
  std::string rows;
  for (int r = 0; r < count; ++r) {
    for (int x = 0; x < 2; ++x) {
      Put8(rows, 10 * r + 3 * x + 1);  // B
      Put8(rows, 10 * r + 3 * x + 2);  // G
      Put8(rows, 10 * r + 3 * x + 3);  // R
    }
    // BMP rows are padded to a multiple of four bytes, here from 6 to 8. The filler is not zero
    // and matches no pixel value, so padding taken for a pixel shows up in the comparison.
    rows += std::string(2, '\xEE');
  }
  return rows;
}

TEST(BmpLoader, BottomUpTwentyFourBitRowsAreFlippedAndTheirPaddingSkipped) {
  Bmp bmp;
  bmp.rows = Rows24(4);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 4);
  // The last stored row is the top one.
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{33, 32, 31, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{36, 35, 34, 255}));
  EXPECT_EQ(PixelAt(image, 0, 3), (Rgba{3, 2, 1, 255}));
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.GetFileFormat(), KaImage::kFormatBMP);
  ExpectEveryCutRefused(kaLoadImageBMP, bmp.Bytes());
}

TEST(BmpLoader, ANegativeHeightIsReadTopDownAndOnlyMultiplesOfFourAreTaken) {
  Bmp bmp;
  bmp.height = -8;
  bmp.rows = Rows24(8);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(image.GetHeight(), 8);
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{3, 2, 1, 255}));
  EXPECT_EQ(PixelAt(image, 0, 7), (Rgba{73, 72, 71, 255}));
  for (int32_t height : {6, -6, 1, 5}) {
    bmp.height = height;
    // The rows are rebuilt to fit each height, so a refusal cannot come from a file that is too
    // short.
    bmp.rows = Rows24(height < 0 ? -height : height);
    EXPECT_FALSE(Decode(kaLoadImageBMP, bmp.Bytes(), image)) << height;
  }
}

TEST(BmpLoader, EightBitPixelsTakeColourAndAlphaFromThePalette) {
  Bmp bmp;
  bmp.width = 3;
  bmp.bitsPerPixel = 8;
  bmp.height = -4;
  for (uint32_t i = 0; i < 256; ++i) {
    // Entry i is B = i, G = i + 1, R = i + 2 and alpha 255 - i. The & 0xFF keeps a carry out of
    // the next channel: entry 254 has R = 256, which wraps to 0.
    bmp.palette.push_back(i | ((i + 1) & 0xFF) << 8 | ((i + 2) & 0xFF) << 16 | (255 - i) << 24);
  }
  // Each row is three palette indexes and one byte of padding.
  bmp.rows = {0, 1, 2, 0, 10, 11, 12, 0, 100, 101, 102, 0, '\xFD', '\xFE', '\xFF', 0};
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{2, 1, 0, 255}));
  // Column 2 of row 1 holds index 12, hence R 14, G 13, B 12 and alpha 255 - 12 = 243.
  EXPECT_EQ(PixelAt(image, 2, 1), (Rgba{14, 13, 12, 243}));
  EXPECT_EQ(PixelAt(image, 1, 3), (Rgba{0, 255, 254, 1}));
  EXPECT_FALSE(image.HasAlpha());  // the flag says so, though the pixels carry the palette's alpha
  ExpectEveryCutRefused(kaLoadImageBMP, bmp.Bytes());
}

TEST(BmpLoader, ThirtyTwoBitPixelsUseTheDefaultOrGivenMasksWithoutBitReplication) {
  Bmp bmp;
  bmp.width = 1;
  bmp.bitsPerPixel = 32;
  bmp.height = -4;
  for (uint32_t pixel : {0x80112233u, 0x00FFFFFFu, 0xFF000000u, 0x7F0A0B0Cu}) Put32(bmp.rows, pixel);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0x11, 0x22, 0x33, 0x80}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_TRUE(image.HasAlpha());

  // 5:6:5 masks in the low word widen by shifting alone; an empty mask gives 0; alpha is still
  // the top byte.
  bmp.compression = 3;
  // The order is red, green, blue. In 0x12345678 the red bits are 0x5000, giving 0x50, and the
  // green field is 0x33, which shifted left by two gives 0xCC.
  bmp.masks = {0xF800, 0x07E0, 0x0000};
  // Put32 appends, so the rows of the first half have to go first.
  bmp.rows.clear();
  for (uint32_t pixel : {0x8000FFFFu, 0x00000821u, 0x00000000u, 0x12345678u}) Put32(bmp.rows, pixel);
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0xF8, 0xFC, 0, 0x80}));
  EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{0x08, 0x04, 0, 0x00}));
  EXPECT_EQ(PixelAt(image, 0, 3), (Rgba{0x50, 0xCC, 0, 0x12}));
  ExpectEveryCutRefused(kaLoadImageBMP, bmp.Bytes());

  // The masks are the 12 bytes before the data, wherever the data starts.
  bmp.masks = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0x000000FF, 0x0000FF00, 0x00FF0000};
  bmp.dataOffset = 54 + 24;
  ASSERT_TRUE(Decode(kaLoadImageBMP, bmp.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0xFF, 0xFF, 0x00, 0x80}));
}

TEST(BmpLoader, RefusesWhatItDoesNotRead) {
  // Starts from a file that loads and applies one change, so each refusal below can be traced to
  // that change.
  const auto with = [](auto change) {
    Bmp bmp;
    bmp.rows = Rows24(4);
    change(bmp);
    return bmp;
  };
  struct Case {
    const char* what;
    Bmp bmp;
  } cases[] = {
      {"another magic", with([](Bmp& b) { b.magic = "MB"; })},
      {"an old header", with([](Bmp& b) { b.infoSize = 12; })},
      {"a newer header", with([](Bmp& b) { b.infoSize = 108; })},
      {"zero width", with([](Bmp& b) { b.width = 0; })},
      {"negative width", with([](Bmp& b) { b.width = -2; })},
      {"zero height", with([](Bmp& b) { b.height = 0; })},
      {"two planes", with([](Bmp& b) { b.planes = 2; })},
      {"16 bits", with([](Bmp& b) { b.bitsPerPixel = 16; })},
      {"4 bits", with([](Bmp& b) { b.bitsPerPixel = 4; })},
      {"run-length 8", with([](Bmp& b) { b.compression = 1; })},
      {"run-length 4", with([](Bmp& b) { b.compression = 2; })},
      {"masks on 24 bits", with([](Bmp& b) { b.compression = 3; })},
      {"masks inside the header", with([](Bmp& b) {
         b.bitsPerPixel = 32;
         b.compression = 3;
         // The 12 bytes of masks would start at 60 - 12 = 48, inside the 54 bytes of headers.
         b.dataOffset = 60;
       })},
  };
  for (const Case& c : cases) {
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageBMP, c.bmp.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
}

// All cases carry just 32 bytes of rows, while 8192 x 8192 at 32 bits would need 256 MiB.
// INT32_MIN is a case of its own because its negation does not fit in 32 bits.
TEST(BmpLoader, HostileSizesAndOffsetsAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint16_t bits;
    int64_t dataOffset;
  } cases[] = {
      {"the widest width", INT32_MAX, 4, 24, -1},
      {"the lowest height", 4, INT32_MIN, 24, -1},
      {"more bytes than the image cap", 16384, 16384, 32, -1},
      {"far more rows than the file holds", 8192, 8192, 32, -1},
      {"data beyond the end of the file", 2, 4, 24, 0xFFFFFFF0},
  };
  for (const Case& c : cases) {
    Bmp bmp;
    bmp.width = c.width;
    bmp.height = c.height;
    bmp.bitsPerPixel = c.bits;
    // -1 lets Bytes() work out the true offset of 54.
    bmp.dataOffset = c.dataOffset;
    bmp.rows = Rows24(4);
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageBMP, bmp.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace ka_base
