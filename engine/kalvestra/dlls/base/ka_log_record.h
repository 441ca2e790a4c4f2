// One message on its way from a logger to its outputs.
#pragma once
#include <cstdint>

namespace ka_base {

// The texts are borrowed from the logger for the time of one write: outputs, filters and layouts
// read them while they handle the record and keep nothing. Borrowing keeps logging free of
// allocations, so that the heap can still report its own failures through a logger.
struct KaLogRecord {
  const char* category;  // name of the logger the message was written to
  const char* message;
  const char* file;
  int line;
  int priority;   // 0-7
  uint32_t time;  // seconds since 1970 (as time() answers) when the record was built
};

}  // namespace ka_base
