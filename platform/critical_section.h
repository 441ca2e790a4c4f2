// A recursive lock: the thread that holds it may enter it again, and must leave it as often as it
// entered. Waiting for it has no time limit.
#pragma once
#include <mutex>

namespace platform {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Waits until the lock is free or already the caller's, then holds it once more.
  void Enter();
  // Holds the lock once more when that is possible without waiting; true when it was taken.
  bool TryEnter();
  // Gives up one hold; the caller must hold the lock.
  void Leave();

 private:
  std::recursive_mutex m_mutex;
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~CriticalSectionGuard() { m_section.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& m_section;
};

}  // namespace platform
