/*
 * Forwards to a std::recursive_mutex, which counts its holder's entries and is free again after
 * the last Leave.
 */
#include "platform/critical_section.h"

namespace platform {

CriticalSection::CriticalSection() = default;

CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() { m_mutex.lock(); }

bool CriticalSection::TryEnter() { return m_mutex.try_lock(); }

void CriticalSection::Leave() { m_mutex.unlock(); }

}  // namespace platform
