// Processes and the base's process list. A process is an object that receives one update per base
// tick until it reports itself dead; it may name a successor that takes its place on the list when
// it dies. The base ticks its KaProcessList once per tick and aborts what is left at shut-down.
//
// Processes are held through SmartPtr: a process lives as long as the list, its predecessor's
// successor pointer or its owner holds it. The list is used by the ticking thread only; it has no
// lock.
#pragma once
#include <cstdint>
#include <list>

#include "ka_smart_ptr.h"

namespace ka_base {

// A process: active and not paused at creation, with no successor. A derived class supplies
// OnUpdate and ends itself with Kill.
class KaProcess {
 public:
  KaProcess();
  virtual ~KaProcess();
  KaProcess(const KaProcess&) = delete;
  KaProcess& operator=(const KaProcess&) = delete;

  // The process has finished and leaves the list at the next tick.
  virtual bool IsDead() const;
  // The process takes updates.
  virtual bool IsActive() const;
  // Updates are held while true.
  virtual bool IsPaused() const;
  // Told true when the process is put on a list, false when it is taken off.
  virtual void SetAttached(bool attached);
  // The successor, which takes the process's place when it dies; may be empty.
  virtual SmartPtr<KaProcess> GetNext() const;
  // Replaces the successor (empty: none).
  virtual void SetNext(SmartPtr<KaProcess> next);
  // One update with the milliseconds since the previous base tick.
  virtual void OnUpdate(uint32_t milliseconds) = 0;

  // Marks the process dead.
  void Kill();
  void SetActive(bool active);
  void SetPaused(bool paused);
  bool IsAttached() const;

 private:
  bool m_bDead;
  bool m_bActive;
  bool m_bPaused;
  bool m_bAttached;
  SmartPtr<KaProcess> m_next;
};

// The ordered list of processes of the base. Empty smart pointers are ignored by Attach and
// Detach. Processes may attach and detach processes from inside OnUpdate; Tick must not be
// called again from inside a tick.
class KaProcessList {
 public:
  KaProcessList();
  KaProcessList(const KaProcessList&) = delete;
  KaProcessList& operator=(const KaProcessList&) = delete;

  // Appends the process and tells it it is attached. A process may be on the list more than once.
  void Attach(SmartPtr<KaProcess> process);
  // Removes every entry holding the same process object, then tells it it is detached.
  void Detach(SmartPtr<KaProcess> process);
  // One pass over the list from the front: a dead process is replaced by its successor (appended
  // at the end) and detached; a live one that is active and not paused gets OnUpdate. Everything
  // attached during the pass, a successor included, is reached in the same pass.
  void Tick(uint32_t milliseconds);
  // Detaches the first process until the list is empty.
  void AbortAll();

  // The number of entries (a process listed twice counts twice).
  int Num() const;
  bool IsEmpty() const;

 private:
  using Entries = std::list<SmartPtr<KaProcess>>;

  Entries m_entries;
  // While Tick walks: the entry it handles next. Detach moves it past entries it removes and
  // Attach points it at a new entry when the walk had reached the end.
  Entries::iterator m_walkNext;
  bool m_walking;
};

}  // namespace ka_base
