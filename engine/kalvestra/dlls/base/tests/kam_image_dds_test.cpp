/*
 * Checks the DDS loader on block-compressed pictures small enough to work out by hand. A Dds
 * supplies the header, ColourBlock and AlphaBlock supply the compressed blocks, and Bytes() joins
 * them into a file that Decode hands to kaLoadImageDDS. The first tests fix the palette arithmetic
 * of each DXT format, rounding included. The later ones cover partial blocks, volumes, misleading
 * headers and files that must be refused without leaving pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "kam_image_fixture.h"
#include "math/kam_image.h"

namespace ka_base {
namespace {

constexpr uint32_t kFourCCFlag = 0x4;
constexpr uint32_t kLinearSizeFlag = 0x80000;

// The defaults describe one 4 x 4 DXT1 picture with no blocks yet. A test must add 8 bytes a block
// for DXT1 or 16 for the other formats before the file can load.
struct Dds {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t depth = 0;
  uint32_t mipmaps = 0;
  uint32_t flags = 0x1007;
  uint32_t linearSize = 0;
  const char* fourCC = "DXT1";
  uint32_t pixelFlags = kFourCCFlag;
  uint32_t caps = 0x1000;
  uint32_t caps2 = 0;
  std::string magic = "DDS ";
  uint32_t size = 124;
  std::string blocks;

  // Writes 128 bytes of header, the 4 of the magic and 124 after it, and then the blocks. Height
  // comes before width, as the format has it.
  std::string Bytes() const {
    std::string out = magic;
    Put32(out, size);
    Put32(out, flags);
    Put32(out, height);
    Put32(out, width);
    Put32(out, linearSize);
    Put32(out, depth);
    Put32(out, mipmaps);
    out += std::string(44, '\0');  // reserved
    Put32(out, 32);                // pixel format size
    Put32(out, pixelFlags);
    // Copies exactly four characters, so fourCC must point to at least that many.
    out += std::string(fourCC, 4);
    Put32(out, 0);                 // RGB bit count
    out += std::string(16, '\0');  // channel masks
    Put32(out, caps);
    Put32(out, caps2);
    out += std::string(12, '\0');
    return out + blocks;
  }
};

// A colour block: two 5:6:5 endpoints and sixteen 2-bit indexes (first texel lowest).
std::string ColourBlock(uint32_t c0, uint32_t c1, uint32_t indexes) {
  // Gives the 8 bytes of one block. The order of c0 and c1 matters for DXT1: c0 > c1 selects four
  // colours, otherwise the block has three colours and a transparent entry.
  std::string out;
  Put16(out, c0);
  Put16(out, c1);
  Put32(out, indexes);
  return out;
}

// Texel i takes index i % 4: each row of the block runs through the four palette entries.
constexpr uint32_t kIndexPerColumn = 0xE4E4E4E4;

TEST(DdsLoader, DxtOneFourColourBlocksWidenEndpointsWithoutBitReplication) {
  Dds dds;
  // Red is the greater endpoint as a number (0xF800 > 0x001F), so this is the four-colour mode.
  // The index byte 0xE4 is 11 10 01 00 in binary and, read from the low bits, gives columns 0 to 3
  // the entries 0 to 3.
  dds.blocks = ColourBlock(0xF800, 0x001F, kIndexPerColumn);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{0, 0, 248, 255}));
  // Entry 2 is two thirds of the first endpoint and one third of the second, rounded to nearest:
  // 496 / 3 = 165.3 gives 165 and 248 / 3 = 82.7 gives 83.
  EXPECT_EQ(PixelAt(image, 2, 2), (Rgba{165, 0, 83, 255}));
  EXPECT_EQ(PixelAt(image, 3, 3), (Rgba{83, 0, 165, 255}));
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_FALSE(image.IsCompressed());
  EXPECT_EQ(image.GetDdsFormat(), KaImage::kDdsDXT1);
  EXPECT_EQ(image.GetFileFormat(), KaImage::kFormatDDS);
  EXPECT_EQ(image.GetMipmapCount(), 1);

  // White endpoints stop short of 255, because 31 << 3 is 248 and 63 << 2 is 252.
  dds.blocks = ColourBlock(0xFFFF, 0x0000, 0);
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{248, 252, 248, 255}));
}

TEST(DdsLoader, DxtOneThreeColourModeAveragesAndKeepsTheTransparentEntrysColour) {
  Dds dds;
  dds.blocks = ColourBlock(0x001F, 0xF800, kIndexPerColumn);  // colour0 <= colour1
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 0, 248, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{248, 0, 0, 255}));
  // In this mode entry 2 is the plain average, 248 / 2 = 124 for red and blue.
  EXPECT_EQ(PixelAt(image, 2, 0), (Rgba{124, 0, 124, 255}));
  // Entry 3 has alpha 0 but still carries the colour one third of the way from the second endpoint
  // to the first, not black.
  EXPECT_EQ(PixelAt(image, 3, 0), (Rgba{165, 0, 83, 0}));
  // 0x7BEF splits into 15, 31 and 15, which widen to 120, 124 and 120.
  dds.blocks = ColourBlock(0x7BEF, 0x7BEF, 0xFFFFFFFF);  // equal endpoints count as three-colour
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 3, 3), (Rgba{120, 124, 120, 0}));
}

TEST(DdsLoader, DxtThreeHasFourBitAlphaAndAlwaysTheFourColourPalette) {
  Dds dds;
  dds.fourCC = "DXT3";
  std::string alpha;
  for (uint32_t row = 0; row < 4; ++row) {
    const uint32_t first = row * 4;
    // Texel i gets alpha i, the first texel of a row in the low four bits. Row 1 is stored as
    // 0x7654.
    Put16(alpha, first | (first + 1) << 4 | (first + 2) << 8 | (first + 3) << 12);
  }
  dds.blocks = alpha + ColourBlock(0x001F, 0xF800, kIndexPerColumn);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  // Multiplying by 17 repeats the four bits, so 0 stays 0 and 15 reaches 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PixelAt(image, i % 4, i / 4)[3], i * 17) << i;
  // The endpoints are in the order that would mean three colours in DXT1. Here entry 2 is still
  // the one-third mix 83, 0, 165 and not the average 124, 0, 124.
  EXPECT_EQ(PixelAt(image, 2, 0), (Rgba{83, 0, 165, 34}));
  EXPECT_EQ(PixelAt(image, 3, 0), (Rgba{165, 0, 83, 51}));
  EXPECT_EQ(image.GetDdsFormat(), KaImage::kDdsDXT3);
}

// A DXT5 alpha block: endpoints and the 3-bit index of each texel.
std::string AlphaBlock(uint8_t a0, uint8_t a1, const uint8_t (&indexes)[16]) {
  // Sixteen 3-bit indexes fill 48 bits, with texel i at bit 3i. They go out as six bytes, lowest
  // first.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indexes[i]) << (3 * i);
  std::string out;
  Put8(out, a0);
  Put8(out, a1);
  for (int i = 0; i < 6; ++i) Put8(out, static_cast<uint32_t>(bits >> (8 * i)));
  return out;
}

TEST(DdsLoader, DxtFiveAlphaStepsBetweenItsEndpoints) {
  // Every index appears twice, at mirrored positions, so a mistake in the bit order does not go
  // unnoticed.
  const uint8_t indexes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
  // With a0 > a1 there are six steps in between: index 2 is 6 * 255 / 7 = 218.6, so 219. Otherwise
  // there are four, index 2 being 255 / 5 = 51, and indexes 6 and 7 mean 0 and 255. Equal
  // endpoints fall in the second group.
  struct Case {
    uint8_t a0, a1;
    uint8_t steps[8];
  } cases[] = {
      {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
      {40, 40, {40, 40, 40, 40, 40, 40, 0, 255}},
  };
  for (const Case& c : cases) {
    Dds dds;
    dds.fourCC = "DXT5";
    dds.blocks = AlphaBlock(c.a0, c.a1, indexes) + ColourBlock(0x001F, 0xF800, 0);
    KaImage image;
    ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(PixelAt(image, i % 4, i / 4)[3], c.steps[indexes[i]]) << int{c.a0} << "/" << int{c.a1} << " " << i;
    }
    EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 0, 248, c.steps[0]}));
  }
}

TEST(DdsLoader, PremultipliedFormatsAreDividedBackByTheirAlpha) {
  // DXT2: 4-bit alpha 8 (136), red 136 and blue 64 become 255 and 120; alpha 0 keeps its colour.
  Dds dds;
  dds.fourCC = "DXT2";
  std::string alpha;
  // Only the first texel has alpha, 8 * 17 = 136. Its blue becomes 64 * 255 / 136 = 120, while the
  // other texels have alpha 0 and cannot be divided.
  Put16(alpha, 0x0008);
  Put16(alpha, 0);
  Put32(alpha, 0);
  dds.blocks = alpha + ColourBlock(17u << 11 | 8u, 0, 0);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{255, 0, 120, 136}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{136, 0, 64, 0}));
  EXPECT_EQ(image.GetDdsFormat(), KaImage::kDdsDXT2);

  // DXT4: alpha 128 turns 64 into 128; the plain DXT5 of the same block keeps 64.
  const uint8_t zero[16] = {};
  // 64 * 255 / 128 is 127.5, so the expected 128 also fixes how a half is rounded.
  dds.blocks = AlphaBlock(128, 128, zero) + ColourBlock(8u << 11 | 8u, 0, 0);
  dds.fourCC = "DXT4";
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 3, 3), (Rgba{128, 0, 128, 128}));
  EXPECT_EQ(image.GetDdsFormat(), KaImage::kDdsDXT4);
  dds.fourCC = "DXT5";
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 3, 3), (Rgba{64, 0, 64, 128}));
}

TEST(DdsLoader, APictureOfFiveByThreeDropsTheTexelsBeyondItsEdges) {
  Dds dds;
  dds.width = 5;
  dds.height = 3;
  // The header announces four levels, but the file holds the blocks of the first one only. The
  // count is reported and the absent levels do not make the load fail.
  dds.mipmaps = 4;
  // The second block's first column is green, the rest of it (beyond the edge) white.
  dds.blocks = ColourBlock(0xF800, 0x001F, 0) + ColourBlock(0x07E0, 0xFFFF, 0x54545454);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(image.GetHeight(), 3);
  EXPECT_EQ(image.GetDataSize(), 5u * 3 * 4);
  EXPECT_EQ(image.GetMipmapCount(), 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(image, x, y), (Rgba{248, 0, 0, 255}));
    EXPECT_EQ(PixelAt(image, 4, y), (Rgba{0, 252, 0, 255}));
  }
  ExpectEveryCutRefused(kaLoadImageDDS, dds.Bytes());
}

TEST(DdsLoader, ReadsExactlyTheBlocksWhateverTheHeaderClaims) {
  Dds dds;
  dds.width = 8;
  dds.height = 4;
  dds.flags |= kLinearSizeFlag;
  dds.linearSize = 8;  // a lie: two blocks take 16 bytes
  // The 100 bytes behind the two blocks must be ignored.
  dds.blocks = ColourBlock(0xF800, 0, 0) + ColourBlock(0x001F, 0, 0) + std::string(100, '\x55');
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(PixelAt(image, 7, 3), (Rgba{0, 0, 248, 255}));
  dds.linearSize = 0x7FFFFFFF;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
}

TEST(DdsLoader, AVolumeTextureDecodesEverySlice) {
  Dds dds;
  dds.depth = 2;
  dds.caps2 = 0x200000;
  dds.blocks = ColourBlock(0xF800, 0, 0) + ColourBlock(0x001F, 0, 0);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(image.GetDataSize(), 4u * 4 * 2 * 4);
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{248, 0, 0, 255}));
  // PixelAt knows nothing of slices; row 4 of a picture four rows high is row 0 of the second
  // slice.
  EXPECT_EQ(PixelAt(image, 0, 4), (Rgba{0, 0, 248, 255}));  // the second slice follows the first
  // Without the volume bit the depth is not read.
  dds.caps2 = 0;
  ASSERT_TRUE(Decode(kaLoadImageDDS, dds.Bytes(), image));
  EXPECT_EQ(image.GetDataSize(), 4u * 4 * 4);
}

TEST(DdsLoader, RefusesWhatItDoesNotRead) {
  const auto with = [](auto change) {
    Dds dds;
    dds.blocks = ColourBlock(0xF800, 0, 0);
    change(dds);
    return dds;
  };
  struct Case {
    const char* what;
    Dds dds;
  } cases[] = {
      {"another magic", with([](Dds& d) { d.magic = "DDS_"; })},
      {"another header size", with([](Dds& d) { d.size = 123; })},
      {"zero width", with([](Dds& d) { d.width = 0; })},
      {"zero height", with([](Dds& d) { d.height = 0; })},
      {"uncompressed", with([](Dds& d) { d.pixelFlags = 0x40; })},
      {"uncompressed with alpha", with([](Dds& d) { d.pixelFlags = 0x41; })},
      {"another FourCC", with([](Dds& d) { d.fourCC = "ATI2"; })},
      {"a cube map", with([](Dds& d) {
         // The cube map bit is set together with the bits of all six faces, as in a complete cube
         // map.
         d.caps |= 0x8;
         d.caps2 = 0x200 | 0xFC00;
       })},
  };
  for (const Case& c : cases) {
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageDDS, c.dds.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
}

TEST(DdsLoader, HostileSizesAreRefusedBeforeAnythingIsAllocated) {
  // The file always holds 64 bytes, four DXT5 blocks, whatever size is claimed. The extreme values
  // also test the rounding up to whole blocks: 0xFFFFFFFF + 3 wraps to 2 in 32 bits, which would
  // come out as no blocks at all.
  struct Case {
    const char* what;
    uint32_t width, height, depth;
  } cases[] = {
      {"the widest width", 0xFFFFFFFF, 4, 0},
      {"the tallest height", 4, 0xFFFFFFFF, 0},
      {"more bytes than the image cap", 16384, 16384, 0},
      {"far more blocks than the file holds", 8192, 8192, 0},
      {"the deepest volume", 4, 4, 0xFFFFFFFF},
      {"more slices than the file holds", 1024, 1024, 64},
  };
  for (const Case& c : cases) {
    Dds dds;
    dds.fourCC = "DXT5";
    dds.width = c.width;
    dds.height = c.height;
    dds.depth = c.depth;
    // The volume bit is set in all cases so that depth is read; the flat ones leave depth at 0.
    dds.caps2 = 0x200000;
    dds.blocks = std::string(64, '\x11');
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageDDS, dds.Bytes(), image)) << c.what;
    EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace ka_base
