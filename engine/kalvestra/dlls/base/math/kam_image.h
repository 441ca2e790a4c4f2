// KaImage: a picture loaded from a file or an archive into 32-bit pixels in memory. The skin's
// images are loaded through it. Four file formats are read: BMP, TGA, DDS (DXT1 to DXT5, decoded
// here) and JPEG (decoded by libjpeg).
//
// Contract:
//  - Pixels are 4 bytes each, R, G, B, A, rows from top to bottom, in the engine heap; the image
//    owns them until FreePixels, Init or its destruction.
//  - The decoders follow the engine's own pixel rules, which differ from other image libraries on
//    purpose: 5:6:5 colours widen without bit replication, the transparent DXT1 entry keeps its
//    colour, an 8-bit BMP takes alpha from its palette, a JPEG's alpha is 0.
//  - Images are outside input: every size is checked against ka_settings::kImageMaxSide and
//    kImageMaxBytes before anything is allocated, and for BMP, TGA and DDS also against the bytes
//    the archive holds (a JPEG's data can be far smaller than its pixels). A short read refuses a
//    file, except that a JPEG cut after its headers keeps the rows decoded and zeroes the rest.
//  - A refused file answers false with the pixels freed and the loaded flag as it was.
//  - An image belongs to one thread; different images load on different threads at once.
#pragma once
#include <cstdint>

namespace ka_base {

class KaArchive;

class KaImage {
 public:
  // File formats, as GetFormatFromName answers them.
  static constexpr int32_t kFormatDDS = 1;
  static constexpr int32_t kFormatBMP = 2;
  static constexpr int32_t kFormatTGA = 3;
  static constexpr int32_t kFormatJPG = 4;
  // DDS pixel formats; the other loaders leave kDdsUncompressedAlpha.
  static constexpr int32_t kDdsUncompressedAlpha = 0;
  static constexpr int32_t kDdsUncompressed = 1;
  static constexpr int32_t kDdsDXT1 = 2;
  static constexpr int32_t kDdsDXT2 = 3;
  static constexpr int32_t kDdsDXT3 = 4;
  static constexpr int32_t kDdsDXT4 = 5;
  static constexpr int32_t kDdsDXT5 = 6;
  static constexpr int32_t kDdsOtherFourCC = 7;

  // Init.
  KaImage();
  // Frees the pixels.
  ~KaImage();

  KaImage(const KaImage&) = delete;
  KaImage& operator=(const KaImage&) = delete;

  // Frees the pixels and zeroes every field; the mipmap count becomes 1.
  void Init();
  // The format that the name's extension stands for, without regard to case: "DDS", "BMP", "TGA",
  // "JPG"; kFormatBMP for any other.
  static int32_t GetFormatFromName(const char* name);
  // Opens the file through the base's file system (OpenArchive, flags 0), decodes it in the
  // format its name gives and releases it; sets the loaded flag on success.
  bool LoadFile(const char* name);
  // Decodes archive, opened by the caller, in the format that name gives; sets the loaded flag
  // on success.
  bool Load(const char* name, KaArchive* archive);
  // The pixel buffer, null when there is none.
  uint8_t* GetPixels() const { return pixels; }
  // Frees the pixel buffer (the data size becomes 0).
  void FreePixels();
  // Swaps row i with row height - 1 - i for the top half. Nothing happens unless the image is
  // loaded or force is set, nor while the buffer holds block-compressed data.
  void FlipVertical(bool force);

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // Bytes in the pixel buffer: width x height (x slices of a volume texture) x 4 once decoded.
  uint32_t GetDataSize() const { return dataSize; }
  int32_t GetDdsFormat() const { return ddsFormat; }
  int32_t GetMipmapCount() const { return mipmapCount; }
  bool HasAlpha() const { return hasAlpha != 0; }
  bool IsCompressed() const { return compressed != 0; }
  bool IsLoaded() const { return loaded != 0; }
  int32_t GetFileFormat() const { return fileFormat; }

  // For the decoders. Whether a picture of that many pixels a side and slices may be decoded at
  // all: each side within kImageMaxSide, the pixels within kImageMaxBytes.
  static bool SizeAllowed(uint64_t pixelsWide, uint64_t pixelsHigh, uint64_t slices);
  // Replaces the pixel buffer with an uninitialised one of pixelsWide x pixelsHigh x slices x 4
  // bytes and sets the size; false (nothing allocated) when SizeAllowed refuses it or memory runs
  // out.
  bool AllocatePixels(uint32_t pixelsWide, uint32_t pixelsHigh, uint32_t slices);
  // The description a decoder gives of what it read.
  void Describe(int32_t format, bool alpha, int32_t dds, int32_t mipmaps);
  void SetCompressed(bool blocks) { compressed = blocks ? 1 : 0; }

 private:
  int32_t width;
  int32_t height;
  uint32_t dataSize;
  int32_t ddsFormat;
  int32_t mipmapCount;
  uint8_t hasAlpha;
  uint8_t compressed;
  uint8_t* pixels;
  uint8_t loaded;
  int32_t fileFormat;
};

// The decoders, one per format. Each reads archive from its current position into image and
// answers false for a null archive or image and for any file it refuses (see KaImage).
bool kaLoadImageTGA(KaArchive* archive, KaImage* image);
bool kaLoadImageBMP(KaArchive* archive, KaImage* image);
bool kaLoadImageDDS(KaArchive* archive, KaImage* image);
bool kaLoadImageJPG(KaArchive* archive, KaImage* image);

}  // namespace ka_base
