/*
 * Decides whether a record reaches the destination and holds the settings that decide it. Write
 * checks the priority mask, then the filter, and only then calls the derived class's WriteRecord,
 * which can use FormatRecord to get its line. All of this runs under m_lock, which the setters
 * take too, so a change made on another thread waits until the current record is finished.
 */
#include "ka_log_output.h"

#include "ka_log_layout.h"

namespace ka_base {

KaLogOutput::KaLogOutput(const char* name) : m_name(name), m_layout(new LayoutBase) {
  for (bool& enabled : m_enabled) enabled = true;
}

KaLogOutput::~KaLogOutput() = default;

void KaLogOutput::Write(const KaLogRecord& record) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The range test must come first, since the priority indexes m_enabled; a record outside 0..7 is
  // dropped.
  if (!InRange(record.priority) || !m_enabled[record.priority]) return;
  if (m_filter && m_filter->Apply(record) == -1) return;
  WriteRecord(record);
}

void KaLogOutput::SetPriority(int n) {
  if (!InRange(n)) n = 7;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (int p = 0; p < 8; ++p) m_enabled[p] = p <= n;
}

void KaLogOutput::EnablePriority(int priority) {
  if (!InRange(priority)) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_enabled[priority] = true;
}

void KaLogOutput::DisablePriority(int priority) {
  if (!InRange(priority)) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_enabled[priority] = false;
}

// Not the inverse of SetPriority: after SetPriority(3) this answers 4. With only priority 1
// disabled it answers 1, although 2 to 7 are still enabled.
int KaLogOutput::GetPriority() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (int p = 0; p < 8; ++p) {
    if (!m_enabled[p]) return p;
  }
  return 8;
}

bool KaLogOutput::IsPriorityEnabled(int priority) const {
  if (!InRange(priority)) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_enabled[priority];
}

void KaLogOutput::SetFilter(SmartPtr<Filter> filter) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_filter = std::move(filter);
}

SmartPtr<KaLogOutput::Filter> KaLogOutput::GetFilter() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The returned pointer is built before the guard unlocks, so SetFilter cannot replace m_filter
  // during the copy.
  return m_filter;
}

void KaLogOutput::SetLayout(SmartPtr<Layout> layout) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_layout = std::move(layout);
}

void KaLogOutput::SetBasicLayout() { SetLayout(SmartPtr<Layout>(new LayoutBase)); }

// The pattern is parsed before SetLayout takes the lock, so writers wait only for the swap.
void KaLogOutput::SetPattern(const char* pattern) { SetLayout(SmartPtr<Layout>(new LayoutPattern(pattern))); }

SmartPtr<KaLogOutput::Layout> KaLogOutput::GetLayout() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_layout;
}

int KaLogOutput::FormatRecord(const KaLogRecord& record, char* buffer, int size) const {
  // Called from WriteRecord, so under the lock: the layout cannot be replaced meanwhile.
  if (m_layout) return m_layout->Format(record, buffer, size);
  return FormatLogLine(record, buffer, size);
}

}  // namespace ka_base
