/*
 * Wraps one stdio handle, null while closed, which each method checks before using it.
 */
#include "ka_log_file_stream.h"

namespace ka_base {

bool KaLogFileStream::Open(const char* fileName, bool append) {
  // Closing first avoids leaking the old handle; the old file stays closed even if this open
  // fails.
  Close();
  if (!fileName || !*fileName) return false;
  m_file = fopen(fileName, append ? "a" : "w");
  return m_file != nullptr;
}

bool KaLogFileStream::Write(const char* text, size_t length) {
  if (!m_file) return false;
  return fwrite(text, 1, length, m_file) == length;
}

void KaLogFileStream::Flush() {
  if (m_file) fflush(m_file);
}

void KaLogFileStream::Close() {
  if (!m_file) return;
  fclose(m_file);
  m_file = nullptr;
}

}  // namespace ka_base
