/*
 * Filters and formats printf-style messages on their way to a logger, and creates loggers and
 * outputs so that callers handle just the interfaces. The severity helpers pass through LogAt,
 * which compares the priority with the tree's level, and then LogV, which formats without any
 * check. The root logger is one atomic pointer that threads may read while it is being replaced.
 */
#include "ka_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ka_log_imp.h"
#include "ka_log_output_console.h"
#include "ka_log_output_file.h"

namespace ka_base {
namespace {

// The index is the priority number: PriorityFromName returns a position and PriorityName looks one
// up, so the order must not change.
const char* const kPriorityNames[8] = {"FATAL", "ALERT", "CRIT", "ERRO", "WARN", "NOTICE", "INFO", "DEBUG"};

std::atomic<KaLog*> g_engineLog{nullptr};

void LogAt(KaLog* log, int priority, const char* fmt, va_list args) {
  // Smaller numbers are more severe: at level 4 a warning (4) passes, while an info message (6)
  // stops here before any formatting is done.
  if (!log || log->GetLevel() < priority) return;
  log->LogV(priority, fmt, args);
}

}  // namespace

void KaLog::Error(KaLog* log, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogAt(log, 3, fmt, args);
  va_end(args);
}

void KaLog::Warn(KaLog* log, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogAt(log, 4, fmt, args);
  va_end(args);
}

void KaLog::Info(KaLog* log, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogAt(log, 6, fmt, args);
  va_end(args);
}

void KaLog::Debug(KaLog* log, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogAt(log, 7, fmt, args);
  va_end(args);
}

void KaLog::LogV(int priority, const char* fmt, va_list args) {
  char message[1024];
  // A null format or a formatting failure yields an empty message, which is still written.
  if (!fmt || vsnprintf(message, sizeof message, fmt, args) < 0) message[0] = '\0';
  Log(priority, message, "test", 0);
}

// The acquire load pairs with the release store in kaSetEngineLog: a thread that sees the pointer
// also sees the logger fully set up.
KaLog* GetEngineLog() { return g_engineLog.load(std::memory_order_acquire); }

void kaSetEngineLog(KaLog* log) { g_engineLog.store(log, std::memory_order_release); }

SmartPtr<KaLog> CreateLog(const char* name) { return SmartPtr<KaLog>(new KaLogImp(name)); }

SmartPtr<KaLogOutput> CreateConsoleOutput(const char* name, uint16_t colour) {
  SmartPtr<KaLogOutput> output(new KaLogOutputConsole(name, colour));
  output->SetPattern("[%t %p] %m");
  return output;
}

bool AddConsoleOutput(KaLog* log, const char* name, uint16_t colour) {
  return log && log->AddOutput(CreateConsoleOutput(name, colour));
}

SmartPtr<KaLogOutput> CreateFileOutput(const char* name, const char* fileName, bool append) {
  KaLogOutputFile* output = new KaLogOutputFile(name, fileName, append);
  if (!output->Open()) {
    delete output;
    return SmartPtr<KaLogOutput>();
  }
  return SmartPtr<KaLogOutput>(output);
}

bool AddFileOutput(KaLog* log, const char* name, const char* fileName, bool append) {
  // The name is checked before the file is opened: opening truncates it (or marks a new run in
  // it), and an output that is then refused must not have touched the file.
  if (!log || log->FindOutput(name)) return false;
  SmartPtr<KaLogOutput> output = CreateFileOutput(name, fileName, append);
  // An empty pointer means the file could not be opened.
  return output && log->AddOutput(output);
}

int PriorityFromName(const char* name) {
  if (!name) return 7;
  for (int p = 0; p < 8; ++p) {
    if (strcmp(name, kPriorityNames[p]) == 0) return p;
  }
  return 7;
}

const char* PriorityName(int priority) {
  return priority >= 0 && priority < 8 ? kPriorityNames[priority] : "DEBUG";
}

}  // namespace ka_base
