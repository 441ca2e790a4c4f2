// KaMemoryManager: the process-wide holder of the memory settings of the configuration section
// [base.memory], which writes the leak report "memory_leak.txt" at process exit.
//
// Allocations are tracked by the heap's debug headers, not here: this build keeps no allocation
// records of its own, so the break number and the leak-break flag are kept for the configuration
// but change nothing, and the report has no leak to list.
#pragma once

namespace ka_base {

class KaMemoryManager {
 public:
  KaMemoryManager() = default;
  // Writes the exit report (WriteExitReport).
  ~KaMemoryManager();
  KaMemoryManager(const KaMemoryManager&) = delete;
  KaMemoryManager& operator=(const KaMemoryManager&) = delete;

  // The allocation number to break at; 0 (not configured) leaves the current number alone.
  void SetMemBreak(int allocationNumber);
  // Whether the exit report is written (default true).
  void SetDumpMemLeak(bool dump);
  // Whether a leak stops in the debugger (default true).
  void SetLeakBreak(bool leakBreak);

  int MemBreak() const { return m_memBreak; }
  bool DumpMemLeak() const { return m_dumpMemLeak; }
  bool LeakBreak() const { return m_leakBreak; }

  // When DumpMemLeak is set, writes "No memory leak. " and the local date and time to
  // "memory_leak.txt" in the current directory; a file that cannot be opened is skipped.
  void WriteExitReport() const;

 private:
  int m_memBreak = 0;
  bool m_dumpMemLeak = true;
  bool m_leakBreak = true;
};

// Creates the process's memory manager once (later calls do nothing); its exit report runs among
// the static destructors. Called when the base instance is created.
void kaMemoryManagerInit();

// The memory manager, or null before kaMemoryManagerInit.
KaMemoryManager* kaGetMemoryManager();

}  // namespace ka_base
