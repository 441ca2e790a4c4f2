#include "platform/event.h"

#include <chrono>

namespace platform {

Event::Event() : m_signalled(false) {}

Event::~Event() = default;

void Event::Signal() {
  // Notifying while the mutex is held keeps a released waiter from returning (and destroying the
  // event) before this call is done with it.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  m_changed.notify_one();
}

bool Event::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto signalled = [this] { return m_signalled; };
  if (milliseconds == kInfinite) {
    m_changed.wait(lock, signalled);
  } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
    return false;
  }
  m_signalled = false;
  return true;
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

}  // namespace platform
