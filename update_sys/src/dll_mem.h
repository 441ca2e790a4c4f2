// CDllMem: a plug-in module loaded from a copy of its file in memory (platform/memory_module.h),
// and the loader's pieces: LoadQvDllFromMemory checks and loads an image, GetProcAddressDirectly
// finds an export of a loaded one.
//
// Contract:
//  - A CDllMem holds at most one module and unloads it when destroyed (the module's finalisers
//    run then). It is used on one thread.
//  - The loader's answers are error numbers, 0 for a loaded module:
//      1 no image (null or empty)        5 a header, segment or table outside the file
//      2 not an ELF file                 6 no memory for the copy
//      3 not a 64-bit ELF file           7 the system's loader refused it
//      4 not a shared object for this    9 a library the module needs is missing (after the
//        machine                           box "Can't find required Dll")
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/memory_module.h"

class CDllMem {
 public:
  CDllMem() = default;
  // Unloads the module if one is loaded.
  virtual ~CDllMem();
  CDllMem(const CDllMem&) = delete;
  CDllMem& operator=(const CDllMem&) = delete;

  // Reads the whole file at path into memory once and loads the module from that copy. False
  // when the file cannot be read, is larger than ka_settings::kPluginMaxBytes, or the loader
  // answered an error; nothing is loaded then.
  bool LoadFile(const char* path);
  // The loaded module; empty before a successful LoadFile.
  const platform::MemoryModule& GetModule() const { return m_module; }

 private:
  platform::MemoryModule m_module;
};

// Loads the image data (size bytes) as a module named name into module; answers 0 or the error
// number above. A missing library shows the loader's box first.
int LoadQvDllFromMemory(const void* data, size_t size, const char* name, platform::MemoryModule& module);

// The address of the export of that exact name in the loaded module; null when it has none.
void* GetProcAddressDirectly(const platform::MemoryModule& module, const char* name);
