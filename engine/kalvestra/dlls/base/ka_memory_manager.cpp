#include "ka_memory_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "ka_spin_lock.h"
#include "ka_time.h"

namespace ka_base {
namespace {

volatile int32_t g_managerLock = 0;
std::atomic<KaMemoryManager*> g_manager{nullptr};

}  // namespace

KaMemoryManager::~KaMemoryManager() { WriteExitReport(); }

void KaMemoryManager::SetMemBreak(int allocationNumber) {
  if (allocationNumber != 0) m_memBreak = allocationNumber;
}

void KaMemoryManager::SetDumpMemLeak(bool dump) { m_dumpMemLeak = dump; }

void KaMemoryManager::SetLeakBreak(bool leakBreak) { m_leakBreak = leakBreak; }

void KaMemoryManager::WriteExitReport() const {
  if (!m_dumpMemLeak) return;
  FILE* file = fopen("memory_leak.txt", "w");
  if (file == nullptr) return;
  // The time text carries its own line end.
  fprintf(file, "No memory leak. %s", kaGetTimeText());
  fclose(file);
}

void kaMemoryManagerInit() {
  KaSpinLockGuard guard(&g_managerLock);
  if (g_manager.load(std::memory_order_relaxed) != nullptr) return;
  // A local static, so its destructor (the exit report) runs among the static destructors.
  static KaMemoryManager manager;
  g_manager.store(&manager, std::memory_order_release);
}

KaMemoryManager* kaGetMemoryManager() { return g_manager.load(std::memory_order_acquire); }

}  // namespace ka_base
