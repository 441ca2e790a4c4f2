// kaFormatTemp: printf-style formatting into rotating buffers, for building a log line or a
// message from a few formatted pieces without allocating.
//
// Contract:
//  - Each thread has four buffers of 16,384 bytes, used in turn (0, 1, 2, 3, 0, ...); a result
//    stays valid until the same thread has made four more calls, so four results can be alive
//    at once. Results of one thread are never overwritten by another thread.
//  - The text is cut to 16,383 characters.
#pragma once

#include <cstdarg>

namespace ka_base {

// Bytes of each buffer, terminator included.
constexpr int kFormatTempSize = 16384;
// Buffers each thread cycles through.
constexpr int kFormatTempCount = 4;

// Formats into the calling thread's next buffer and answers it.
const char* kaFormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with a list of values.
const char* kaFormatTempV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace ka_base
