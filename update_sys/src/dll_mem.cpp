/*
 * Loads a plug-in from a copy of its file's bytes: CDllMem reads the file, and LoadQvDllFromMemory
 * hands the bytes to the platform's loader and turns its result into an error number. The CDllMem
 * keeps the module and unloads it when destroyed, so addresses found in it must not be used
 * afterwards.
 */
#include "dll_mem.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ka_settings.h"
#include "platform/desktop/message_box.h"

namespace {

// Reads the whole file; false when it cannot be opened or read, or is too large for a plug-in.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& data) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long length = read ? std::ftell(file) : -1;
  // The sign is tested before the cast, which would turn -1 into a huge number. An empty file
  // passes and is left to the loader to answer.
  read = length >= 0 && static_cast<uint64_t>(length) <= ka_settings::kPluginMaxBytes &&
         std::fseek(file, 0, SEEK_SET) == 0;
  if (read) {
    data.resize(static_cast<size_t>(length));
    read = std::fread(data.data(), 1, data.size(), file) == data.size();
  }
  std::fclose(file);
  return read;
}

int ErrorNumber(platform::MemoryModuleResult result) {
  using platform::MemoryModuleResult;
  switch (result) {
    case MemoryModuleResult::kLoaded:
      return 0;
    case MemoryModuleResult::kNoImage:
      return 1;
    case MemoryModuleResult::kNotElf:
      return 2;
    case MemoryModuleResult::kNot64Bit:
      return 3;
    case MemoryModuleResult::kWrongMachine:
      return 4;
    case MemoryModuleResult::kBadLayout:
      return 5;
    case MemoryModuleResult::kNoMemory:
      return 6;
    case MemoryModuleResult::kMissingDependency:
      return 9;
    case MemoryModuleResult::kRefused:
      break;
  }
  // A refusal and any result without a case of its own share this number.
  return 7;
}

}  // namespace

CDllMem::~CDllMem() { platform::UnloadMemoryModule(m_module); }

bool CDllMem::LoadFile(const char* path) {
  std::vector<uint8_t> image;
  // An object that already holds a module refuses before reading, so the loaded one is never
  // overwritten.
  if (path == nullptr || m_module.handle != nullptr || !ReadWholeFile(path, image)) return false;
  // The memory file is named after the file's name, so the process's memory map tells the
  // plug-ins apart.
  const std::string name = std::string(path).substr(std::string(path).find_last_of("/\\") + 1);
  // For "mods/a.so" the name is "a.so"; without a separator, npos + 1 wraps to 0 and the whole
  // path is kept.
  return LoadQvDllFromMemory(image.data(), image.size(), name.c_str(), m_module) == 0;
}

int LoadQvDllFromMemory(const void* data, size_t size, const char* name, platform::MemoryModule& module) {
  const platform::MemoryModuleResult result = platform::LoadMemoryModule(data, size, name, module);
  if (result == platform::MemoryModuleResult::kMissingDependency)
    platform::ShowMessageBox("Can't find required Dll", "Error in LoadQvDllFromMemory()",
                             platform::MessageIcon::kInformation);
  return ErrorNumber(result);
}

void* GetProcAddressDirectly(const platform::MemoryModule& module, const char* name) {
  return platform::FindMemoryModuleSymbol(module, name);
}
