// KaLogOutputFile: log lines appended to a text file, flushed after every line so that a crash
// loses nothing that was logged.
#pragma once

#include "ka_log_file_stream.h"
#include "ka_log_output.h"

namespace ka_base {

class KaLogOutputFile : public KaLogOutput {
 public:
  // Does not open the file yet (see Open).
  KaLogOutputFile(const char* name, const char* fileName, bool append);

  // Opens the file: truncated, or with append kept and a line of 47 dashes written first to mark
  // where this run begins. Answers whether the file is open. Lines are dropped while it is not.
  bool Open();
  bool IsOpen() const { return m_file.IsOpen(); }
  const KaStr& GetFileName() const { return m_fileName; }

 protected:
  void WriteRecord(const KaLogRecord& record) override;

 private:
  KaLogFileStream m_file;
  KaStr m_fileName;
  bool m_append;
};

}  // namespace ka_base
