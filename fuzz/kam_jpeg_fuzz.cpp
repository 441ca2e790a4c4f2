// Feeds arbitrary bytes to the JPEG decoder as a JPEG file of a downloaded skin (see kam_image_fuzz.h).
#include "kam_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kam_fuzz::DecodeAndCheck(ka_base::kaLoadImageJPG, data, size);
}
