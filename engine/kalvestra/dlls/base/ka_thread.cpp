#include "ka_thread.h"

#include <cstddef>

#include "ka_assert.h"
#include "platform/thread_id.h"

namespace ka_base {

// Lives on the stack of Start while the new thread initialises. The new thread fills in the
// outcome of OnInitThread, signals, and does not touch the record again.
struct KaThread::StartRecord {
  KaThread* thread;
  platform::Event started;
  bool initialised;
};

KaThread::KaThread()
    : m_threadId(0),
      m_handle(nullptr),
      m_state(STOPPED),
      m_bAutoDelete(false),
      m_startUnseen(false),
      m_stopRequested(false),
      m_stopCode(0) {}

KaThread::~KaThread() {
  platform::ThreadHandle* handle;
  {
    platform::CriticalSectionGuard guard(m_cs);
    handle = m_handle;
    if (handle && platform::IsCurrentThread(handle)) {
      // The object is deleting itself at the end of its own thread: the thread lets go of its handle.
      m_handle = nullptr;
      platform::DetachThread(handle);
      return;
    }
  }
  // Asks a thread that still works to end, and joins one that is still on its way out, so the
  // thread never touches the object after it is gone.
  KaThread::Stop(0);
}

bool KaThread::Start() {
  {
    // Starting again means the owner has seen the previous run, however it ended.
    platform::CriticalSectionGuard guard(m_cs);
    m_startUnseen = false;
  }
  KA_ASSERT(!IsRunning());
  // A suspended thread is still alive; starting a second one over it would lose it.
  KA_ASSERT(!IsSuspended());
  // The previous run of this object may have ended by itself without being reaped yet.
  Reap();
  m_stopRequested.store(false, std::memory_order_relaxed);
  m_wake.Reset();

  StartRecord record{this, {}, false};
  {
    // Held while the handle is stored, so the new thread cannot report itself running before.
    // The start counts as unseen from before the thread exists: once it is initialised, an
    // auto-deleting thread may already be gone, and nothing may be written to it then.
    platform::CriticalSectionGuard guard(m_cs);
    m_startUnseen = true;
    m_handle = platform::StartThread(&ThreadEntry, &record);
    if (!m_handle) {
      m_startUnseen = false;
      return false;
    }
  }
  record.started.Wait(platform::Event::kInfinite);
  if (record.initialised) return true;
  Reap();
  platform::CriticalSectionGuard guard(m_cs);
  m_startUnseen = false;
  return false;
}

void KaThread::ThreadEntry(void* args) {
  KA_ASSERT(args != NULL);
  auto* record = static_cast<StartRecord*>(args);
  KaThread* thread = record->thread;
  {
    platform::CriticalSectionGuard guard(thread->m_cs);
    thread->m_threadId = platform::CurrentThreadId();
    thread->m_state = RUNNING;
  }
  if (thread->OnInitThread() != 0) {
    // Ends at once without Run and OnExitThread. Start still owns the object and reaps the thread,
    // so it is never deleted from here.
    {
      platform::CriticalSectionGuard guard(thread->m_cs);
      thread->m_state = STOPPED;
    }
    record->started.Signal();
    return;
  }
  record->initialised = true;
  record->started.Signal();

  int exitCode = thread->Run();
  {
    platform::CriticalSectionGuard guard(thread->m_cs);
    if (thread->m_stopRequested.load(std::memory_order_relaxed)) exitCode = thread->m_stopCode;
  }
  thread->OnExitThread(exitCode);
  bool autoDelete;
  {
    platform::CriticalSectionGuard guard(thread->m_cs);
    thread->m_state = STOPPED;
    autoDelete = thread->m_bAutoDelete;
  }
  if (autoDelete) delete thread;
}

void KaThread::Stop(int exitCode) {
  bool onOwnThread;
  {
    platform::CriticalSectionGuard guard(m_cs);
    onOwnThread = m_handle && platform::IsCurrentThread(m_handle);
    if (!onOwnThread) m_startUnseen = false;
    if (m_state != STOPPED && !m_stopRequested.load(std::memory_order_relaxed)) {
      m_stopCode = exitCode;
      m_stopRequested.store(true, std::memory_order_release);
    }
  }
  m_wake.Signal();
  // On its own thread the stop takes effect when Run returns; waiting here would wait for itself.
  if (!onOwnThread) Reap();
}

void KaThread::Suspend() {
  platform::CriticalSectionGuard guard(m_cs);
  KA_ASSERT(m_handle != 0);
  KA_ASSERT(m_state == KaThread::RUNNING);
  m_startUnseen = false;
  m_state = SUSPEND;
  m_wake.Signal();
}

void KaThread::Resume() {
  platform::CriticalSectionGuard guard(m_cs);
  KA_ASSERT(m_handle != 0);
  KA_ASSERT(m_state == SUSPEND);
  m_state = RUNNING;
  m_wake.Signal();
}

int KaThread::OnInitThread() { return 0; }

int KaThread::OnExitThread(int exitCode) { return exitCode; }

int KaThread::Run() { return 0; }

bool KaThread::IsRunning() {
  // A Run that returns at once can end the thread before its owner gets back from Start, most of
  // all when every core is busy. The owner has then still started a running thread, and its
  // first look says so.
  platform::CriticalSectionGuard guard(m_cs);
  const bool running = m_state == RUNNING || m_startUnseen;
  if (!m_handle || !platform::IsCurrentThread(m_handle)) m_startUnseen = false;
  return running;
}

void KaThread::SetAutoDelete(bool autoDelete) {
  platform::CriticalSectionGuard guard(m_cs);
  m_bAutoDelete = autoDelete;
}

uint32_t KaThread::GetThreadId() {
  platform::CriticalSectionGuard guard(m_cs);
  return m_threadId;
}

bool KaThread::IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

bool KaThread::WaitForStop(uint32_t milliseconds) {
  if (!IsStopRequested()) m_wake.Wait(milliseconds);
  while (!IsStopRequested() && IsSuspended()) m_wake.Wait(platform::Event::kInfinite);
  return IsStopRequested();
}

bool KaThread::IsSuspended() {
  platform::CriticalSectionGuard guard(m_cs);
  return m_state == SUSPEND;
}

void KaThread::Reap() {
  platform::CriticalSectionGuard reapGuard(m_reapCs);
  platform::ThreadHandle* handle;
  {
    platform::CriticalSectionGuard guard(m_cs);
    handle = m_handle;
  }
  // A thread cannot wait for itself; its handle is let go by the destructor instead.
  if (!handle || platform::IsCurrentThread(handle)) return;
  platform::JoinThread(handle);
  platform::CriticalSectionGuard guard(m_cs);
  m_handle = nullptr;
}

}  // namespace ka_base
