// Shared pieces of the image loaders' tests: little-endian byte writers for pictures built by hand
// from each format, a pixel accessor, and the check that every cut of a file is refused.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "ka_bytes_archive.h"
#include "math/kam_image.h"

namespace ka_base {

using Rgba = std::array<uint8_t, 4>;
using ImageLoader = bool (*)(KaArchive*, KaImage*);

inline void Put8(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF); }
inline void Put16(std::string& out, uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The pixel at column x, row y (0 at the top) of a decoded image.
inline Rgba PixelAt(const KaImage& image, int x, int y) {
  const uint8_t* p = image.GetPixels() + (static_cast<size_t>(y) * image.GetWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Decodes bytes with loader into image, as from a file opened by the caller.
inline bool Decode(ImageLoader loader, const std::string& bytes, KaImage& image) {
  KaBytesArchive archive(bytes);
  return loader(&archive, &image);
}

// Every proper prefix of a valid file is refused and leaves no pixels behind.
inline void ExpectEveryCutRefused(ImageLoader loader, const std::string& bytes) {
  KaImage whole;
  ASSERT_TRUE(Decode(loader, bytes, whole));
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    KaImage image;
    EXPECT_FALSE(Decode(loader, bytes.substr(0, cut), image)) << "cut at " << cut << " of " << bytes.size();
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetDataSize(), 0u);
  }
}

}  // namespace ka_base
