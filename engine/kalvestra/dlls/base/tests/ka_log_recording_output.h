// A log output for tests: keeps every line it is given and notices writes that overlap.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ka_log_output.h"

namespace ka_base {

class RecordingOutput : public KaLogOutput {
 public:
  explicit RecordingOutput(const char* name, const char* pattern = "%m") : KaLogOutput(name) {
    if (pattern) SetPattern(pattern);
  }

  std::vector<std::string> lines;
  // Called inside WriteRecord after the line is kept, to log from within a write.
  std::function<void()> onWrite;
  // Set when two writes were ever inside WriteRecord at once.
  std::atomic<bool> overlapped{false};

 protected:
  void WriteRecord(const KaLogRecord& record) override {
    if (m_inside.fetch_add(1) != 0) overlapped = true;
    char line[kLineSize];
    int length = FormatRecord(record, line, sizeof line);
    lines.emplace_back(line, static_cast<size_t>(length));
    if (onWrite) onWrite();
    m_inside.fetch_sub(1);
  }

 private:
  std::atomic<int> m_inside{0};
};

}  // namespace ka_base
