#include "platform/low_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
// The live blocks and the length of each mapping.
std::map<uintptr_t, size_t>& Blocks() {
  static std::map<uintptr_t, size_t> blocks;
  return blocks;
}

}  // namespace

void* AllocateLowMemory(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (size == 0) size = 1;
  if (size > (size_t{1} << 31)) return nullptr;
  const size_t length = (size + page - 1) / page * page;
  // MAP_32BIT places the mapping in the first 2 GiB of the address space.
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  if (start + length > (uintptr_t{1} << 32)) {
    munmap(block, length);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Blocks()[start] = length;
  return block;
}

void FreeLowMemory(void* block) {
  if (block == nullptr) return;
  size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = Blocks().find(reinterpret_cast<uintptr_t>(block));
    if (found == Blocks().end()) return;
    length = found->second;
    Blocks().erase(found);
  }
  munmap(block, length);
}

}  // namespace platform
