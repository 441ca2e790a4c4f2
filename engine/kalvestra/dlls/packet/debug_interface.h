// Debug output channels of the pack library and the updater's file code. Progress and error texts
// are written with operator<< to a CDebugInterface rather than to a logger directly:
//  - DebugLog(): the channel "log", forwarded to the engine log at info priority;
//  - DebugErr(): the channel "err", forwarded at error priority;
//  - DebugNull(): the discarding output, which takes the detailed progress texts (which file is
//    opened, which space is taken, every table record) and drops them.
// The same place owns the two process-wide locks that entry reads take.
//
// Contract:
//  - Every piece written is one call of the log ("a" << 5 << "\n" logs "a", "5" and "\n").
//  - The channels forward to the base's logger (ka_base::kaGetBaseLog); without one the text is
//    dropped. They hold no state and take no lock; the logger guards itself.
//  - The channels and locks exist from first use until the process ends, so that packs closed by
//    destructors at exit can still report.
#pragma once
#include <cstdint>
#include <string>

#include "platform/critical_section.h"

class CDebugInterface {
 public:
  virtual ~CDebugInterface() = default;
  // Writes one text.
  virtual void Print(const char* text) = 0;
  virtual void Print(const std::string& text) = 0;
};

// Drops everything written to it.
class CNullDebug : public CDebugInterface {
 public:
  void Print(const char*) override {}
  void Print(const std::string&) override {}
};

// Forwards each text to the engine log: at error priority when the mode is "err", else at info.
class CKaDebug : public CDebugInterface {
 public:
  explicit CKaDebug(std::string mode);
  void Print(const char* text) override;
  void Print(const std::string& text) override;

 private:
  std::string m_mode;
};

// Stream-style writing; each returns the output so that calls chain. Numbers appear in decimal.
CDebugInterface& operator<<(CDebugInterface& out, const char* text);
CDebugInterface& operator<<(CDebugInterface& out, const std::string& text);
CDebugInterface& operator<<(CDebugInterface& out, int32_t value);
CDebugInterface& operator<<(CDebugInterface& out, uint32_t value);

// An integer as text in the given base (8, 10 or 16), padded on the left with fill to width.
std::string ToString(int64_t value, int base = 10, int width = 0, char fill = '0');

// The channel "log", the channel "err" and the discarding output.
CDebugInterface& DebugLog();
CDebugInterface& DebugErr();
CDebugInterface& DebugNull();

// Held by memory entry views while they copy.
platform::CriticalSection& MemoryViewLock();
// Held around every seek-and-read of stored entry bytes, so that two readers of one pack stream
// never interleave a seek and a read.
platform::CriticalSection& StoredByteLock();

// Writes "Err place file: <file> line: <line> function: <function> \n" to the engine log as an
// error: how every failing step of the pack library reports where it failed. file is the
// source's name as the logs have always shown it (e.g. "engine\kalvestra\dlls\packet\normal_pack").
void LogErrPlace(const char* file, int line, const char* function);
// Writes text (one line, with its own "\n") to the engine log as an error.
void LogPackError(const char* text);
