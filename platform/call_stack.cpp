#include "platform/call_stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct Walk {
  uintptr_t* addresses;
  int capacity;
  int toSkip;  // frames still to pass over, this file's own first
  int count;
  bool full;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* argument) {
  auto* walk = static_cast<Walk*>(argument);
  if (walk->toSkip > 0) {
    --walk->toSkip;
    return _URC_NO_REASON;
  }
  if (walk->count == walk->capacity) {
    walk->full = true;
    return _URC_NORMAL_STOP;
  }
  walk->addresses[walk->count++] = static_cast<uintptr_t>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

// The symbol state: libbacktrace's tables of every loaded module, read once. Null when the
// executable cannot be read; descriptions then come from the dynamic symbols alone.
backtrace_state* SymbolState() {
  static std::once_flag once;
  static backtrace_state* state = nullptr;
  std::call_once(once, [] {
    state = backtrace_create_state(nullptr, /*threaded=*/1, [](void*, const char*, int) {}, nullptr);
  });
  return state;
}

std::string Demangled(const char* name) {
  int status = -1;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && plain ? plain : name;
  std::free(plain);
  return result;
}

// libbacktrace calls back for the innermost (possibly inlined) function first; that one holds
// the line of the call.
int OnLine(void* argument, uintptr_t, const char* file, int line, const char* function) {
  auto* location = static_cast<CodeLocation*>(argument);
  if (file && location->file.empty()) {
    location->file = file;
    location->line = line;
  }
  if (function && location->function.empty()) location->function = Demangled(function);
  return 1;
}

void OnSymbol(void* argument, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  auto* location = static_cast<CodeLocation*>(argument);
  if (symbol && location->function.empty()) location->function = Demangled(symbol);
}

void IgnoreError(void*, const char*, int) {}

}  // namespace

[[gnu::noinline]] int WalkCallStack(uintptr_t* addresses, int capacity, int skip, bool* damaged) {
  // The unwinder's first frame is this function; the second is its caller.
  Walk walk{addresses, capacity < 0 ? 0 : capacity, 2 + (skip < 0 ? 0 : skip), 0, false};
  const _Unwind_Reason_Code end = _Unwind_Backtrace(&OnFrame, &walk);
  if (damaged) *damaged = end != _URC_END_OF_STACK && !walk.full;
  return walk.count;
}

bool IsInLoadedModule(uintptr_t address) {
  Dl_info info;
  return dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase != nullptr;
}

CodeLocation DescribeReturnAddress(uintptr_t address) {
  CodeLocation location;
  if (address == 0) return location;
  // A return address points past the call; the byte before it belongs to the call itself.
  const uintptr_t call = address - 1;
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(call), &info) != 0 && info.dli_sname)
    location.function = Demangled(info.dli_sname);
  if (backtrace_state* state = SymbolState()) {
    // The symbol table names the function in full (namespace, class, arguments); the debug
    // information only by its short name, which is taken when there is no symbol.
    if (location.function.empty()) backtrace_syminfo(state, call, &OnSymbol, &IgnoreError, &location);
    backtrace_pcinfo(state, call, &OnLine, &IgnoreError, &location);
  }
  return location;
}

}  // namespace platform
