// Feeds arbitrary bytes to the TGA decoder as a TGA file of a downloaded skin (see kam_image_fuzz.h).
#include "kam_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kam_fuzz::DecodeAndCheck(ka_base::kaLoadImageTGA, data, size);
}
