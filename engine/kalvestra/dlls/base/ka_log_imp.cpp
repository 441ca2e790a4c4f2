/*
 * Implements a logger as a tree node that owns its outputs and children through smart pointers and
 * knows its parent by a raw pointer, which is cleared when the two are unlinked. A message enters
 * through Log, which holds this logger's spin lock while WriteRecord gives the same record to its
 * own outputs and then to those of its ancestors. Adding and removing outputs takes that lock too.
 */
#include "ka_log_imp.h"

#include <cstring>

#include "ka_spin_lock.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// Names match exactly: same length, same bytes.
bool SameName(const KaStr& a, const char* b) {
  // A null name matches nothing. Lengths are compared first, so memcmp stays inside both names.
  if (!b) return false;
  size_t length = strlen(b);
  return static_cast<size_t>(a.Length()) == length && memcmp(a.c_str(), b, length) == 0;
}

// The unchecked cast holds because AddChild admits nothing but KaLogImp objects to m_children.
KaLogImp* AsImp(const SmartPtr<KaLog>& log) { return static_cast<KaLogImp*>(log.Get()); }

}  // namespace

KaLogImp::KaLogImp(const char* name) : m_name(name) {}

KaLogImp::~KaLogImp() {
  m_parent = nullptr;
  m_outputs.clear();
  // A child may outlive this logger when someone else holds it; its parent pointer must be cleared
  // or it would dangle.
  ClearChildren();
}

SmartPtr<KaLogOutput> KaLogImp::FindOutput(const char* name) {
  for (SmartPtr<KaLogOutput>& output : m_outputs) {
    if (SameName(output->GetName(), name)) return output;
  }
  return SmartPtr<KaLogOutput>();
}

bool KaLogImp::AddOutput(SmartPtr<KaLogOutput> output) {
  if (!output) return false;
  // The search and the append share one guard, so two threads cannot both add the same name.
  KaSpinLockGuard guard(&m_lock);
  for (SmartPtr<KaLogOutput>& existing : m_outputs) {
    if (SameName(existing->GetName(), output->GetName().c_str())) return false;
  }
  m_outputs.push_back(std::move(output));
  return true;
}

bool KaLogImp::RemoveOutput(const char* name) {
  SmartPtr<KaLogOutput> removed;  // released after the lock, in case the output logs as it goes
  {
    KaSpinLockGuard guard(&m_lock);
    for (auto it = m_outputs.begin(); it != m_outputs.end(); ++it) {
      if (SameName((*it)->GetName(), name)) {
        removed = std::move(*it);
        m_outputs.erase(it);
        break;
      }
    }
  }
  return static_cast<bool>(removed);
}

void KaLogImp::ClearOutputs() {
  // Declared outside the guarded block, so the outputs are released after the lock is free.
  std::vector<SmartPtr<KaLogOutput>> removed;
  {
    KaSpinLockGuard guard(&m_lock);
    removed.swap(m_outputs);
  }
}

std::vector<SmartPtr<KaLog>>::iterator KaLogImp::FindChild(const char* name) {
  auto it = m_children.begin();
  while (it != m_children.end() && !SameName((*it)->GetName(), name)) ++it;
  return it;
}

bool KaLogImp::HasChild(const char* name) { return FindChild(name) != m_children.end(); }

SmartPtr<KaLog> KaLogImp::GetChild(const char* name) {
  auto it = FindChild(name);
  if (it != m_children.end()) return *it;
  SmartPtr<KaLog> child(new KaLogImp(name));
  AddChild(child);
  return child;
}

bool KaLogImp::IsSelfOrAncestor(const KaLogImp* log) const {
  // Starts at this logger itself, so adding a logger to itself is refused as well.
  for (const KaLogImp* l = this; l; l = l->m_parent) {
    if (l == log) return true;
  }
  return false;
}

bool KaLogImp::AddChild(SmartPtr<KaLog> child) {
  KaLogImp* imp = dynamic_cast<KaLogImp*>(child.Get());
  // Refuses null or another KaLog type, a logger that already has a parent, and one that would
  // close a loop, in which the walk up in GetLevel would never end.
  if (!imp || imp->m_parent || IsSelfOrAncestor(imp)) return false;
  if (FindChild(imp->GetName().c_str()) != m_children.end()) return false;
  imp->m_parent = this;
  m_children.push_back(std::move(child));
  return true;
}

bool KaLogImp::RemoveChild(const char* name) {
  auto it = FindChild(name);
  if (it == m_children.end()) return false;
  // Held here so that the child is still alive when its parent pointer is cleared after the erase.
  SmartPtr<KaLog> removed = std::move(*it);
  m_children.erase(it);
  AsImp(removed)->m_parent = nullptr;
  return true;
}

void KaLogImp::ClearChildren() {
  std::vector<SmartPtr<KaLog>> removed;
  removed.swap(m_children);
  for (SmartPtr<KaLog>& child : removed) AsImp(child)->m_parent = nullptr;
}

int KaLogImp::GetLevel() const {
  // Only the topmost level counts: a child set to 7 under a root set to 4 answers 4.
  const KaLogImp* top = this;
  while (top->m_parent) top = top->m_parent;
  return top->m_level.load(std::memory_order_relaxed);
}

void KaLogImp::Log(int priority, const char* message, const char* file, int line) {
  // One attempt only: a logger already writing (on another thread, or further up this thread's
  // stack when an output logs back into it) drops the message instead of waiting or recursing.
  if (!kaSpinTryLock(&m_lock)) return;
  // The record points at the strings without copying them, so it is valid only during this call.
  // The time keeps its low 32 bits.
  KaLogRecord record{m_name.c_str(), message ? message : "",           file ? file : "", line,
                     priority,       static_cast<uint32_t>(kaTime64())};
  WriteRecord(record);
  kaSpinUnlock(&m_lock);
}

void KaLogImp::WriteOwnOutputs(const KaLogRecord& record) {
  for (SmartPtr<KaLogOutput>& output : m_outputs) output->Write(record);
}

void KaLogImp::WriteRecord(const KaLogRecord& record) {
  WriteOwnOutputs(record);
  // Each step asks the lower logger's flag. If C's parent is B and B's is A, and B does not pass
  // on, a message to C reaches C and B but not A.
  for (const KaLogImp* l = this; l->GetToParent() && l->m_parent; l = l->m_parent) {
    l->m_parent->WriteOwnOutputs(record);
  }
}

}  // namespace ka_base
