// The engine's assertions. A failed assertion reports the expression, file and line on
// standard error and throws the report text as a C string; nothing in the engine catches it.
#pragma once

namespace ka_base {

// Formats "File: '<file>' Line: <line> \nAssert: <expression>\n", writes it to standard
// error and throws it as a const char*. The text lives in a per-thread buffer of 512 bytes.
[[noreturn]] void kaAssertReport(const char* expression, const char* file, int line);

}  // namespace ka_base

#define KA_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::ka_base::kaAssertReport(#expr, __FILE__, __LINE__))
