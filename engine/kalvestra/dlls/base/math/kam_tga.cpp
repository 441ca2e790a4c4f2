// The TGA decoder: true-colour pictures of 24 or 32 bits a pixel, raw or run-length encoded.
#include <algorithm>

#include "ka_archive.h"
#include "kam_image.h"
#include "kam_image_input.h"

namespace ka_base {
namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeRaw = 3;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kOriginBits = 0x30;
constexpr uint8_t kRunBit = 0x80;
constexpr uint32_t kMaxRun = 128;

bool ReadRaw(KamImageInput& input, uint8_t* out, size_t pixels, size_t bytesPerPixel) {
  const size_t perRun = KamImageInput::kBlockSize / bytesPerPixel;
  while (pixels > 0) {
    const size_t count = std::min(pixels, perRun);
    const uint8_t* run;
    if (!input.Fetch(count * bytesPerPixel, run)) return false;
    KamFromBgr(run, out, count, bytesPerPixel);
    out += count * 4;
    pixels -= count;
  }
  return true;
}

// Packets until every pixel is filled; a packet that would run past the end is cut there.
bool ReadRunLength(KamImageInput& input, uint8_t* out, size_t pixels, size_t bytesPerPixel) {
  while (pixels > 0) {
    const uint8_t* header;
    if (!input.Fetch(1, header)) return false;
    const size_t count = std::min<size_t>(pixels, (header[0] & ~kRunBit) + 1u);
    const uint8_t* run;
    if ((header[0] & kRunBit) != 0) {
      if (!input.Fetch(bytesPerPixel, run)) return false;
      KamFromBgr(run, out, 1, bytesPerPixel);
      for (size_t i = 1; i < count; ++i) std::copy(out, out + 4, out + i * 4);
    } else {
      if (!input.Fetch(count * bytesPerPixel, run)) return false;
      KamFromBgr(run, out, count, bytesPerPixel);
    }
    out += count * 4;
    pixels -= count;
  }
  return true;
}

}  // namespace

bool kaLoadImageTGA(KaArchive* archive, KaImage* image) {
  if (!KamStartDecode(archive, image)) return false;
  KamImageInput input(*archive);
  uint8_t header[kHeaderSize];
  if (!input.Read(header, sizeof header)) return false;
  const uint32_t idLength = header[0];
  const uint32_t colourMapType = header[1];
  const uint8_t type = header[2];
  const uint32_t colourMapLength = KamU16(header + 5);
  const uint32_t colourMapEntryBits = header[7];
  const uint32_t width = KamU16(header + 12);
  const uint32_t height = KamU16(header + 14);
  const uint32_t bitsPerPixel = header[16];
  const uint8_t descriptor = header[17];
  if (width == 0 || height == 0 || (bitsPerPixel != 24 && bitsPerPixel != 32) || (descriptor & kRightToLeft) != 0) {
    return false;
  }
  if (type != kTypeTrueColour && type != kTypeRaw && type != kTypeRunLength) return false;
  // A true-colour file may still carry a colour map; it lies between the id and the pixels.
  const uint64_t colourMapBytes = colourMapType != 0 ? colourMapLength * ((colourMapEntryBits + 7) / 8) : 0;
  if (!input.SkipTo(kHeaderSize + idLength + colourMapBytes)) return false;

  const size_t bytesPerPixel = bitsPerPixel / 8;
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  // A run-length packet covers at most 128 pixels, so even a perfect run needs this much.
  const uint64_t leastBytes =
      type == kTypeRunLength ? (pixels + kMaxRun - 1) / kMaxRun * (1 + bytesPerPixel) : pixels * bytesPerPixel;
  if (!input.MayHold(leastBytes) || !image->AllocatePixels(width, height, 1)) return false;
  const bool read = type == kTypeRunLength ? ReadRunLength(input, image->GetPixels(), pixels, bytesPerPixel)
                                           : ReadRaw(input, image->GetPixels(), pixels, bytesPerPixel);
  if (!read) {
    image->FreePixels();
    return false;
  }
  image->Describe(KaImage::kFormatTGA, bitsPerPixel == 32, KaImage::kDdsUncompressedAlpha, 1);
  // Rows stored from the bottom up are turned the right way.
  if ((descriptor & kOriginBits) == 0) image->FlipVertical(true);
  return true;
}

}  // namespace ka_base
