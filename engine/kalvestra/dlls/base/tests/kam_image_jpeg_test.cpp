#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "kam_image_fixture.h"
#include "kam_jpeg_writer.h"
#include "math/kam_image.h"

namespace ka_base {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 40;

// A picture with smooth and busy parts, components bytes a pixel.
std::vector<uint8_t> Picture(int components) {
  std::vector<uint8_t> pixels;
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245 + 12345;
      for (int c = 0; c < components; ++c) {
        pixels.push_back(static_cast<uint8_t>(x * 5 + y * (c + 1) * 3 + (x > 24 ? (noise >> (16 + c)) & 63 : 0)));
      }
    }
  }
  return pixels;
}

// The picture as a JPEG file made by libjpeg's own encoder.
std::string Encode(int components, J_COLOR_SPACE space, bool progressive = false) {
  return EncodeJpeg(Picture(components), kWidth, kHeight, components, space, progressive);
}

// libjpeg's own decode of a whole file with the loader's settings: R, G, B rows.
std::vector<uint8_t> ReferenceDecode(const std::string& file) {
  jpeg_decompress_struct decoder;
  jpeg_error_mgr error;
  decoder.err = jpeg_std_error(&error);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  jpeg_read_header(&decoder, TRUE);
  decoder.do_fancy_upsampling = TRUE;
  decoder.do_block_smoothing = TRUE;
  jpeg_start_decompress(&decoder);
  std::vector<uint8_t> rgb(static_cast<size_t>(decoder.output_width) * decoder.output_height * 3);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(decoder.output_scanline) * decoder.output_width * 3;
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return rgb;
}

// Whether row y of the image is the reference's row, each pixel with alpha 0.
bool RowMatches(const KaImage& image, const std::vector<uint8_t>& reference, int y) {
  for (int x = 0; x < kWidth; ++x) {
    const uint8_t* want = &reference[(static_cast<size_t>(y) * kWidth + x) * 3];
    if (PixelAt(image, x, y) != Rgba{want[0], want[1], want[2], 0}) return false;
  }
  return true;
}

bool RowIsZero(const KaImage& image, int y) {
  for (int x = 0; x < kWidth; ++x) {
    if (PixelAt(image, x, y) != Rgba{0, 0, 0, 0}) return false;
  }
  return true;
}

// The offset of the first byte of entropy-coded data: behind the start-of-scan header.
size_t ScanDataStart(const std::string& file) {
  const size_t sos = file.find("\xFF\xDA");
  return sos + 2 + (static_cast<uint8_t>(file[sos + 2]) << 8 | static_cast<uint8_t>(file[sos + 3]));
}

TEST(JpegLoader, DecodesAsLibjpegDoesWithAlphaZero) {
  const std::string file = Encode(3, JCS_RGB);
  const std::vector<uint8_t> reference = ReferenceDecode(file);
  KaImage image;
  ASSERT_TRUE(Decode(kaLoadImageJPG, file, image));
  EXPECT_EQ(image.GetWidth(), kWidth);
  EXPECT_EQ(image.GetHeight(), kHeight);
  EXPECT_EQ(image.GetDataSize(), static_cast<uint32_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kHeight; ++y) EXPECT_TRUE(RowMatches(image, reference, y)) << "row " << y;
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.GetFileFormat(), KaImage::kFormatJPG);
}

TEST(JpegLoader, OnlyColourPicturesAreRead) {
  KaImage image;
  EXPECT_FALSE(Decode(kaLoadImageJPG, Encode(1, JCS_GRAYSCALE), image));
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_FALSE(Decode(kaLoadImageJPG, Encode(4, JCS_CMYK), image));
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_FALSE(kaLoadImageJPG(nullptr, &image));
}

TEST(JpegLoader, ACutFileKeepsTheRowsDecodedSoFarAndZeroesTheRest) {
  const std::string file = Encode(3, JCS_RGB);
  const std::vector<uint8_t> reference = ReferenceDecode(file);
  const size_t data = ScanDataStart(file);
  // Cut anywhere in the headers, nothing can be shown.
  for (size_t cut = 0; cut < data; ++cut) {
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageJPG, file.substr(0, cut), image)) << "cut at " << cut;
    EXPECT_EQ(image.GetPixels(), nullptr);
  }
  // Cut later, the load ends: the rows made are libjpeg's, the rest is zero.
  bool sawPartial = false;
  for (size_t cut = data; cut < file.size(); cut += 7) {
    KaImage image;
    ASSERT_TRUE(Decode(kaLoadImageJPG, file.substr(0, cut), image)) << "cut at " << cut;
    int y = 0;
    while (y < kHeight && RowMatches(image, reference, y)) ++y;
    sawPartial = sawPartial || (y > 0 && y < kHeight);
    for (; y < kHeight; ++y) EXPECT_TRUE(RowIsZero(image, y)) << "cut at " << cut << ", row " << y;
  }
  EXPECT_TRUE(sawPartial);
}

TEST(JpegLoader, DamagedAndProgressiveCutFilesAreRefused) {
  KaImage image;
  EXPECT_FALSE(Decode(kaLoadImageJPG, std::string("\xFF\xD8") + std::string(200, '\x42'), image));
  EXPECT_EQ(image.GetPixels(), nullptr);
  std::string damaged = Encode(3, JCS_RGB);
  damaged[damaged.find("\xFF\xDA") + 6] = 0x33;  // the scan names Huffman tables the file lacks
  EXPECT_FALSE(Decode(kaLoadImageJPG, damaged, image));
  EXPECT_EQ(image.GetPixels(), nullptr);
  // A progressive file is read whole before its first row: cut, it has none to show.
  const std::string progressive = Encode(3, JCS_RGB, true);
  ASSERT_TRUE(Decode(kaLoadImageJPG, progressive, image));
  EXPECT_FALSE(Decode(kaLoadImageJPG, progressive.substr(0, progressive.size() / 2), image));
  EXPECT_EQ(image.GetPixels(), nullptr);
}

TEST(JpegLoader, HostileSizesAreRefusedBeforeAnythingIsAllocated) {
  const std::string file = Encode(3, JCS_RGB);
  const size_t frame = file.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  struct Case {
    uint32_t width, height;
  } cases[] = {{16385, 8}, {8, 16385}, {16384, 16384}, {65535, 65535}};
  for (const Case& c : cases) {
    std::string hostile = file;
    hostile[frame + 5] = static_cast<char>(c.height >> 8);
    hostile[frame + 6] = static_cast<char>(c.height & 0xFF);
    hostile[frame + 7] = static_cast<char>(c.width >> 8);
    hostile[frame + 8] = static_cast<char>(c.width & 0xFF);
    KaImage image;
    EXPECT_FALSE(Decode(kaLoadImageJPG, hostile, image)) << c.width << "x" << c.height;
    EXPECT_EQ(image.GetPixels(), nullptr);
  }
}

}  // namespace
}  // namespace ka_base
