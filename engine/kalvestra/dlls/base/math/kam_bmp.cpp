// The BMP decoder: uncompressed pictures of 8 bits (palette), 24 bits, and 32 bits with the
// default or given channel masks.
#include <bit>
#include <cstring>

#include "ka_archive.h"
#include "kam_image.h"
#include "kam_image_input.h"

namespace ka_base {
namespace {

constexpr size_t kHeaderSize = 54;
constexpr uint32_t kInfoSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionMasks = 3;
constexpr size_t kPaletteSize = 256 * 4;
constexpr size_t kMasksSize = 12;

// One channel of a 32-bit pixel: the mask's bits moved down to its lowest set bit and up to fill
// eight bits (at most eight bits of the mask count). An empty mask gives 0.
class Channel {
 public:
  explicit Channel(uint32_t channelMask) : mask(channelMask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> shift);
    widen = 8 - (bits < 8 ? bits : 8);
  }
  uint8_t Of(uint32_t pixel) const {
    return mask == 0 ? 0 : static_cast<uint8_t>(((pixel & mask) >> shift) << widen);
  }

 private:
  uint32_t mask;
  int shift = 0;
  int widen = 0;
};

struct Layout {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  size_t rowBytes;  // stored bytes of a row, padding included
  bool bottomUp;    // rows stored from the bottom of the picture up
};

// The pixel converters, one per depth, each over a run of whole pixels.
void FromPalette(const uint8_t* in, size_t bytes, uint8_t* out, const uint8_t* palette) {
  for (const uint8_t* end = in + bytes; in < end; ++in, out += 4) {
    const uint8_t* entry = palette + in[0] * 4;
    out[0] = entry[2];
    out[1] = entry[1];
    out[2] = entry[0];
    out[3] = entry[3];
  }
}

void FromMasked(const uint8_t* in, size_t bytes, uint8_t* out, const Channel (&channels)[3]) {
  for (const uint8_t* end = in + bytes; in < end; in += 4, out += 4) {
    const uint32_t pixel = KamU32(in);
    out[0] = channels[0].Of(pixel);
    out[1] = channels[1].Of(pixel);
    out[2] = channels[2].Of(pixel);
    out[3] = static_cast<uint8_t>(pixel >> 24);
  }
}

// Reads the rows into their places in the picture, top row first, so that no flip is needed.
bool ReadRows(KamImageInput& input, const Layout& layout, uint8_t* pixels, const uint8_t* palette,
              const Channel (&channels)[3]) {
  const size_t bytesPerPixel = layout.bitsPerPixel / 8;
  const size_t used = static_cast<size_t>(layout.width) * bytesPerPixel;
  const size_t padding = layout.rowBytes - used;
  // Rows wider than one fetch are read in pieces of whole pixels.
  const size_t piece = KamImageInput::kBlockSize / bytesPerPixel * bytesPerPixel;
  for (uint32_t row = 0; row < layout.height; ++row) {
    const uint32_t y = layout.bottomUp ? layout.height - 1 - row : row;
    uint8_t* out = pixels + static_cast<size_t>(y) * layout.width * 4;
    for (size_t done = 0; done < used;) {
      const size_t count = used - done < piece ? used - done : piece;
      const uint8_t* in;
      if (!input.Fetch(count, in)) return false;
      if (layout.bitsPerPixel == 8) {
        FromPalette(in, count, out, palette);
      } else if (layout.bitsPerPixel == 24) {
        KamFromBgr(in, out, count / 3, 3);
      } else {
        FromMasked(in, count, out, channels);
      }
      out += count / bytesPerPixel * 4;
      done += count;
    }
    const uint8_t* skipped;
    if (padding > 0 && !input.Fetch(padding, skipped)) return false;
  }
  return true;
}

}  // namespace

bool kaLoadImageBMP(KaArchive* archive, KaImage* image) {
  if (!KamStartDecode(archive, image)) return false;
  KamImageInput input(*archive);
  uint8_t header[kHeaderSize];
  if (!input.Read(header, sizeof header)) return false;
  const uint32_t dataOffset = KamU32(header + 10);
  const int32_t width = static_cast<int32_t>(KamU32(header + 18));
  const int64_t storedHeight = static_cast<int32_t>(KamU32(header + 22));
  const uint32_t bitsPerPixel = KamU16(header + 28);
  const uint32_t compression = KamU32(header + 30);
  if (header[0] != 'B' || header[1] != 'M' || KamU32(header + 14) != kInfoSize || width < 1 || storedHeight == 0 ||
      KamU16(header + 26) != 1) {
    return false;
  }
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (compression != kCompressionNone && !(compression == kCompressionMasks && bitsPerPixel == 32)) return false;
  const uint64_t height = static_cast<uint64_t>(storedHeight < 0 ? -storedHeight : storedHeight);
  if (height % 4 != 0) return false;
  if (!KaImage::SizeAllowed(static_cast<uint64_t>(width), height, 1)) return false;

  uint8_t palette[kPaletteSize] = {};
  if (bitsPerPixel == 8 && !input.Read(palette, sizeof palette)) return false;
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (compression == kCompressionMasks) {
    uint8_t stored[kMasksSize];
    if (dataOffset < kHeaderSize + kMasksSize || !input.SkipTo(dataOffset - kMasksSize) ||
        !input.Read(stored, sizeof stored)) {
      return false;
    }
    for (int i = 0; i < 3; ++i) masks[i] = KamU32(stored + i * 4);
  }
  if (!input.SkipTo(dataOffset)) return false;

  // A positive height stores the rows from the bottom up.
  const Layout layout{static_cast<uint32_t>(width), static_cast<uint32_t>(height), bitsPerPixel,
                      (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4, storedHeight > 0};
  if (!input.MayHold(layout.rowBytes * height) || !image->AllocatePixels(layout.width, layout.height, 1)) return false;
  const Channel channels[3] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2])};
  if (!ReadRows(input, layout, image->GetPixels(), palette, channels)) {
    image->FreePixels();
    return false;
  }
  image->Describe(KaImage::kFormatBMP, bitsPerPixel == 32, KaImage::kDdsUncompressedAlpha, 1);
  return true;
}

}  // namespace ka_base
