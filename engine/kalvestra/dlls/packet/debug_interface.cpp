// The debug output channels and the two process-wide locks of entry reads.
#include "debug_interface.h"

#include <iomanip>
#include <sstream>

#include "ka_base.h"
#include "ka_log.h"

CKaDebug::CKaDebug(std::string mode) : m_mode(std::move(mode)) {}

void CKaDebug::Print(const char* text) {
  if (text == nullptr) return;
  ka_base::KaLog* log = ka_base::kaGetBaseLog();
  if (m_mode == "err") {
    ka_base::KaLog::Error(log, "%s", text);
  } else {
    ka_base::KaLog::Info(log, "%s", text);
  }
}

void CKaDebug::Print(const std::string& text) { Print(text.c_str()); }

CDebugInterface& operator<<(CDebugInterface& out, const char* text) {
  out.Print(text);
  return out;
}

CDebugInterface& operator<<(CDebugInterface& out, const std::string& text) {
  out.Print(text);
  return out;
}

CDebugInterface& operator<<(CDebugInterface& out, int32_t value) {
  out.Print(ToString(value));
  return out;
}

CDebugInterface& operator<<(CDebugInterface& out, uint32_t value) {
  out.Print(ToString(value));
  return out;
}

std::string ToString(int64_t value, int base, int width, char fill) {
  std::ostringstream text;
  text << std::setbase(base) << std::setw(width) << std::setfill(fill) << value;
  return text.str();
}

// The channels and locks are made on first use and never destroyed: packs closed by destructors
// at exit still write to them, whatever order the exit runs the destructors in.
CDebugInterface& DebugLog() {
  static CKaDebug& channel = *new CKaDebug("log");
  return channel;
}

CDebugInterface& DebugErr() {
  static CKaDebug& channel = *new CKaDebug("err");
  return channel;
}

CDebugInterface& DebugNull() {
  static CNullDebug& output = *new CNullDebug;
  return output;
}

platform::CriticalSection& MemoryViewLock() {
  static platform::CriticalSection& lock = *new platform::CriticalSection;
  return lock;
}

platform::CriticalSection& StoredByteLock() {
  static platform::CriticalSection& lock = *new platform::CriticalSection;
  return lock;
}

void LogErrPlace(const char* file, int line, const char* function) {
  ka_base::KaLog::Error(ka_base::kaGetBaseLog(), "Err place file: %s line: %d function: %s \n", file, line,
                        function);
}

void LogPackError(const char* text) { ka_base::KaLog::Error(ka_base::kaGetBaseLog(), "%s", text); }
