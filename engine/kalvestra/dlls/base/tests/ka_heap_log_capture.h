// Captures the engine log for the heap and memory tests: while it lives, the root logger writes each
// message (pattern "%m") into lines.
#pragma once
#include <string>
#include <vector>

#include "ka_log.h"
#include "ka_log_recording_output.h"

namespace ka_base {

class HeapLogCapture {
 public:
  HeapLogCapture() : m_root(CreateLog("root")), m_output(new RecordingOutput("heap")) {
    m_root->AddOutput(SmartPtr<KaLogOutput>(m_output));
    kaSetEngineLog(m_root.Get());
  }
  ~HeapLogCapture() { kaSetEngineLog(nullptr); }

  HeapLogCapture(const HeapLogCapture&) = delete;
  HeapLogCapture& operator=(const HeapLogCapture&) = delete;

  std::vector<std::string>& lines() { return m_output->lines; }
  RecordingOutput& output() { return *m_output; }

 private:
  SmartPtr<KaLog> m_root;
  RecordingOutput* m_output;  // owned by m_root
};

}  // namespace ka_base
