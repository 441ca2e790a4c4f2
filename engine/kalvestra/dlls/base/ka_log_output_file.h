// KaLogOutputFile: log lines written to a text file through the engine's file system, flushed
// after every line so that a crash loses nothing that was logged.
//
// The file is opened through the base's file system, or a disk one of the output's own while the
// base has none (ka_file_system_ref.h), as text and shared for reading only: other programs may
// read the log while it is written, nobody else opens it for writing meanwhile.
//
// A write that fails may be logged by the file system's archive to the engine log. That cannot
// loop: the logger that is writing drops whatever reaches it from inside its own outputs, so a
// failing line comes back into this output at most once more, from a logger further up.
#pragma once
#include <optional>

#include "ka_file_system_ref.h"
#include "ka_log_output.h"

namespace ka_base {

class KaArchive;

class KaLogOutputFile : public KaLogOutput {
 public:
  // Does not open the file yet (see Open).
  KaLogOutputFile(const char* name, const char* fileName, bool append);
  // Gives the file back to the file system it came from.
  ~KaLogOutputFile() override;

  // Opens the file (closing one opened before): truncated, or with append kept and a line of 47
  // dashes written first to mark where this run begins. Answers whether the file is open; an
  // empty name opens nothing. Lines are dropped while it is not open.
  bool Open();
  bool IsOpen() const { return m_archive != nullptr; }
  const KaStr& GetFileName() const { return m_fileName; }

 protected:
  void WriteRecord(const KaLogRecord& record) override;

 private:
  // Writes the bytes to the file and pushes them down to it.
  void WriteText(const char* text, int length);
  void Close();

  std::optional<KaFileSystemRef> m_fileSystem;  // the file system the archive came from
  KaArchive* m_archive;
  KaStr m_fileName;
  bool m_append;
};

}  // namespace ka_base
