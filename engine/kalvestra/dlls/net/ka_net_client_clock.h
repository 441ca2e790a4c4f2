// The clock of sessions and servers: the engine's 32-bit millisecond counter, which wraps about
// every 49.7 days, and a close time that stays right across the wrap.
#pragma once
#include <cstdint>

#include "ka_time.h"

namespace ka_net {

// The millisecond counter time limits are measured against (replaceable in tests).
inline uint32_t kaNetNow() { return ka_base::kaMilliCounter(); }

// Whether the counter value at lies before now. Counted on the wrapping counter, so a time set
// just before the wrap still lies before a now just after it.
inline bool kaNetIsPast(uint32_t at, uint32_t now) { return static_cast<int32_t>(now - at) > 0; }

// A close asked for a moment from now. Pending is kept apart from the time, so a close whose
// time happens to be counter value 0 is not lost.
class KA_NetCloseTime {
 public:
  // Asks for the close delayMs from now (a later call moves it).
  void Set(uint32_t delayMs) {
    m_at = kaNetNow() + delayMs;
    m_pending = true;
  }
  bool IsPending() const { return m_pending; }
  // Pending, and the close time lies before now.
  bool IsDue() const { return m_pending && kaNetIsPast(m_at, kaNetNow()); }

 private:
  uint32_t m_at = 0;
  bool m_pending = false;
};

}  // namespace ka_net
