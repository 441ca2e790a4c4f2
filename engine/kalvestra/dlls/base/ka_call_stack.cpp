/*
 * Reduces a walked stack to a frame list, then renders such a list as text. The two functions
 * share no state: the list alone links them, so its 0 terminator and damage marker must mean the
 * same in both.
 */
#include "ka_call_stack.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace ka_base {

namespace {

// Frames inside the allocator say nothing about who allocated; they are left out.
bool IsAllocatorSource(const std::string& file) {
  std::string lower(file);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A substring match, so a file name that carries its directories is still recognised.
  for (const char* source : {"afxmem.cpp", "dbgheap.c", "malloc.c", "new.cpp", "newaop.cpp"})
    if (lower.find(source) != std::string::npos) return true;
  return false;
}

}  // namespace

void kaStoreCallStack(const uintptr_t* walked, int walkedCount, bool damaged, bool (*inModule)(uintptr_t),
                      uintptr_t* frames, int depth) {
  int i = 0;
  while (i < depth && i < walkedCount && walked[i] != 0 && inModule(walked[i])) {
    frames[i] = walked[i];
    ++i;
  }
  // A full list gets neither terminator nor marker, even after a damaged walk; depth 0 writes
  // nothing.
  if (i == depth) return;
  if (damaged) {
    // The marker replaces the innermost address: walked {A, B} at depth 5 becomes {1, B, 0}.
    frames[0] = kCallStackDamaged;
    // With nothing stored, the marker takes entry 0 and the terminator moves to entry 1.
    if (i == 0) i = 1;
  }
  if (i < depth) frames[i] = 0;
}

int kaFormatCallStack(const uintptr_t* frames, int depth, KaDescribeFrame describe, char* text) {
  std::string printed;
  auto append = [&](const std::string& line) {
    if (printed.size() + line.size() > static_cast<size_t>(kCallStackTextMax)) return false;
    printed += line;
    return true;
  };
  if (depth > 0 && frames[0] == kCallStackDamaged) append("HINT: The following call stack may be incomplete.\n");
  for (int i = 0; i < depth && frames[i] != 0; ++i) {
    const bool marker = i == 0 && frames[i] == kCallStackDamaged;
    // The marker is not a code address, so describe is not called for it.
    const platform::CodeLocation location = marker ? platform::CodeLocation() : describe(frames[i]);
    const char* function = location.function.empty() ? "(Function name unavailable)" : location.function.c_str();
    std::string line;
    if (!location.file.empty()) {
      if (IsAllocatorSource(location.file)) continue;
      line = "    " + location.file + " (" + std::to_string(location.line) + "): " + function + "\r\n";
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "0x%.8" PRIXPTR, frames[i]);
      line = std::string("    ") + address + " (File and line number not available): " + function + "\r\n";
    }
    if (!append(line)) break;
  }
  // The limit in append keeps this copy, terminator included, within kCallStackTextMax + 1 bytes.
  std::memcpy(text, printed.c_str(), printed.size() + 1);
  return static_cast<int>(printed.size());
}

}  // namespace ka_base
