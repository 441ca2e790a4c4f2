/*
 * A first-in, first-out queue of window messages; one mutex guards each access, so posting and
 * taking may happen on different threads.
 */
#include "platform/desktop/window_message.h"

namespace platform {

void MessageQueue::Post(const WindowMessage& message) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.push_back(message);
}

void MessageQueue::PostQuit(int exitCode) {
  WindowMessage quit;
  quit.kind = WindowMessageKind::kQuit;
  quit.value = exitCode;
  // Post locks m_lock itself; holding it here as well would deadlock.
  Post(quit);
}

bool MessageQueue::Take(WindowMessage& message) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_messages.empty()) return false;
  message = m_messages.front();
  m_messages.pop_front();
  return true;
}

bool MessageQueue::HasMessage() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return !m_messages.empty();
}

}  // namespace platform
