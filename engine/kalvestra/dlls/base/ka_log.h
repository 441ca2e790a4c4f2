// The engine's leveled logging: a tree of named loggers, each with its own outputs.
//
// Priorities run from 0 (most severe) to 7: "FATAL", "ALERT", "CRIT", "ERRO", "WARN", "NOTICE",
// "INFO", "DEBUG". A message is written when its priority is at most the level of the logger's
// tree (the level of the topmost ancestor), to every output of the logger whose priority mask lets
// it through, and then to the outputs of the ancestors as long as each logger on the way passes
// messages on to its parent.
//
// A logger never waits to write: a message that arrives while the logger is busy (another thread
// writes to it, an output logs back into it, outputs are being changed) is dropped. Changing the
// outputs waits for the logger.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "ka_smart_ptr.h"

namespace ka_base {

class KaStr;
class KaLogOutput;

class KaLog {
 public:
  virtual ~KaLog() = default;

  // The logger's name.
  virtual const KaStr& GetName() const = 0;
  // Stores the level; it only takes effect on a logger without a parent (see GetLevel).
  virtual void SetLevel(int level) = 0;
  // The output of exactly that name, or an empty pointer.
  virtual SmartPtr<KaLogOutput> FindOutput(const char* name) = 0;
  // Appends output; false (and nothing changes) when an output of the same name is there.
  virtual bool AddOutput(SmartPtr<KaLogOutput> output) = 0;
  // Removes the output of exactly that name; false when there is none.
  virtual bool RemoveOutput(const char* name) = 0;
  // Removes every output.
  virtual void ClearOutputs() = 0;
  // Whether a child of exactly that name exists.
  virtual bool HasChild(const char* name) = 0;
  // The child of exactly that name, created (level 7, passing messages on) when there is none.
  virtual SmartPtr<KaLog> GetChild(const char* name) = 0;
  // Adopts child; false when a child of the same name is there.
  virtual bool AddChild(SmartPtr<KaLog> child) = 0;
  // Unlinks and drops the child of exactly that name; false when there is none.
  virtual bool RemoveChild(const char* name) = 0;
  // Unlinks and drops every child.
  virtual void ClearChildren() = 0;
  // Whether messages written here also go to the parent's outputs.
  virtual void SetToParent(bool toParent) = 0;
  virtual bool GetToParent() const = 0;
  // The level of the tree: the parent's level when there is a parent, else the logger's own.
  virtual int GetLevel() const = 0;
  // Writes one message (no level check); dropped when the logger is busy.
  virtual void Log(int priority, const char* message, const char* file, int line) = 0;

  // Printf-style messages at priority 3, 4, 6 and 7, written only when the tree's level is at least
  // that priority. A null logger writes nothing. The message is cut at 1,023 characters and carries
  // the file "test" and the line 0.
  [[gnu::format(printf, 2, 3)]] static void Error(KaLog* log, const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] static void Warn(KaLog* log, const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] static void Info(KaLog* log, const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] static void Debug(KaLog* log, const char* fmt, ...);

  // Formats the message (cut at 1,023 characters) and writes it with Log, file "test", line 0.
  void LogV(int priority, const char* fmt, va_list args);
};

// The root logger the host installed, or null (then nothing is written).
KaLog* GetEngineLog();
// Installs the root logger; the caller keeps it alive while it is installed. Null uninstalls.
void kaSetEngineLog(KaLog* log);

// A new logger of that name, level 7, without parent, outputs or children.
SmartPtr<KaLog> CreateLog(const char* name);

// A console output with the pattern "[%t %p] %m". colour is a console text attribute
// (0 leaves the terminal's colour as it is).
SmartPtr<KaLogOutput> CreateConsoleOutput(const char* name, uint16_t colour);
// Adds a new console output to log; false for a null logger or when an output of that name exists.
bool AddConsoleOutput(KaLog* log, const char* name, uint16_t colour);

// A file output writing to fileName, opened at once: truncated, or appended to after a line of 47
// dashes. An empty pointer when the file cannot be opened.
SmartPtr<KaLogOutput> CreateFileOutput(const char* name, const char* fileName, bool append);
// Adds a new file output to log. False for a null logger, when an output of that name exists (the
// file is then left untouched) or when the file cannot be opened.
bool AddFileOutput(KaLog* log, const char* name, const char* fileName, bool append);

// The priority of a name by exact comparison ("WARN" -> 4); 7 for any other text or null.
int PriorityFromName(const char* name);
// The name of a priority; "DEBUG" for a value outside 0..7.
const char* PriorityName(int priority);

}  // namespace ka_base
