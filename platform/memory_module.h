// Native modules loaded from a copy in memory: the file is read once by the caller, checked, and
// handed to the system's loader through an anonymous sealed memory file, so the module runs from
// that copy and not from the file it came from (which may change or go meanwhile).
//
// Contract:
//  - The image must be a 64-bit little-endian ELF shared object for this machine; every offset
//    and size of its headers is checked against the image before anything is loaded.
//  - Each load is a module of its own, also when the same bytes are loaded twice: its own memory
//    file, its own copy of the module's data and its own run of its initialisers.
//  - The memory file stays open while the module is loaded; UnloadMemoryModule closes both. A
//    module is used by one thread at a time; loads and unloads may come from any thread.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

enum class MemoryModuleResult {
  kLoaded,
  kNoImage,            // null or empty image
  kNotElf,             // too short for an ELF header, or no ELF magic
  kNot64Bit,           // an ELF image of another class (a 32-bit one)
  kWrongMachine,       // not little-endian, not for this processor, or not a shared object
  kBadLayout,          // a header, segment or table lies outside the image, or nothing to load
  kNoMemory,           // the memory file could not be made, filled or sealed
  kMissingDependency,  // a library the module needs cannot be found
  kRefused,            // the system's loader refused the module for another reason
};

// A loaded module; empty (handle null) when none is loaded.
struct MemoryModule {
  void* handle = nullptr;
  int file = -1;
};

// Checks image (size bytes) as LoadMemoryModule does before it hands the image to the system's
// loader: kLoaded when the image passes, else the reason it is refused. Reads nothing outside
// the image whatever its headers say.
MemoryModuleResult CheckMemoryModuleImage(const void* image, size_t size);

// Checks image (size bytes) and loads it as a module named name (shown in the process's memory
// map); on kLoaded the module is in module, otherwise module stays empty. detail, when given,
// receives the loader's own words on kMissingDependency and kRefused.
MemoryModuleResult LoadMemoryModule(const void* image, size_t size, const char* name, MemoryModule& module,
                                    std::string* detail = nullptr);

// The address of the exported symbol of that name in the module, or null (also for an empty
// module or a null name).
void* FindMemoryModuleSymbol(const MemoryModule& module, const char* name);

// Unloads the module (its finalisers run) and closes its memory file; module becomes empty. An
// empty module is left alone.
void UnloadMemoryModule(MemoryModule& module);

}  // namespace platform
