// The layouts of log lines: the fixed form of LayoutBase, the pattern form of LayoutPattern, and the
// form used by an output without any layout (FormatLogLine).
#pragma once
#include <vector>

#include "ka_log_output.h"

namespace ka_base {

// "[YYYYMMDD hh:mm:ss PRIORITY category] message" in local time.
class KaLogOutput::LayoutBase : public KaLogOutput::Layout {
 public:
  int Format(const KaLogRecord& record, char* buffer, int size) override;
};

// A line assembled from a pattern: "%d" date YYYYMMDD, "%t" time hh:mm:ss, "%T" both, "%s" seconds
// since 1970, "%m" message, "%c" category, "%f" file:line, "%p" priority name; text between
// placeholders is copied. Any other letter after "%" (including a second "%") gives ":(", and a
// "%" as the last character stays as it is.
class KaLogOutput::LayoutPattern : public KaLogOutput::Layout {
 public:
  // One piece of the line.
  class Component {
   public:
    virtual ~Component() = default;
    // The piece's text for a record. Valid until the calling thread formats its next record.
    virtual const char* Append(const KaLogRecord& record) = 0;
  };

  // Parses the pattern; null is an empty pattern.
  explicit LayoutPattern(const char* pattern);

  // The pieces' texts one after the other, each cut to the room left.
  int Format(const KaLogRecord& record, char* buffer, int size) override;

 private:
  std::vector<SmartPtr<Component>> m_components;
};

// "[YYYYMMDD hh:mm:ss PRIORITY category file:line] message" in local time, cut to size - 1 characters
// and terminated (size > 0); answers the number of characters written.
int FormatLogLine(const KaLogRecord& record, char* buffer, int size);

}  // namespace ka_base
