// The body shared by the image decoders' fuzz targets: arbitrary bytes decoded from memory as a
// skin's image would be, then checked. A decode must end; a refused file leaves no pixels; an
// accepted one has sides within the caps and exactly width x height (x slices) x 4 bytes of
// pixels, every one of which is read so that a buffer of the wrong size shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ka_memory_archive.h"
#include "ka_settings.h"
#include "math/kam_image.h"

namespace kam_fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A loading archive over bytes it does not own.
class InputArchive : public ka_base::KaMemoryArchive {
 public:
  InputArchive(const uint8_t* data, size_t size) {
    dataStart = cursor = const_cast<uint8_t*>(data);
    length = capacity = static_cast<int32_t>(size);
  }
  ~InputArchive() override { dataStart = cursor = nullptr; }
};

inline int DecodeAndCheck(bool (*loader)(ka_base::KaArchive*, ka_base::KaImage*), const uint8_t* data,
                          size_t size) {
  InputArchive archive(data, size);
  ka_base::KaImage image;
  if (!loader(&archive, &image)) {
    Check(image.GetPixels() == nullptr && image.GetDataSize() == 0);
    return 0;
  }
  const uint64_t width = static_cast<uint64_t>(image.GetWidth());
  const uint64_t height = static_cast<uint64_t>(image.GetHeight());
  Check(width > 0 && height > 0 && width <= ka_settings::kImageMaxSide && height <= ka_settings::kImageMaxSide);
  Check(image.GetPixels() != nullptr && image.GetDataSize() <= ka_settings::kImageMaxBytes);
  Check(image.GetDataSize() % (width * height * 4) == 0);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < image.GetDataSize(); ++i) sum += image.GetPixels()[i];
  volatile uint32_t sink = sum;
  (void)sink;
  image.FlipVertical(true);
  return 0;
}

}  // namespace kam_fuzz
