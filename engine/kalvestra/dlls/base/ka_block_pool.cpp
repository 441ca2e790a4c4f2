#include "ka_block_pool.h"

#include <cstdio>

namespace ka_base {

void kaBlockPoolReportLeak(int elementsPerChunk, int total, int active, int elementSize) {
  char line[1024];
  const int64_t leaked = static_cast<int64_t>(active) * elementSize;
  snprintf(line, sizeof line, "block %d, total %d, active %d, size %d, leak %d.\n", elementsPerChunk, total,
           active, elementSize, static_cast<int>(leaked));
  // A diagnostic only: when the file cannot be opened the line is dropped.
  FILE* file = fopen("block_leak.txt", "a+");
  if (file == nullptr) return;
  fputs(line, file);
  fclose(file);
}

}  // namespace ka_base
