// KaThread: the engine's thread object. A derived class supplies the thread's work in
// OnInitThread, Run and OnExitThread; its owner drives it with Start and Stop and watches it with
// IsRunning.
//
// Stopping is cooperative: Stop raises a stop request, wakes the thread if it waits in
// WaitForStop, and then waits until the thread has ended. Nothing ever kills a thread in the
// middle of its work, so Run must look at IsStopRequested (or wait through WaitForStop) often
// enough to end soon after a stop was asked.
//
// Contract:
//  - Start answers once the new thread has run OnInitThread: true when it answered 0, false when
//    it answered non-zero or no thread could be made (IsRunning is then false, and Run and
//    OnExitThread are not called).
//  - After a successful Start, the owner's first IsRunning answers true even when Run has
//    returned already: a thread that is quicker than its owner has still been seen running once.
//    Stop, Suspend and the next Start count as having seen it; calls on the thread itself do not.
//  - OnExitThread runs exactly once for every Run, always on the thread itself, after Run
//    returned. It receives Run's answer, or the code of the first Stop when a stop was asked while
//    the thread was running. IsRunning turns false after OnExitThread has returned.
//  - Stop on another thread returns once the thread has ended; Stop on the thread itself only
//    asks for the stop (the thread ends when its Run returns). A thread that has already ended is
//    only reaped: its OnExitThread is not called again.
//  - Suspend and Resume are cooperative as well: a suspended thread pauses in its next
//    WaitForStop until it is resumed or stopped.
//  - A derived class whose Run uses members of its own must Stop the thread in its own destructor:
//    the base destructor stops and joins a thread that is still there, but by then the derived
//    part is already gone.
//  - With SetAutoDelete(true) the object deletes itself on its thread when the thread ends after a
//    successful Start; the owner must not touch it after Start. A failed Start never deletes it.
//  - Misuse (starting a running thread, suspending a thread that does not run, resuming one that
//    is not suspended) fails an assertion, which throws.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace ka_base {

class KaThread {
 public:
  enum State { RUNNING = 0, STOPPED = 1, SUSPEND = 2 };

  KaThread();

  // Starts the thread and waits until it has initialised; see the contract above.
  virtual bool Start();
  // Asks the thread to end with exitCode and, on another thread, waits until it has ended.
  virtual void Stop(int exitCode);
  // Pauses a running thread at its next WaitForStop.
  virtual void Suspend();
  // Lets a suspended thread go on.
  virtual void Resume();

 protected:
  // First thing on the new thread; non-zero ends the thread at once (Start then answers false).
  virtual int OnInitThread();
  // Last thing on the thread after Run; see the contract for the code. The answer is not used.
  virtual int OnExitThread(int exitCode);
  // The thread's work; the answer goes to OnExitThread.
  virtual int Run();

 public:
  // Stops and joins a thread that has not ended yet (see the contract on derived classes).
  virtual ~KaThread();

  KaThread(const KaThread&) = delete;
  KaThread& operator=(const KaThread&) = delete;

  // True from a successful Start until the thread has ended (and the owner asked once since the
  // start, see the contract); false while suspended.
  bool IsRunning();
  // When set before the thread ends, the object deletes itself when its thread ends.
  void SetAutoDelete(bool autoDelete);
  // The id of the thread (platform::CurrentThreadId on it); 0 before the first Start.
  uint32_t GetThreadId();

 protected:
  // True once a Stop was asked during this run. Cheap: meant to be polled by Run.
  bool IsStopRequested() const;
  // The pause point of a Run loop, called on the thread itself: waits up to milliseconds, less
  // when a stop, suspend or resume wakes it, and stays here for as long as the thread is
  // suspended. True when a stop was asked.
  bool WaitForStop(uint32_t milliseconds);

 private:
  struct StartRecord;

  static void ThreadEntry(void* args);
  // Joins the thread of the handle, if any; never on the thread itself.
  void Reap();
  bool IsSuspended();

  uint32_t m_threadId;
  platform::ThreadHandle* m_handle;  // from Start until the thread is joined or detached
  State m_state;
  bool m_bAutoDelete;
  bool m_startUnseen;              // a successful Start the owner has not looked at yet
  platform::CriticalSection m_cs;  // guards the fields above and the stop code

  std::atomic<bool> m_stopRequested;
  int m_stopCode;                      // the code of the first Stop of this run
  platform::Event m_wake;              // wakes WaitForStop on stop, suspend and resume
  platform::CriticalSection m_reapCs;  // one joiner at a time
};

}  // namespace ka_base
