// The DDS decoder: block-compressed textures DXT1 to DXT5 (top mipmap level, every slice of a
// volume texture), decoded block by block into R, G, B, A pixels.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ka_archive.h"
#include "ka_memory.h"
#include "kam_image.h"
#include "kam_image_input.h"

namespace ka_base {
namespace {

constexpr size_t kHeaderSize = 128;  // the magic and the 124-byte header
constexpr uint32_t kDescriptorSize = 124;
constexpr uint32_t kFourCCFlag = 0x4;
constexpr uint32_t kAlphaPixelsFlag = 0x1;
constexpr uint32_t kComplexCaps = 0x8;
constexpr uint32_t kCubeMapCaps2 = 0x200;
constexpr uint32_t kVolumeCaps2 = 0x200000;

int32_t FormatOf(const uint8_t* header) {
  const uint32_t flags = KamU32(header + 80);
  if ((flags & kFourCCFlag) == 0) {
    return (flags & kAlphaPixelsFlag) == 0 ? KaImage::kDdsUncompressed : KaImage::kDdsUncompressedAlpha;
  }
  static const struct {
    char fourCC[5];
    int32_t format;
  } kKnown[] = {{"DXT1", KaImage::kDdsDXT1},
                {"DXT2", KaImage::kDdsDXT2},
                {"DXT3", KaImage::kDdsDXT3},
                {"DXT4", KaImage::kDdsDXT4},
                {"DXT5", KaImage::kDdsDXT5}};
  for (const auto& known : kKnown) {
    if (std::memcmp(header + 84, known.fourCC, 4) == 0) return known.format;
  }
  return KaImage::kDdsOtherFourCC;
}

using Texels = uint8_t[16][4];

// A 5:6:5 colour widened by shifting alone: the low bits stay 0.
void Expand565(uint32_t colour, uint8_t* out) {
  out[0] = static_cast<uint8_t>((colour >> 11 & 0x1F) << 3);
  out[1] = static_cast<uint8_t>((colour >> 5 & 0x3F) << 2);
  out[2] = static_cast<uint8_t>((colour & 0x1F) << 3);
}

// The colour half of a block. DXT1 alone has the three-colour mode, whose fourth entry is
// transparent but keeps the colour of the two-thirds step.
void DecodeColours(const uint8_t* block, bool threeColourMode, Texels& texels) {
  const uint32_t c0 = KamU16(block);
  const uint32_t c1 = KamU16(block + 2);
  uint8_t palette[4][4];
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  const bool fourColours = !threeColourMode || c0 > c1;
  for (int c = 0; c < 3; ++c) {
    const int a = palette[0][c];
    const int b = palette[1][c];
    palette[2][c] = static_cast<uint8_t>(fourColours ? (2 * a + b + 1) / 3 : (a + b) / 2);
    palette[3][c] = static_cast<uint8_t>((a + 2 * b + 1) / 3);
  }
  palette[0][3] = palette[1][3] = palette[2][3] = 255;
  palette[3][3] = fourColours ? 255 : 0;
  const uint32_t indexes = KamU32(block + 4);
  for (int i = 0; i < 16; ++i) std::memcpy(texels[i], palette[indexes >> (2 * i) & 3], 4);
}

// Four bits of alpha a texel, each row a 16-bit word with its first texel lowest.
void DecodeExplicitAlpha(const uint8_t* block, Texels& texels) {
  for (int row = 0; row < 4; ++row) {
    const uint32_t bits = KamU16(block + 2 * row);
    for (int column = 0; column < 4; ++column) {
      texels[row * 4 + column][3] = static_cast<uint8_t>((bits >> (4 * column) & 0xF) * 17);
    }
  }
}

// Two alpha endpoints and 3-bit indexes into the steps between them.
void DecodeInterpolatedAlpha(const uint8_t* block, Texels& texels) {
  const int a0 = block[0];
  const int a1 = block[1];
  uint8_t steps[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) steps[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
  } else {
    for (int i = 1; i <= 4; ++i) steps[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
    steps[6] = 0;
    steps[7] = 255;
  }
  uint64_t indexes = 0;
  for (int i = 0; i < 6; ++i) indexes |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texels[i][3] = steps[indexes >> (3 * i) & 7];
}

void DecodeBlock(const uint8_t* block, int32_t format, Texels& texels) {
  switch (format) {
    case KaImage::kDdsDXT1:
      DecodeColours(block, true, texels);
      break;
    case KaImage::kDdsDXT2:
    case KaImage::kDdsDXT3:
      DecodeColours(block + 8, false, texels);
      DecodeExplicitAlpha(block, texels);
      break;
    default:
      DecodeColours(block + 8, false, texels);
      DecodeInterpolatedAlpha(block, texels);
      break;
  }
}

// Colours stored multiplied by their alpha are divided back out.
void Unpremultiply(uint8_t* pixels, size_t count) {
  for (uint8_t* p = pixels; count > 0; --count, p += 4) {
    const uint32_t alpha = p[3];
    if (alpha == 0) continue;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min<uint32_t>(p[c] * 256u / alpha, 255));
  }
}

void DecodeSlice(const uint8_t* blocks, size_t blockBytes, int32_t format, uint32_t width, uint32_t height,
                 uint8_t* out) {
  Texels texels;
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4, blocks += blockBytes) {
      DecodeBlock(blocks, format, texels);
      // Texels beyond the picture's right and bottom edges are dropped.
      const uint32_t rows = std::min<uint32_t>(4, height - by);
      const uint32_t columns = std::min<uint32_t>(4, width - bx);
      for (uint32_t y = 0; y < rows; ++y) {
        std::memcpy(out + (static_cast<size_t>(by + y) * width + bx) * 4, texels[y * 4], columns * 4);
      }
    }
  }
}

}  // namespace

