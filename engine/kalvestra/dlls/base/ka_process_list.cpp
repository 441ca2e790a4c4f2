#include <iterator>
#include <utility>

#include "ka_process.h"

namespace ka_base {

KaProcessList::KaProcessList() : m_walkNext(m_entries.end()), m_walking(false) {}

void KaProcessList::Attach(SmartPtr<KaProcess> process) {
  if (!process) return;
  m_entries.push_back(process);
  // A walk that has run out of entries would miss what is appended now (a dying process's
  // successor, above all), so it is pointed at the new entry.
  if (m_walking && m_walkNext == m_entries.end()) m_walkNext = std::prev(m_entries.end());
  process->SetAttached(true);
}

void KaProcessList::Detach(SmartPtr<KaProcess> process) {
  if (!process) return;
  // process is a copy, so it keeps the object alive even when the list held the last reference.
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->Get() != process.Get()) {
      ++it;
      continue;
    }
    // The walk of a running Tick must not be left on an entry that is gone (a process listed twice
    // would otherwise be reached again after it was freed).
    bool walkHere = m_walking && it == m_walkNext;
    it = m_entries.erase(it);
    if (walkHere) m_walkNext = it;
  }
  process->SetAttached(false);
}

void KaProcessList::Tick(uint32_t milliseconds) {
  m_walking = true;
  m_walkNext = m_entries.begin();
  while (m_walkNext != m_entries.end()) {
    // Held for the whole step, so the process outlives its own detach.
    SmartPtr<KaProcess> process = *m_walkNext;
    ++m_walkNext;
    if (process->IsDead()) {
      SmartPtr<KaProcess> next = process->GetNext();
      if (next) {
        process->SetNext(SmartPtr<KaProcess>());
        Attach(next);
      }
      Detach(process);
    } else if (process->IsActive() && !process->IsPaused()) {
      process->OnUpdate(milliseconds);
    }
  }
  m_walking = false;
}

void KaProcessList::AbortAll() {
  while (!m_entries.empty()) Detach(m_entries.front());
}

int KaProcessList::Num() const { return static_cast<int>(m_entries.size()); }

bool KaProcessList::IsEmpty() const { return m_entries.empty(); }

}  // namespace ka_base
