/*
 * Creates the singleton base, starts its services in dependency order, drives them once per frame
 * and takes them down again. Init runs PrepareConfig for what needs no configuration, installs the
 * file system, then lets ReadConfig apply the INI settings and start the engines. A failed Init
 * undoes nothing itself: flags and null pointers record what was started, and Shutdown uses them
 * to release just that. Shutdown must come before the destructor, which reports a command or
 * encoding manager still in place. The last-error text is kept outside the object under its own
 * lock.
 */
#include "ka_base_imp.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ka_assert.h"
#include "ka_call_stack.h"
#include "ka_class_type.h"
#include "ka_command.h"
#include "ka_csv.h"
#include "ka_dynamic_block_alloc.h"
#include "ka_encoding_mgr.h"
#include "ka_event.h"
#include "ka_file.h"
#include "ka_ini.h"
#include "ka_log.h"
#include "ka_log_config.h"
#include "ka_memory_manager.h"
#include "ka_named_node.h"
#include "ka_path.h"
#include "ka_spin_lock.h"
#include "ka_time.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"
#include "platform/call_stack.h"
#include "platform/command_line.h"
#include "platform/system_info.h"

namespace ka_base {

namespace {

// The singleton; set under s_createLock, read without it.
std::atomic<KaBaseImp*> s_base{nullptr};
volatile int32_t s_createLock = 0;

// The last-error text lives beside the base, not in it, so that it outlives a base that failed
// to start. Writers and readers take the lock, since engines and the host may set errors from
// different threads; readers get a copy of their own.
char s_lastError[KaBase::kMaxLastError + 1] = {};
volatile int32_t s_lastErrorLock = 0;

// The scratch text in which start-up composes its error texts.
char s_message[KaBaseImp::kMessageSize];

KaBaseImp* CreateBaseInstance() {
  kaMemoryManagerInit();
  KaSpinLockGuard guard(&s_createLock);
  // Loaded again under the lock: a second thread that also saw null in kaGetBase waits here, then
  // finds the first thread's base instead of making another.
  KaBaseImp* base = s_base.load(std::memory_order_acquire);
  if (!base) {
    base = new KaBaseImp();
    s_base.store(base, std::memory_order_release);
  }
  return base;
}

// A copy of the last error, for the calling thread.
const char* CopyLastError() {
  thread_local char copy[KaBase::kMaxLastError + 1];
  KaSpinLockGuard guard(&s_lastErrorLock);
  // The whole array is copied, so the terminator comes along even when the text fills all
  // kMaxLastError characters.
  std::memcpy(copy, s_lastError, sizeof copy);
  return copy;
}

}  // namespace

KaBase* kaGetBase() {
  KaBaseImp* base = s_base.load(std::memory_order_acquire);
  return base ? base : CreateBaseInstance();
}

bool kaBaseInit(const char* config, KaFile* fs, int userValue) {
  if (kaGetBase()->Init(config, fs, userValue)) return true;
  kaBaseRelease();
  return false;
}

bool kaBaseRelease() {
  KaBaseImp* base = s_base.load(std::memory_order_acquire);
  if (!base) return true;
  // Shutdown has to run before delete, since it sets to null the two manager pointers that the
  // destructor checks.
  base->Shutdown();
  delete base;
  return true;
}

// The engine log is asked only when no base exists; a base whose own logger is not set up yet does
// not fall back to it.
KaLog* kaGetBaseLog() {
  KaBaseImp* base = s_base.load(std::memory_order_acquire);
  return base ? base->GetBaseLog() : GetEngineLog();
}

KaVarMgr* kaGetVarMgr() { return kaGetBase()->GetVarMgr(); }

const char* kaGetLastBaseError() { return CopyLastError(); }

KaBaseImp::KaBaseImp() = default;

KaBaseImp::~KaBaseImp() noexcept(false) {
  // Cleared before the checks because a report throws: the pointer must not be left on a base that
  // is being destroyed.
  s_base.store(nullptr, std::memory_order_release);
  // Reported with the texts the engine's assertion reports are known by.
  if (pCmdMgr != nullptr) kaAssertReport("pCmdMgr==NULL", __FILE__, __LINE__);
  if (pEncodingMgr != nullptr) kaAssertReport("pEncodingMgr==NULL", __FILE__, __LINE__);
}

bool KaBaseImp::Init(const char* config, KaFile* fs, int userValue) {
  if (!PrepareConfig(config, userValue)) return false;

  if (fs) {
    m_fileSystem = fs;
    m_ownsFileSystem = false;
  } else {
    m_fileSystem = kaCreateFileSystem();
    m_ownsFileSystem = true;
    if (!m_fileSystem) return false;
  }
  // Installed before ReadConfig, because a configuration named by file is read through the file
  // system.
  kaSetBaseFileSystem(m_fileSystem);
  m_fileSystem->Startup();

  return ReadConfig(config);
}

// Starts the services that need no configuration. Each flag is set right after its service has
// started, so that Shutdown after an early return releases what exists and skips the rest. A new
// service here needs the same kind of mark and a matching step in Shutdown.
bool KaBaseImp::PrepareConfig(const char* config, int userValue) {
  if (!config) {
    SetLastError("The kaBaseInit first parameter of the configuration file must", false);
    return false;
  }
  m_userValue = userValue;
  m_config = config;

  KaDynamicBlockAlloc::Init();
  m_blockAllocStarted = true;

  pEncodingMgr = new KaEncodingMgr();
  // Installed before any file is opened: an archive made with a null encoding takes its default
  // from this manager.
  kaSetEncodingMgr(pEncodingMgr);
  if (!pEncodingMgr->InitBuiltins()) return false;

  m_log = CreateLog("root");
  m_baseLog = m_log->GetChild("Base");
  kaSetEngineLog(m_log.Get());

  ReadSystemStrings();
  kaReadProcessorInfo(m_hardware);

  KaTime::Start();
  KaTime::UpdateFrameTime();
  kaGetWallTime(g_wallClock);
  g_engineTime = kaMilliCounter();

  // ParseConfig composes its error texts through this pointer, so it must be set before ReadConfig
  // runs.
  m_message = s_message;

  XmlStaticInit();
  m_xmlPoolMade = true;

  kaEventStartup();
  m_eventsStarted = true;

  m_eventBroadcast.Init();
  m_broadcastStarted = true;

  m_varMgr.RegisterStatics();

  pCmdMgr = new KaCommandMgrInst();
  pCmdMgr->Init();
  kaRegisterBuiltinCommands(*pCmdMgr);
  return true;
}

void KaBaseImp::ReadSystemStrings() {
  m_commandLine = platform::ProcessCommandLine().c_str();
  m_modulePath = platform::ExecutablePath().c_str();
  // Buffers as long as the path itself, so that no part of a long path is cut off.
  const int size = m_modulePath.Length() + 2;
  // For a path of 20 characters each buffer has 22 bytes: the path, its terminator and one to
  // spare.
  std::vector<char> drive(static_cast<size_t>(size));
  std::vector<char> directory(static_cast<size_t>(size));
  SplitPath(m_modulePath.c_str(), drive.data(), size, directory.data(), size, nullptr, 0, nullptr, 0);
  std::vector<char> baseDir(static_cast<size_t>(size));
  MakePath(baseDir.data(), size, drive.data(), directory.data(), nullptr, nullptr);
  m_baseDir = baseDir.data();
  m_computerName = platform::HostName().c_str();
  m_userName = platform::UserName().c_str();
}

// Only the first character decides: "+[base]" is parsed as INI text from the "[" on, while
// "base.ini" is opened as a file. On failure the reason goes to the last error; the log is not
// ready yet, so it is not logged.
bool KaBaseImp::ParseConfig(const char* config, KaIni& ini) {
  if (config[0] == '+') {
    if (ini.LoadFromString(config + 1)) return true;
    std::snprintf(m_message, kMaxMessage + 1, "Configuration string error\n");
  } else {
    if (ini.LoadFromFile(config, nullptr, 0)) return true;
    std::snprintf(m_message, kMaxMessage + 1, "Configuration file '%s' open failed\n%s", config,
                  ini.GetErrorText());
  }
  SetLastError(m_message, false);
  return false;
}

bool KaBaseImp::ReadConfig(const char* config) {
  KaIni ini;
  if (!ParseConfig(config, ini)) return false;

  const char* name = ini.GetValue("base", "Name");
  m_name = name ? name : "base";
  ReadMemoryConfig(ini);
  ReadLocalizationConfig(ini);
  ReadLogConfig(ini);
  // From here on SetLastError also writes to the root logger; it is set only now so that the
  // logging configuration is already in force.
  m_logReady = true;
  ReadClassConfig(ini);
  return StartEngines(m_engineList, &ini);
}

// A setter is called only when its key was read, so a missing key keeps the memory manager's own
// setting; a MemBreak of 0 counts as missing.
void KaBaseImp::ReadMemoryConfig(const KaIni& ini) {
  KaMemoryManager* memory = kaGetMemoryManager();
  int32_t memBreak = 0;
  if (ini.GetInt("base.memory", "MemBreak", memBreak) && memBreak != 0) memory->SetMemBreak(memBreak);
  bool flag = false;
  if (ini.GetBool("base.memory", "LeakBreak", flag)) memory->SetLeakBreak(flag);
  if (ini.GetBool("base.memory", "DumpMemLeak", flag)) memory->SetDumpMemLeak(flag);
}

void KaBaseImp::ReadLocalizationConfig(const KaIni& ini) {
  if (const char* codePage = ini.GetValue("base.localization", "DefaultCodePage"))
    kaSetDefaultCodePage(codePage);
  if (const char* codePage = ini.GetValue("base.localization", "DefaultResourceCodePage")) {
    kaSetDefaultResourceCodePage(codePage);
  }
}

void KaBaseImp::ReadLogConfig(const KaIni& ini) {
  // [base.log] config names an XML log configuration that, once read, replaces the keys below.
  if (ka_base::ReadLogConfig(ini.GetValue("base.log", "config"), this)) return;
  int32_t priority = 0;
  if (ini.GetInt("base.log", "Priority", priority)) m_log->SetLevel(priority);
  bool console = false;
  ini.GetBool("base.log", "Console", console);
  if (console) AddConsoleOutput(m_log.Get(), "console", 0);
  bool file = false;
  ini.GetBool("base.log", "File", file);
  if (file) AddLogFile(ini);
}

void KaBaseImp::AddLogFile(const KaIni& ini) {
  m_fileSystem->MakeDir("log", false);
  const KaDateTime now;
  char pattern[kLogFileNameSize];
  // The doubled percent signs leave two %s in the pattern for MakeLogFileName to fill, while the
  // time is fixed now. All names made from it therefore share one time stamp, and the year 2031
  // appears as 31.
  std::snprintf(pattern, sizeof pattern, "log/%%s%%s_%02d%02d%02d_%02d%02d%02d.log", now.year - 2000,
                now.month, now.day, now.hour, now.minute, now.second);
  m_logFileNamePattern = pattern;

  const char* configured = ini.GetValue("base.log", "FileName");
  const KaStr fileName = configured ? KaStr(configured) : MakeLogFileName(m_name.c_str(), 0);
  if (AddFileOutput(m_log.Get(), "log", fileName.c_str(), false)) return;

  bool multiFile = false;
  ini.GetBool("base.log", "MultiFile", multiFile);
  // Failing to open the log file never fails start-up: without MultiFile a notice goes to the
  // remaining outputs and the program runs on.
  if (!multiFile) {
    KaLog::Info(m_log.Get(),
                "无法打开Log文件 '%s'\n"
                "      可能是只读，磁盘空间不够或者已经被其他应用打开\n"
                "      也有可能是因为在同一目录同时开了两个相同应用\n"
                "  应用程序将忽略这一错误，Log将不再记录在文件中\n",
                fileName.c_str());
    return;
  }
  // Another copy of the program may hold the first name: the numbered names are tried in turn.
  for (int index = 2; index <= 9; ++index) {
    // The numbered names are built from the base name and the pattern, even when FileName was
    // configured. With the name "base", index 2 starts with "log/base[2]_".
    if (AddFileOutput(m_log.Get(), "log", MakeLogFileName(m_name.c_str(), index).c_str(), false)) return;
  }
}

void KaBaseImp::ReadClassConfig(const KaIni& ini) {
  KaIni classConfig;
  bool haveConfig = false;
  if (const char* fileName = ini.GetValue("base.class", "ConfigFile")) {
    haveConfig = classConfig.LoadFromFile(fileName, nullptr, 0);
    if (!haveConfig) KaLog::Error(m_log.Get(), "Cannot open class ConfigFile '%s'.\n", fileName);
  }
  KaCsv externVars;
  bool haveVars = false;
  if (const char* fileName = ini.GetValue("base.class", "ExternVars")) {
    haveVars = externVars.LoadFile(fileName, nullptr, nullptr, nullptr);
    if (!haveVars) KaLog::Error(m_log.Get(), "Cannot open class ExternVars '%s'.\n", fileName);
  }
  // A file that could not be loaded is logged and passed as null, so start-up continues. Both
  // objects are locals, so the pointers are valid only during this call.
  KaClassType::InitAll(haveConfig ? &classConfig : nullptr, haveVars ? &externVars : nullptr);
  m_classTypesInitialised = true;
}

bool KaBaseImp::Tick() {
  kaGetWallTime(g_wallClock);
  g_engineTime = kaMilliCounter();
  KaTime::UpdateFrameTime();
  // The first frame has no predecessor; taking the current time as the previous one makes its
  // elapsed time 0.
  if (!m_ticked) {
    m_previousTick = g_wallClock;
    m_ticked = true;
  }
  if (pCmdMgr) pCmdMgr->RunQueued();
  KaEvent::ServiceEvents();
  // Milliseconds between two wall-clock readings. From 10 s 900 ms to 12 s 100 ms this is 2 * 1000
  // - 900 + 100 = 1200.
  const int64_t elapsed = (static_cast<int64_t>(g_wallClock.seconds) - m_previousTick.seconds) * 1000 -
                          m_previousTick.milliseconds + g_wallClock.milliseconds;
  m_processList.Tick(static_cast<uint32_t>(elapsed));
  m_previousTick = g_wallClock;
  return TickEngines(m_engineList);
}

// Releases services roughly against their start order. The loggers go after engines, classes and
// events, the file system after the loggers, then the encodings, and the block allocator last.
// Pointers are set to null and flags cleared on the way, so a second call finds those services
// already released.
void KaBaseImp::Shutdown() {
  if (pCmdMgr) {
    pCmdMgr->Clear();
    delete pCmdMgr;
    pCmdMgr = nullptr;
  }
  if (m_blockAllocStarted) KaNamedNode::ShutdownRoots();
  m_processList.AbortAll();
  ShutdownEngines(m_engineList);
  if (m_classTypesInitialised) {
    KaClassType::ShutdownAll();
    m_classTypesInitialised = false;
  }
  if (m_eventsStarted) {
    kaEventShutdown();
    m_eventsStarted = false;
  }
  if (m_broadcastStarted) {
    m_eventBroadcast.Shutdown();
    m_broadcastStarted = false;
  }
  if (m_xmlPoolMade) {
    XmlStaticShutdown();
    m_xmlPoolMade = false;
  }
  m_baseLog.reset();
  if (m_log) {
    // The engine log was installed as a plain pointer taken from m_log, so it is withdrawn before
    // that reference is dropped.
    kaSetEngineLog(nullptr);
    m_log->ClearChildren();
    m_log->ClearOutputs();
    m_log.reset();
  }
  m_logReady = false;
  if (m_fileSystem) {
    kaSetBaseFileSystem(nullptr);
    m_fileSystem->Shutdown();
    // A file system handed to Init is shut down like an own one but not deleted; it stays the
    // host's object.
    if (m_ownsFileSystem) delete m_fileSystem;
    m_fileSystem = nullptr;
    m_ownsFileSystem = false;
  }
  if (pEncodingMgr) {
    kaSetEncodingMgr(nullptr);
    pEncodingMgr->Clear();
    delete pEncodingMgr;
    pEncodingMgr = nullptr;
  }
  if (m_blockAllocStarted) {
    KaDynamicBlockAlloc::Shutdown();
    m_blockAllocStarted = false;
  }
}

// The answer is false whether or not the line was queued, so callers cannot tell from it; without
// a command manager the text is dropped.
bool KaBaseImp::QueueCommand(const char* text, SmartPtr<KaLog> output) {
  if (pCmdMgr) pCmdMgr->ExecuteLine(text, output, KaCommandMgr::kQueueBack);
  return false;
}

bool KaBaseImp::ExecuteCommand(const char* text, SmartPtr<KaLog> output) {
  return pCmdMgr ? pCmdMgr->ExecuteLine(text, output, KaCommandMgr::kRunNow) : false;
}

bool KaBaseImp::SapiRequest(const char*, KaXmlDoc* reply) {
  if (reply) {
    reply->Clear();
    reply->SetNodeAttribute(reply->AddRootTag("sapi_result"), "state", "failed");
  }
  return true;
}

KaStr KaBaseImp::MakeLogFileName(const char* prefix, int index) {
  char indexText[16] = "";
  if (index != 0) std::snprintf(indexText, sizeof indexText, "[%d]", index);
  // Stays empty until AddLogFile has made the pattern. Longer names are cut to the buffer.
  char name[kLogFileNameSize] = "";
  // The pattern is made by AddLogFile alone and holds exactly two %s.
  std::snprintf(name, sizeof name, m_logFileNamePattern.c_str(), prefix ? prefix : "", indexText);
  return KaStr(name);
}

void KaBaseImp::SetLastError(const char* text, bool quiet) {
  if (!text) text = "";
  {
    KaSpinLockGuard guard(&s_lastErrorLock);
    // strncpy writes no terminator when the text has 254 characters or more, so the last byte is
    // set by hand: of 300 characters the first 254 are kept.
    std::strncpy(s_lastError, text, kMaxLastError);
    s_lastError[kMaxLastError] = '\0';
  }
  // Logged after the guard's block has ended, so an output that itself sets or reads the last
  // error does not spin on a lock this thread holds. The log gets the uncut text, passed through
  // "%s" so that percent signs in it are not taken as formats.
  if (!quiet && m_logReady && m_log) KaLog::Error(m_log.Get(), "%s", text);
}

const char* KaBaseImp::GetLastError() { return CopyLastError(); }

void KaBaseImp::CaptureCallStack(uintptr_t* frames, int depth) {
  if (!frames || depth <= 0) return;
  // Walks a few hundred frames at most: deeper stacks end early, with their terminator.
  constexpr int kMaxWalk = 512;
  uintptr_t walked[kMaxWalk];
  bool damaged = false;
  // A depth of 600 walks at most 512 frames. The walk fills a local array first; kaStoreCallStack
  // then fills the caller's array and is told through damaged whether the walk met trouble.
  const int count = platform::WalkCallStack(walked, depth < kMaxWalk ? depth : kMaxWalk, 0, &damaged);
  kaStoreCallStack(walked, count, damaged, &platform::IsInLoadedModule, frames, depth);
}

const char* KaBaseImp::PrintCallStack(const uintptr_t* frames, int depth) {
  // Each thread prints into its own text, so a stack printed on one thread is never overwritten
  // by another's.
  thread_local char text[kCallStackTextMax + 1];
  // Emptied first, so that null frames answer an empty text and not this thread's previous stack.
  text[0] = '\0';
  if (frames) kaFormatCallStack(frames, depth, &platform::DescribeReturnAddress, text);
  return text;
}

const char* KaBaseImp::DumpCallStack(int depth) {
  // Zeroed because a depth clamped to 0 makes CaptureCallStack return without writing anything.
  uintptr_t frames[kDumpFrames] = {};
  depth = depth < 0 ? 0 : (depth > kDumpFrames ? kDumpFrames : depth);
  CaptureCallStack(frames, depth);
  return PrintCallStack(frames, depth);
}

bool KaBaseImp::QueryCounter(const char* name, uint64_t& value) {
  // For an unknown or null name value is left as the caller set it, so the result must be checked
  // before using it.
  if (!name || kaStrCmp(name, "memoryUsage") != 0) return false;
  return platform::ProcessMemoryBytes(&value);
}

KaCommandMgr* KaBaseImp::GetCommandMgr() { return pCmdMgr; }

}  // namespace ka_base
