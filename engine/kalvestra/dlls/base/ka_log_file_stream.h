// KaLogFileStream: the file a file log output writes to. Kept as one small class so that the
// log files can move onto the engine's file system by replacing it alone.
#pragma once
#include <cstddef>
#include <cstdio>

namespace ka_base {

class KaLogFileStream {
 public:
  KaLogFileStream() = default;
  ~KaLogFileStream() { Close(); }

  KaLogFileStream(const KaLogFileStream&) = delete;
  KaLogFileStream& operator=(const KaLogFileStream&) = delete;

  // Opens fileName as text for writing: truncated, or positioned at its end when append is set
  // (created when missing in both cases). Closes a file opened before. False when it cannot be opened.
  bool Open(const char* fileName, bool append);
  bool IsOpen() const { return m_file != nullptr; }
  // Writes the bytes; false when not open or the write failed.
  bool Write(const char* text, size_t length);
  // Hands written bytes to the operating system.
  void Flush();
  void Close();

 private:
  FILE* m_file = nullptr;
};

}  // namespace ka_base
