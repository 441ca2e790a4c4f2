// An auto-reset event: Signal lets exactly one wait through (the one under way, else the next
// one), and the event is unsignalled again afterwards. Signals do not add up: signalling an
// already signalled event changes nothing.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Event {
 public:
  // A wait that never gives up.
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  // Unsignalled at creation.
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event. Safe to call from any thread, also while the event is being waited for.
  // The event may be destroyed as soon as a waiter it released has returned.
  void Signal();

  // Waits until the event is signalled, taking the signal, or until milliseconds have passed
  // (kInfinite: no limit; 0: only looks). True when the signal was taken, false on time-out.
  bool Wait(uint32_t milliseconds);

  // Drops a pending signal.
  void Reset();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_signalled;
};

}  // namespace platform
