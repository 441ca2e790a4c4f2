/*
 * Keeps a decoded picture as one heap block of 4-byte pixels and picks the decoder from the file
 * name's extension. LoadFile opens an archive and hands it to Load, which calls the matching
 * decoder with this image. The BMP and DDS decoders then call back into AllocatePixels for the
 * block, fill it, and finish with Describe. FreePixels is the one place where the block is
 * released.
 */
#include "kam_image.h"

#include <algorithm>

#include "ka_file.h"
#include "ka_memory.h"
#include "ka_path.h"
#include "ka_settings.h"
#include "ka_str_func.h"

namespace ka_base {

// The pointer must be null before Init runs, because Init begins by freeing it.
KaImage::KaImage() : pixels(nullptr) { Init(); }

KaImage::~KaImage() { FreePixels(); }

void KaImage::Init() {
  FreePixels();
  width = 0;
  height = 0;
  dataSize = 0;
  ddsFormat = kDdsUncompressedAlpha;
  mipmapCount = 1;
  hasAlpha = 0;
  compressed = 0;
  loaded = 0;
  fileFormat = 0;
}

// A null name or any extension not tested here counts as BMP, so "a.png" reaches the BMP decoder,
// whose header check turns it away.
int32_t KaImage::GetFormatFromName(const char* name) {
  if (name == nullptr) return kFormatBMP;
  const char* extension = GetPathExtension(name);
  if (kaStrICmp(extension, "DDS") == 0) return kFormatDDS;
  if (kaStrICmp(extension, "TGA") == 0) return kFormatTGA;
  if (kaStrICmp(extension, "JPG") == 0) return kFormatJPG;
  return kFormatBMP;
}

bool KaImage::LoadFile(const char* name) {
  KaFile* fileSystem = kaGetBaseFileSystem();
  if (fileSystem == nullptr || name == nullptr) return false;
  KaArchive* archive = fileSystem->OpenArchive(name, 0, nullptr);
  if (archive == nullptr) return false;
  const bool decoded = Load(name, archive);
  fileSystem->ReleaseArchive(archive);
  return decoded;
}

bool KaImage::Load(const char* name, KaArchive* archive) {
  bool decoded = false;
  switch (GetFormatFromName(name)) {
    case kFormatDDS:
      decoded = kaLoadImageDDS(archive, this);
      break;
    case kFormatTGA:
      decoded = kaLoadImageTGA(archive, this);
      break;
    case kFormatJPG:
      decoded = kaLoadImageJPG(archive, this);
      break;
    default:
      decoded = kaLoadImageBMP(archive, this);
      break;
  }
  // Set only after the decoder returns, so a first load that flips its rows while decoding must
  // pass force to FlipVertical.
  if (decoded) loaded = 1;
  return decoded;
}

void KaImage::FreePixels() {
  KA_FREE(pixels);
  // Nulling the pointer keeps a later call, such as the destructor's, from freeing the block
  // twice.
  pixels = nullptr;
  dataSize = 0;
}

void KaImage::FlipVertical(bool force) {
  if ((loaded == 0 && !force) || compressed != 0 || pixels == nullptr) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // The middle row of an odd height stays put: height 5 swaps rows 0 and 4, then 1 and 3.
  for (int32_t row = 0; row < height / 2; ++row) {
    uint8_t* top = pixels + static_cast<size_t>(row) * rowBytes;
    uint8_t* bottom = pixels + static_cast<size_t>(height - 1 - row) * rowBytes;
    std::swap_ranges(top, top + rowBytes, bottom);
  }
}

bool KaImage::SizeAllowed(uint64_t pixelsWide, uint64_t pixelsHigh, uint64_t slices) {
  const uint64_t side = ka_settings::kImageMaxSide;
  if (pixelsWide > side || pixelsHigh > side || slices > side) return false;
  // Each factor is at most 2^14 here, so the product cannot wrap.
  return pixelsWide * pixelsHigh * slices * 4 <= ka_settings::kImageMaxBytes;
}

bool KaImage::AllocatePixels(uint32_t pixelsWide, uint32_t pixelsHigh, uint32_t slices) {
  // The old pixels are gone even when the new size is then refused; width and height keep their
  // former values.
  FreePixels();
  if (pixelsWide == 0 || pixelsHigh == 0 || slices == 0 || !SizeAllowed(pixelsWide, pixelsHigh, slices)) {
    return false;
  }
  const uint64_t bytes = static_cast<uint64_t>(pixelsWide) * pixelsHigh * slices * 4;
  if (bytes > UINT32_MAX) return false;
  pixels = static_cast<uint8_t*>(KA_MALLOC(static_cast<uint32_t>(bytes)));
  if (pixels == nullptr) return false;
  width = static_cast<int32_t>(pixelsWide);
  height = static_cast<int32_t>(pixelsHigh);
  // The slice count survives only in this size: 256 x 256 with 4 slices gives 1048576 bytes, while
  // height stays 256.
  dataSize = static_cast<uint32_t>(bytes);
  return true;
}

void KaImage::Describe(int32_t format, bool alpha, int32_t dds, int32_t mipmaps) {
  fileFormat = format;
  hasAlpha = alpha ? 1 : 0;
  ddsFormat = dds;
  mipmapCount = mipmaps;
}

}  // namespace ka_base
