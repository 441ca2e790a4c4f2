// KaBaseImp: the one implementation of KaBase (see ka_base.h for the contract).
//
// Start-up (Init) runs in three stages: PrepareConfig makes the services that need no
// configuration (allocators, encodings, loggers, clocks, events, broadcast, variables, commands),
// the file system is installed, and ReadConfig reads the configuration and starts the engines.
// Shutdown undoes only what start-up got to, so a base whose Init failed half-way shuts down
// cleanly and a later kaBaseInit starts from scratch.
#pragma once
#include "ka_base.h"
#include "ka_engine.h"
#include "ka_event_broadcast.h"
#include "ka_process.h"
#include "ka_system_info.h"
#include "ka_var.h"

namespace ka_base {

class KaCommandMgrInst;
class KaIni;

class KaBaseImp : public KaBase {
 public:
  // Bytes of the scratch text in which start-up composes its error texts (at most 999
  // characters of them).
  static constexpr int kMessageSize = 2048;
  static constexpr int kMaxMessage = 999;
  // Frames DumpCallStack captures at most.
  static constexpr int kDumpFrames = 5;
  // Bytes of a made log file name, terminator included.
  static constexpr int kLogFileNameSize = 200;

  // Every member empty: no strings, no services, user value 0.
  KaBaseImp();
  // Asserts "pCmdMgr==NULL" and "pEncodingMgr==NULL" (Shutdown must have run) and empties the
  // singleton pointer.
  ~KaBaseImp() noexcept(false) override;

  KaBaseImp(const KaBaseImp&) = delete;
  KaBaseImp& operator=(const KaBaseImp&) = delete;

  bool Init(const char* config, KaFile* fs, int userValue) override;
  bool Tick() override;
  void Shutdown() override;
  bool QueueCommand(const char* text, SmartPtr<KaLog> output) override;
  bool ExecuteCommand(const char* text, SmartPtr<KaLog> output) override;
  bool SapiRequest(const char* request, KaXmlDoc* reply) override;
  const char* GetName() override { return m_name.c_str(); }
  KaStr MakeLogFileName(const char* prefix, int index) override;
  void SetLastError(const char* text, bool quiet) override;
  const char* GetLastError() override;
  void SetUserValue(int value) override { m_userValue = value; }
  int GetUserValue() override { return m_userValue; }
  // Kept out of line, so that the first captured frame is always the caller's.
  [[gnu::noinline]] void CaptureCallStack(uintptr_t* frames, int depth) override;
  const char* PrintCallStack(const uintptr_t* frames, int depth) override;
  [[gnu::noinline]] const char* DumpCallStack(int depth) override;
  bool Reserved1(void*, void*) override { return false; }
  bool Reserved2(void*, void*) override { return false; }
  bool Reserved3(void*, void*) override { return false; }
  bool QueryCounter(const char* name, uint64_t& value) override;
  KaFile* GetFileSystem() override { return m_fileSystem; }
  SmartPtr<KaLog>& GetLog() override { return m_log; }
  const KaHardwareInfo& GetHardwareInfo() override { return m_hardware; }
  KaEngineList* GetEngineList() override { return &m_engineList; }
  KaEventBroadcast* GetEventBroadcast() override { return &m_eventBroadcast; }
  KaCommandMgr* GetCommandMgr() override;
  KaProcessList* GetProcessList() override { return &m_processList; }
  KaVarMgr* GetVarMgr() override { return &m_varMgr; }
  const KaStr& GetNameString() override { return m_name; }
  const KaStr& GetCommandLine() override { return m_commandLine; }
  const KaStr& GetBaseDir() override { return m_baseDir; }
  const KaStr& GetModulePath() override { return m_modulePath; }
  const KaStr& GetComputerName() override { return m_computerName; }
  const KaStr& GetUserName() override { return m_userName; }
  const KaStr& GetLogFileNamePattern() override { return m_logFileNamePattern; }
  KaEncodingMgr* GetEncodingMgr() override { return pEncodingMgr; }
  const KaStr& GetConfig() override { return m_config; }

  // The base's own logger "Base" (null when there is none).
  KaLog* GetBaseLog() const { return m_baseLog.Get(); }

 private:
  // Start-up stage 1: the services that need no configuration. False for a null configuration
  // (last error set) or when the encodings cannot be made (no text).
  bool PrepareConfig(const char* config, int userValue);
  // Start-up stage 3: reads the configuration and starts the engines; false with the last error.
  bool ReadConfig(const char* config);
  // Parses config (INI text after "+", else a file name) into ini; false with the last error.
  bool ParseConfig(const char* config, KaIni& ini);
  void ReadMemoryConfig(const KaIni& ini);
  void ReadLocalizationConfig(const KaIni& ini);
  void ReadLogConfig(const KaIni& ini);
  void AddLogFile(const KaIni& ini);
  void ReadClassConfig(const KaIni& ini);
  // The command line, module path, base directory, computer and user names.
  void ReadSystemStrings();

  int m_userValue = 0;
  char* m_message = nullptr;  // the static scratch text, set by PrepareConfig
  KaFile* m_fileSystem = nullptr;
  bool m_ownsFileSystem = false;
  SmartPtr<KaLog> m_log;
  KaHardwareInfo m_hardware = {};
  KaEngineList m_engineList;
  KaEventBroadcastImp m_eventBroadcast;
  KaCommandMgrInst* pCmdMgr = nullptr;
  KaProcessList m_processList;
  KaVarMgr m_varMgr;
  KaEncodingMgr* pEncodingMgr = nullptr;
  KaStr m_name;
  KaStr m_commandLine;
  KaStr m_baseDir;
  KaStr m_modulePath;
  KaStr m_computerName;
  KaStr m_userName;
  KaStr m_logFileNamePattern;
  SmartPtr<KaLog> m_baseLog;
  bool m_logReady = false;
  KaStr m_config;

  // What start-up got to, so that Shutdown undoes exactly that.
  bool m_blockAllocStarted = false;
  bool m_xmlPoolMade = false;
  bool m_eventsStarted = false;
  bool m_broadcastStarted = false;
  bool m_classTypesInitialised = false;

  // The wall clock of the previous Tick; m_ticked once the first Tick took it.
  bool m_ticked = false;
  KaWallTime m_previousTick = {0, 0};
};

}  // namespace ka_base
