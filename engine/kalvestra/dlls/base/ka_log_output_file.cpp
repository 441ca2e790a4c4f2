/*
 * Keeps a log file open between records and writes each formatted line through to it. Open sets
 * m_fileSystem and m_archive together and Close clears both, so an open archive always has its
 * file system at hand.
 */
#include "ka_log_output_file.h"

#include <cstring>

#include "ka_archive.h"
#include "ka_file.h"

namespace ka_base {

KaLogOutputFile::KaLogOutputFile(const char* name, const char* fileName, bool append)
    : KaLogOutput(name), m_archive(nullptr), m_fileName(fileName), m_append(append) {}

KaLogOutputFile::~KaLogOutputFile() { Close(); }

bool KaLogOutputFile::Open() {
  // Runs before the name is checked, so a failed Open also leaves the output closed.
  Close();
  if (m_fileName.IsEmpty()) return false;
  const uint32_t flags = KaFile::kText | KaFile::kShareRead | (m_append ? KaFile::kAppend : 0);
  m_fileSystem.emplace();
  if (KaFile* fileSystem = m_fileSystem->Get())
    m_archive = fileSystem->OpenWrite(0, m_fileName.c_str(), flags, 0);
  if (m_archive == nullptr) {
    m_fileSystem.reset();
    return false;
  }
  if (m_append) {
    static const char kRunSeparator[] = "-----------------------------------------------\n";
    WriteText(kRunSeparator, static_cast<int>(strlen(kRunSeparator)));
  }
  return true;
}

void KaLogOutputFile::Close() {
  // The archive must go back before m_fileSystem is reset, as it is released through that
  // reference.
  if (m_archive != nullptr) m_fileSystem->Get()->ReleaseArchive(m_archive);
  m_archive = nullptr;
  m_fileSystem.reset();
}

void KaLogOutputFile::WriteText(const char* text, int length) {
  // Needs an open archive; WriteRecord checks for one first.
  m_archive->Serialize(const_cast<char*>(text), length);
  m_archive->Flush();
}

void KaLogOutputFile::WriteRecord(const KaLogRecord& record) {
  if (m_archive == nullptr) return;
  char line[kLineSize];
  WriteText(line, FormatRecord(record, line, sizeof line));
}

}  // namespace ka_base
