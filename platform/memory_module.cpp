#include "platform/memory_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/elf_machine.h"

namespace platform {
namespace {

// Whether count items of itemSize bytes from offset lie inside an image of size bytes, without
// overflowing on hostile values.
bool Inside(uint64_t offset, uint64_t count, uint64_t itemSize, size_t size) {
  if (offset > size) return false;
  if (itemSize != 0 && count > (size - offset) / itemSize) return false;
  return true;
}

}  // namespace

MemoryModuleResult CheckMemoryModuleImage(const void* data, size_t size) {
  const auto* image = static_cast<const uint8_t*>(data);
  if (image == nullptr || size == 0) return MemoryModuleResult::kNoImage;
  if (size < EI_NIDENT || std::memcmp(image, ELFMAG, SELFMAG) != 0) return MemoryModuleResult::kNotElf;
  if (image[EI_CLASS] != ELFCLASS64) return MemoryModuleResult::kNot64Bit;
  if (size < sizeof(Elf64_Ehdr)) return MemoryModuleResult::kBadLayout;
  Elf64_Ehdr header;
  std::memcpy(&header, image, sizeof header);
  if (image[EI_DATA] != ELFDATA2LSB || header.e_machine != kThisElfMachine || header.e_type != ET_DYN)
    return MemoryModuleResult::kWrongMachine;
  if (image[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) return MemoryModuleResult::kBadLayout;

  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr) ||
      !Inside(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size))
    return MemoryModuleResult::kBadLayout;
  if (header.e_shnum != 0 && (header.e_shentsize != sizeof(Elf64_Shdr) ||
                              !Inside(header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr), size)))
    return MemoryModuleResult::kBadLayout;
  int loads = 0;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, image + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
    if (!Inside(segment.p_offset, segment.p_filesz, 1, size)) return MemoryModuleResult::kBadLayout;
    if (segment.p_type == PT_LOAD) {
      if (segment.p_filesz > segment.p_memsz) return MemoryModuleResult::kBadLayout;
      ++loads;
    }
  }
  return loads > 0 ? MemoryModuleResult::kLoaded : MemoryModuleResult::kBadLayout;
}

namespace {

// A sealed memory file holding the image; -1 on failure.
int MakeSealedFile(const uint8_t* image, size_t size, const char* name) {
  const int file = memfd_create(name != nullptr ? name : "module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return -1;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(file, image + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // Sealed, the copy the loader maps can no longer be changed by anyone holding the descriptor.
  if (written != size ||
      fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(file);
    return -1;
  }
  return file;
}

}  // namespace

MemoryModuleResult LoadMemoryModule(const void* image, size_t size, const char* name, MemoryModule& module,
                                    std::string* detail) {
  module = MemoryModule();
  const auto* bytes = static_cast<const uint8_t*>(image);
  const MemoryModuleResult checked = CheckMemoryModuleImage(bytes, size);
  if (checked != MemoryModuleResult::kLoaded) return checked;

  const int file = MakeSealedFile(bytes, size, name);
  if (file < 0) return MemoryModuleResult::kNoMemory;
  // Each memory file is an inode of its own, so the loader never takes a second load for one
  // already loaded.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    const std::string text = error != nullptr ? error : "";
    close(file);
    if (detail != nullptr) *detail = text;
    return text.find("cannot open shared object file") != std::string::npos ? MemoryModuleResult::kMissingDependency
                                                                             : MemoryModuleResult::kRefused;
  }
  module.handle = handle;
  module.file = file;
  return MemoryModuleResult::kLoaded;
}

void* FindMemoryModuleSymbol(const MemoryModule& module, const char* name) {
  if (module.handle == nullptr || name == nullptr) return nullptr;
  return dlsym(module.handle, name);
}

void UnloadMemoryModule(MemoryModule& module) {
  if (module.handle == nullptr) return;
  dlclose(module.handle);
  close(module.file);
  module = MemoryModule();
}

}  // namespace platform
