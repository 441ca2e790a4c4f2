#include "ka_log_output_file.h"

#include <cstring>

namespace ka_base {

KaLogOutputFile::KaLogOutputFile(const char* name, const char* fileName, bool append)
    : KaLogOutput(name), m_fileName(fileName), m_append(append) {}

bool KaLogOutputFile::Open() {
  if (!m_file.Open(m_fileName.c_str(), m_append)) return false;
  if (m_append) {
    static const char kRunSeparator[] = "-----------------------------------------------\n";
    m_file.Write(kRunSeparator, strlen(kRunSeparator));
    m_file.Flush();
  }
  return true;
}

void KaLogOutputFile::WriteRecord(const KaLogRecord& record) {
  if (!m_file.IsOpen()) return;
  char line[kLineSize];
  int length = FormatRecord(record, line, sizeof line);
  m_file.Write(line, static_cast<size_t>(length));
  m_file.Flush();
}

}  // namespace ka_base
