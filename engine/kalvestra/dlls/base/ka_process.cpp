/*
 * Keeps a process's state flags and successor without acting on them: Kill only sets a flag, and
 * KaProcessList::Tick reads it on reaching the process, attaches the successor, then detaches the
 * dead process.
 */
#include "ka_process.h"

namespace ka_base {

KaProcess::KaProcess() : m_bDead(false), m_bActive(true), m_bPaused(false), m_bAttached(false) {}

KaProcess::~KaProcess() = default;

bool KaProcess::IsDead() const { return m_bDead; }

bool KaProcess::IsActive() const { return m_bActive; }

bool KaProcess::IsPaused() const { return m_bPaused; }

void KaProcess::SetAttached(bool attached) { m_bAttached = attached; }

SmartPtr<KaProcess> KaProcess::GetNext() const { return m_next; }

// The by-value parameter already holds its own reference, so moving it leaves the count alone.
void KaProcess::SetNext(SmartPtr<KaProcess> next) { m_next = std::move(next); }

void KaProcess::Kill() { m_bDead = true; }

void KaProcess::SetActive(bool active) { m_bActive = active; }

void KaProcess::SetPaused(bool paused) { m_bPaused = paused; }

bool KaProcess::IsAttached() const { return m_bAttached; }

}  // namespace ka_base
