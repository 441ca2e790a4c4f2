// Captures the engine's root log for the network tests: while it lives, every message the library
// writes (pattern "%m") lands in lines().
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "../../base/tests/ka_log_recording_output.h"
#include "ka_log.h"

namespace ka_net {

class NetLogCapture {
 public:
  NetLogCapture()
      : m_root(ka_base::CreateLog("root")), m_output(new ka_base::RecordingOutput("net")) {
    m_root->AddOutput(ka_base::SmartPtr<ka_base::KaLogOutput>(m_output));
    ka_base::kaSetEngineLog(m_root.Get());
  }
  ~NetLogCapture() { ka_base::kaSetEngineLog(nullptr); }
  NetLogCapture(const NetLogCapture&) = delete;
  NetLogCapture& operator=(const NetLogCapture&) = delete;

  std::vector<std::string>& lines() { return m_output->lines; }
  // Whether some line is exactly text.
  bool Has(const std::string& text) const {
    const auto& lines = m_output->lines;
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

 private:
  ka_base::SmartPtr<ka_base::KaLog> m_root;
  ka_base::RecordingOutput* m_output;  // owned by m_root
};

}  // namespace ka_net
