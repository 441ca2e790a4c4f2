#include "ka_format.h"

#include <cstdio>

namespace ka_base {

namespace {

// Both threads of the program (the UI and the update thread) format texts, so the buffers and
// their turn are per thread.
struct FormatBuffers {
  char text[kFormatTempCount][kFormatTempSize];
  int next = 0;
};
thread_local FormatBuffers g_buffers;

}  // namespace

const char* kaFormatTempV(const char* format, va_list args) {
  char* text = g_buffers.text[g_buffers.next];
  g_buffers.next = (g_buffers.next + 1) % kFormatTempCount;
  if (vsnprintf(text, kFormatTempSize, format, args) < 0) text[0] = '\0';
  return text;
}

const char* kaFormatTemp(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = kaFormatTempV(format, args);
  va_end(args);
  return text;
}

}  // namespace ka_base
