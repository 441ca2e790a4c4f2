/*
 * Passes load, lookup and unload to the dynamic linker after null checks.
 */
#include "platform/native_library.h"

#include <dlfcn.h>

namespace platform {

void* LoadNativeLibrary(const char* name) {
  if (name == nullptr) return nullptr;
  // RTLD_NOW makes an unresolvable function fail here, not at its first call.
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* FindNativeSymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void UnloadNativeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace platform