bool kaLoadImageDDS(KaArchive* archive, KaImage* image) {
  if (!KamStartDecode(archive, image)) return false;
  KamImageInput input(*archive);
  uint8_t header[kHeaderSize];
  if (!input.Read(header, sizeof header) || std::memcmp(header, "DDS ", 4) != 0 ||
      KamU32(header + 4) != kDescriptorSize) {
    return false;
  }
  const uint32_t height = KamU32(header + 12);
  const uint32_t width = KamU32(header + 16);
  const uint32_t mipmaps = KamU32(header + 28);
  const uint32_t caps = KamU32(header + 108);
  const uint32_t caps2 = KamU32(header + 112);
  if (width == 0 || height == 0) return false;
  const int32_t format = FormatOf(header);
  if (format < KaImage::kDdsDXT1 || format > KaImage::kDdsDXT5) return false;
  if ((caps & kComplexCaps) != 0 && (caps2 & kCubeMapCaps2) != 0) return false;
  // Only a texture that says it is a volume has slices.
  const uint32_t depth = (caps2 & kVolumeCaps2) != 0 && KamU32(header + 24) > 1 ? KamU32(header + 24) : 1;
  if (!KaImage::SizeAllowed(width, height, depth)) return false;

  // Exactly the blocks of every slice are read, whatever size the header claims.
  const size_t blockBytes = format == KaImage::kDdsDXT1 ? 8 : 16;
  const size_t sliceBytes = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
  const size_t dataBytes = sliceBytes * depth;
  if (!input.MayHold(dataBytes)) return false;
  auto* blocks = static_cast<uint8_t*>(KA_MALLOC(static_cast<uint32_t>(dataBytes)));
  if (blocks == nullptr) return false;
  image->SetCompressed(true);
  const bool read = input.Read(blocks, dataBytes) && image->AllocatePixels(width, height, depth);
  if (read) {
    const size_t slicePixels = static_cast<size_t>(width) * height;
    for (uint32_t slice = 0; slice < depth; ++slice) {
      DecodeSlice(blocks + slice * sliceBytes, blockBytes, format, width, height,
                  image->GetPixels() + slice * slicePixels * 4);
    }
    if (format == KaImage::kDdsDXT2 || format == KaImage::kDdsDXT4) {
      Unpremultiply(image->GetPixels(), slicePixels * depth);
    }
  }
  KA_FREE(blocks);
  image->SetCompressed(false);
  if (!read) {
    image->FreePixels();
    return false;
  }
  image->Describe(KaImage::kFormatDDS, true, format, mipmaps == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(mipmaps, INT32_MAX)));
  return true;
}

}  // namespace ka_base
