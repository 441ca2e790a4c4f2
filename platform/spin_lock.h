// The spin lock primitive over a 32-bit lock word: 0 free, 1 held.
// Acquiring exchanges 1 in atomically and yields the processor between failed tries.
// It is not re-entrant.
#pragma once
#include <cstdint>

namespace platform {

// Waits until the word was free and is now held by the caller.
void SpinAcquire(volatile int32_t* word);

// One atomic exchange: true when the caller now holds the word, false when it was held.
bool SpinTryAcquire(volatile int32_t* word);

// Frees the word.
void SpinRelease(volatile int32_t* word);

}  // namespace platform
