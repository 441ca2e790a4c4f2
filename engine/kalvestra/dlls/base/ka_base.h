// KaBase: the one object of the base library that owns the library's run-time services: the
// configuration, the logger tree, the file system, the text encodings, the console commands, the
// engine variables, the event broadcaster, the process list and the engines.
//
// A host creates and configures it once with kaBaseInit, drives it by calling Tick from the
// thread that runs the engines, and ends it with kaBaseRelease. Everything else reaches it through
// kaGetBase.
//
// Contract:
//  - kaGetBase never answers null: it creates the base on first use (constructed, not initialised).
//  - Init, Tick, Shutdown and the commands are not locked: the host initialises and releases the
//    base on one thread and ticks it from one thread at a time.
//  - The last-error text holds at most kMaxLastError characters; SetLastError may be called from
//    any thread.
//  - Call stacks may be captured and printed on any thread, with or without Init.
//  - Accessors of services answer null before Init and after Shutdown (the file system, the
//    command manager, the encoding manager) or an empty object (the logger smart pointer).
#pragma once
#include <cstdint>

#include "ka_smart_ptr.h"
#include "ka_str.h"

namespace ka_base {

class KaFile;
class KaLog;
class KaXmlDoc;
class KaEngineList;
class KaEventBroadcast;
class KaCommandMgr;
class KaProcessList;
class KaVarMgr;
class KaEncodingMgr;
struct KaHardwareInfo;

class KaBase {
 public:
  // Characters the last-error text keeps; longer texts are cut.
  static constexpr int kMaxLastError = 254;

  // Start-up: prepares the services, installs the file system (fs, not owned; null: a new disk
  // file system owned by the base), reads the configuration and starts its engines. config is INI
  // text after a leading "+", else the name of an INI file read through the file system. False
  // with the reason in GetLastError (encodings or a file system that cannot be made leave no
  // text).
  virtual bool Init(const char* config, KaFile* fs, int userValue) = 0;
  // One frame: clocks, queued commands, due events, processes, engines. Answers true.
  virtual bool Tick() = 0;
  // Ends and releases every service the base holds; safe after a failed or partial Init.
  virtual void Shutdown() = 0;
  // Queues a command line to run at a later Tick, its output going to output. Always false.
  virtual bool QueueCommand(const char* text, SmartPtr<KaLog> output) = 0;
  // Runs a command line now; the command manager's result (false without one).
  virtual bool ExecuteCommand(const char* text, SmartPtr<KaLog> output) = 0;
  // Service requests are not offered: the reply becomes <sapi_result state="failed"/>. True.
  virtual bool SapiRequest(const char* request, KaXmlDoc* reply) = 0;
  // The base name ("base" unless [base] Name sets one).
  virtual const char* GetName() = 0;
  // The log file name pattern filled with prefix and "[index]" (nothing for index 0), cut at 199
  // characters.
  virtual KaStr MakeLogFileName(const char* prefix, int index) = 0;
  // Keeps text (cut to kMaxLastError characters) as the last error and, unless quiet, writes it
  // at priority 3 to the root logger once the logging configuration has been read. Null: empty.
  virtual void SetLastError(const char* text, bool quiet) = 0;
  // The last-error text; empty until the first error. The answer is a copy kept for the calling
  // thread, valid until that thread asks again, so another thread setting an error cannot change
  // it underneath.
  virtual const char* GetLastError() = 0;
  virtual void SetUserValue(int value) = 0;
  virtual int GetUserValue() = 0;
  // Fills frames with the return addresses of the calling thread, the caller's own caller first:
  // depth entries, or fewer followed by a 0 entry; a first entry of 1 marks a stack that may be
  // incomplete (ka_call_stack.h).
  virtual void CaptureCallStack(uintptr_t* frames, int depth) = 0;
  // The frame list printed with files, lines and functions (ka_call_stack.h). The text is kept
  // for the calling thread, valid until that thread prints again.
  virtual const char* PrintCallStack(const uintptr_t* frames, int depth) = 0;
  // Captures and prints at most 5 frames of the caller (depth clamped to 0..5).
  virtual const char* DumpCallStack(int depth) = 0;
  // Reserved slots of the interface; they answer false.
  virtual bool Reserved1(void* first, void* second) = 0;
  virtual bool Reserved2(void* first, void* second) = 0;
  virtual bool Reserved3(void* first, void* second) = 0;
  // A named counter of the process; only "memoryUsage" (bytes the process has committed), compared
  // exactly. False for any other name and when the figure cannot be read.
  virtual bool QueryCounter(const char* name, uint64_t& value) = 0;
  // The file system in use; null outside Init..Shutdown.
  virtual KaFile* GetFileSystem() = 0;
  // The smart pointer holding the root logger "root" (empty outside Init..Shutdown).
  virtual SmartPtr<KaLog>& GetLog() = 0;
  // The processor record (ka_system_info.h), read by Init; all zero before.
  virtual const KaHardwareInfo& GetHardwareInfo() = 0;
  virtual KaEngineList* GetEngineList() = 0;
  virtual KaEventBroadcast* GetEventBroadcast() = 0;
  // The console command manager; null outside Init..Shutdown.
  virtual KaCommandMgr* GetCommandMgr() = 0;
  virtual KaProcessList* GetProcessList() = 0;
  virtual KaVarMgr* GetVarMgr() = 0;
  // The base name.
  virtual const KaStr& GetNameString() = 0;
  // The process command line, its words separated by blanks.
  virtual const KaStr& GetCommandLine() = 0;
  // The directory of the executable, ending in a separator.
  virtual const KaStr& GetBaseDir() = 0;
  // The full path of the executable.
  virtual const KaStr& GetModulePath() = 0;
  // The host and user names; empty when they cannot be read.
  virtual const KaStr& GetComputerName() = 0;
  virtual const KaStr& GetUserName() = 0;
  // The log file name pattern (two %s: prefix, index text); empty unless file logging was set up.
  virtual const KaStr& GetLogFileNamePattern() = 0;
  virtual ~KaBase() noexcept(false) = default;

  // The encoding manager the base created; null outside Init..Shutdown.
  virtual KaEncodingMgr* GetEncodingMgr() = 0;
  // The configuration text as passed to Init.
  virtual const KaStr& GetConfig() = 0;
};

// The singleton, created on first use; never null. Two threads asking at once get the same base.
KaBase* kaGetBase();
// kaGetBase()->Init(config, fs, userValue); on false the base is released again (kaBaseRelease)
// and the answer is false, the reason kept in the last-error text (see kaGetLastBaseError).
bool kaBaseInit(const char* config, KaFile* fs, int userValue);
// Shuts the base down and destroys it; a later kaGetBase makes a fresh one. Without a base it
// does nothing (and creates none). Answers true.
bool kaBaseRelease();
// The base's own logger "Base" (a child of "root"). Without a base, the engine log that the host
// installed (GetEngineLog), so library code used on its own still reports; null when neither exists.
KaLog* kaGetBaseLog();
// The engine-variable registry of the singleton.
KaVarMgr* kaGetVarMgr();
// The last-error text (a copy, as KaBase::GetLastError answers it). It is kept apart from the
// base object, so it can still be read after a failed kaBaseInit destroyed the base, without
// creating a new one.
const char* kaGetLastBaseError();

}  // namespace ka_base
