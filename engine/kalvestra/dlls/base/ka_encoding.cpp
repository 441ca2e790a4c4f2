#include "ka_encoding.h"

namespace ka_base {

const char kaEmptyString[] = "";

int32_t EncodingCharLength(KaEncoding& encoding, const char* position, const char* end) {
  uint32_t packed = 0;
  const int32_t r = encoding.DecodeChar(position, static_cast<int32_t>(end - position), packed);
  // A cut character (0) and a malformed UTF-8 sequence (-100) tell no length of their own:
  // stepping one byte lets a scan resynchronise on the next.
  if (r == 0 || r < -99) return 1;
  return r < 0 ? -r : r;
}

void EncodingStepChar(KaEncoding& encoding, const char*& cursor, const char* end) {
  cursor += EncodingCharLength(encoding, cursor, end);
}

}  // namespace ka_base
