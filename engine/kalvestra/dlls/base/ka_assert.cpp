#include "ka_assert.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"

namespace ka_base {

void kaAssertReport(const char* expression, const char* file, int line) {
  // Per thread, so that two threads failing at once cannot garble each other's text.
  thread_local char text[512];
  snprintf(text, sizeof text, "File: '%s' Line: %d \nAssert: %s\n", file, line, expression);
  platform::ErrorWrite(text, strlen(text));
  throw static_cast<const char*>(text);
}

}  // namespace ka_base
