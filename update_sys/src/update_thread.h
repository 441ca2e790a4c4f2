// CUpdateThread: the worker that performs updates. On its own thread it first checks the data
// pack "data.kap", then waits for the commands the skin queues ("StartUpdate", "StopUpdate",
// "WindowClose"). A start command runs one update: the list server is asked for the update
// servers and the version digest; when the local copy differs, an update server is connected and
// the files and packs that differ are brought up to date. While it waits for the network the
// thread ticks the base library, so the network device and its notifications run on this thread.
// The status the skin polls is UpdateStatus() (update_status.h).
//
// Contract:
//  - PostStart and PostStop are called from the UI thread; everything else runs on the update
//    thread. The command list and the status are guarded by locks.
//  - A command that arrives while an update waits aborts that update at its next wait step and is
//    dropped. The thread's loop ends only through a stop with the close flag (the program then
//    ends), or a reset from the update server.
//  - Files are never left half written: a stopped update leaves every file as it was or finished.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "ka_mem_packet.h"
#include "ka_thread.h"
#include "platform/critical_section.h"

class CNetConnector;
class CUpdateClient;

// What the update thread tells the window, which implements it.
class CUpdateEvents {
 public:
  virtual ~CUpdateEvents() = default;
  // The skin archive was updated: the skin may reload what it shows.
  virtual void OnConfigChanged() = 0;
};

class CUpdateThread : public ka_base::KaThread {
 public:
  // One queued command.
  struct UpdateCommand {
    int32_t iCmdID = 0;  // 1 start an update, 2 stop
    std::string name;    // start: the list server's display name (59 characters)
    std::string ip;      // start: the list server's address (59 characters)
    int32_t portOrClose = 0;
  };
  static constexpr int32_t kStart = 1;
  static constexpr int32_t kStop = 2;
  // The longest wait for a connect result or the list reply, in seconds.
  static constexpr int64_t kReplyWaitSeconds = 30;
  // The data pack checked when the thread starts.
  static constexpr const char* kDataPack = "data.kap";

  CUpdateThread();
  ~CUpdateThread() override;

  // Queues a start (a waiting start is withdrawn first).
  void PostStart(const char* name, const char* ip, int32_t port);
  // Queues a stop (close: the program ends after it); see the queue rules in the source.
  void PostStop(bool close);
  // Takes the first queued command, or null.
  std::unique_ptr<UpdateCommand> PopCommand();

  // One wait step: tick the base, examine the file list, rest 20 ms when the step was idle, look
  // for commands.
  void Pump();
  // Pumps until the connector is done (true), the update is aborted or 30 seconds pass (false).
  bool WaitReply(CNetConnector& connector);
  // Reads a list-server reply of type 11 (after its type byte); false when it cannot be read.
  bool OnServerList(ka_base::KaMemPacket& packet);
  // Adds an update server under its Eval (equal Evals keep their order).
  void AddUpdateServer(int32_t eval, const char* ip, int32_t port);
  // Hands one update-server message to the client; false when the exchange is finished.
  bool OnUpdatePacket(ka_base::KaMemPacket& packet);
  // Status 8 with text (null: empty).
  void SetFailed(const char* text);
  // Checks "data.kap": repairs it when an update left it open, reports it when a repair did.
  void CheckDataPack();
  // Runs one update for the current start command.
  void DoUpdate();

  bool IsAborted() const { return m_abort.load(); }
  // True while an update runs (read from the UI thread).
  bool IsUpdating() const { return m_updating.load(); }
  bool IsDone() const { return m_done.load(); }
  bool IsClosing() const { return m_close.load(); }
  // The update client (null before the thread started and after it ended).
  CUpdateClient* GetClient() const { return m_pUpdateClient.get(); }
  // Who hears of a changed skin (not owned; null: nobody).
  void SetEvents(CUpdateEvents* events) { m_events = events; }

 protected:
  int OnInitThread() override;
  int OnExitThread(int exitCode) override;
  int Run() override;

 private:
  struct UpdateServer {
    std::string ip;
    int32_t port;
  };
  using ServerMap = std::multimap<int32_t, UpdateServer>;

  // Logs at info priority on the engine log.
  static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Status and text under the lock.
  static void SetStatus(int32_t status, const char* text);
  // The list-server phase; false when the update ends with it.
  bool RunListPhase(const UpdateCommand& command);
  // The update-server phase and its outcome.
  void RunUpdatePhase();
  // The next server after the cursor, from the last back to the first.
  const UpdateServer& NextServer();

  // Read from the UI thread too (the window's shutdown, the script API).
  std::atomic<bool> m_updating{false};
  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_close{false};
  std::atomic<bool> m_done{false};
  int32_t m_packetsInStep = 0;  // update-server messages taken in the current wait step
  std::unique_ptr<UpdateCommand> m_current;
  std::unique_ptr<CUpdateClient> m_pUpdateClient;
  std::FILE* m_dumpFile = nullptr;
  platform::CriticalSection m_lock;  // guards m_listCmd (the status has its own)
  std::list<std::unique_ptr<UpdateCommand>> m_listCmd;
  ServerMap m_servers;
  ServerMap::iterator m_cursor;
  bool m_cursorBeforeFirst = true;
  CUpdateEvents* m_events = nullptr;
};

// The program's one update thread.
CUpdateThread& TheUpdateThread();
