// KaLogOutput: a named destination of log records (the console, a text file), with a priority mask,
// an optional filter and the layout that turns a record into one line.
//
// Each output writes one record at a time: records arriving from several threads (loggers on
// different threads may share an output through their common ancestor) wait for each other, so
// lines never interleave. A record that reaches the output again from inside its own write, on the
// same thread, does not wait: it is written there and then.
#pragma once
#include <mutex>

#include "ka_log_record.h"
#include "ka_smart_ptr.h"
#include "ka_str.h"

namespace ka_base {

class KaLogOutput {
 public:
  // Turns a record into one line of text.
  class Layout {
   public:
    virtual ~Layout() = default;
    // Writes the line into buffer (size bytes, size > 0), always terminated, cut to size - 1
    // characters; answers the number of characters written. No line ending is added: messages
    // carry their own.
    virtual int Format(const KaLogRecord& record, char* buffer, int size) = 0;
  };
  // Decides whether a record is written.
  class Filter {
   public:
    virtual ~Filter() = default;
    // -1 drops the record; any other answer lets it through.
    virtual int Apply(const KaLogRecord& record) = 0;
  };
  class LayoutBase;
  class LayoutPattern;

  // The size of the line buffer an output formats into: lines are cut at 1,223 characters.
  static constexpr int kLineSize = 1224;

  // All priorities enabled, no filter, a LayoutBase.
  explicit KaLogOutput(const char* name);
  virtual ~KaLogOutput();

  KaLogOutput(const KaLogOutput&) = delete;
  KaLogOutput& operator=(const KaLogOutput&) = delete;

  const KaStr& GetName() const { return m_name; }

  // Writes the record unless its priority is masked off or the filter drops it.
  virtual void Write(const KaLogRecord& record);
  // Enables priorities 0..n and disables the rest; n outside 0..7 counts as 7.
  virtual void SetPriority(int n);
  // Enables or disables one priority; values outside 0..7 are ignored.
  virtual void EnablePriority(int priority);
  virtual void DisablePriority(int priority);
  // The first disabled priority; 8 when all are enabled.
  virtual int GetPriority() const;
  // False for values outside 0..7.
  virtual bool IsPriorityEnabled(int priority) const;
  // Replaces the filter; an empty pointer lets every record through.
  virtual void SetFilter(SmartPtr<Filter> filter);
  virtual SmartPtr<Filter> GetFilter() const;
  // Replaces the layout; with an empty pointer lines take the FormatLogLine form.
  virtual void SetLayout(SmartPtr<Layout> layout);
  // Installs a new LayoutBase.
  virtual void SetBasicLayout();
  // Installs a new LayoutPattern parsed from pattern.
  virtual void SetPattern(const char* pattern);
  virtual SmartPtr<Layout> GetLayout() const;

 protected:
  // Sends one record to the destination; called by Write, one record at a time.
  virtual void WriteRecord(const KaLogRecord& record) = 0;
  // Formats the record with the layout (FormatLogLine without one) into buffer; the length.
  int FormatRecord(const KaLogRecord& record, char* buffer, int size) const;

 private:
  static bool InRange(int priority) { return priority >= 0 && priority < 8; }

  KaStr m_name;
  bool m_enabled[8];
  SmartPtr<Filter> m_filter;
  SmartPtr<Layout> m_layout;
  // Serialises writing and changes of mask, filter and layout. Recursive so that an output whose
  // write ends up logging to a logger that also reaches this output does not lock itself out.
  mutable std::recursive_mutex m_lock;
};

}  // namespace ka_base
