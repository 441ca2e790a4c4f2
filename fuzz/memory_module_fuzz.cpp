// Arbitrary bytes as a plug-in file: the module checks read only inside the image, whatever its
// headers claim. Only the checks run; nothing is handed to the system's loader.
#include <cstddef>
#include <cstdint>

#include "platform/memory_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CheckMemoryModuleImage(data, size);
  return 0;
}
