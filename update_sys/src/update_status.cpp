/*
 * Holds the state the skin polls for an update: a number with its text, and counters that are
 * turned into a progress line. The free functions at the end pass the update code's reports to one
 * shared object. They build on each other in the order begin, file, progress: begin restarts the
 * counters, file sets the size and restarts the byte count, progress adds to it. After each report
 * the text is worked out again from the counters under the lock.
 */
#include "update_status.h"

#include <cstdio>
#include <cstring>

#include "game_res_table.h"

using platform::CriticalSectionGuard;

// The caller must hold m_lock. Text longer than 255 characters is cut and stays terminated.
void CUpdateStatus::SetTextLocked(const char* text) {
  std::snprintf(m_text, sizeof m_text, "%s", text != nullptr ? text : "");
}

void CUpdateStatus::Set(int32_t status, const char* text) {
  CriticalSectionGuard guard(m_lock);
  m_status = status;
  if (text != nullptr) SetTextLocked(text);
}

void CUpdateStatus::SetFailed(const char* text) {
  CriticalSectionGuard guard(m_lock);
  m_status = 8;
  SetTextLocked(text);
}

int32_t CUpdateStatus::GetStatus() {
  CriticalSectionGuard guard(m_lock);
  return m_status;
}

std::string CUpdateStatus::GetText() {
  CriticalSectionGuard guard(m_lock);
  return m_text;
}

void CUpdateStatus::OnBegin(int32_t totalBytes, int32_t fileCount) {
  m_totalBytes = totalBytes;
  m_fileCount = fileCount;
  m_fileSize = 0;
  m_fileBytes = 0;
  m_fileIndex = 0;
  m_fileName[0] = '\0';
  ApplyProgressText();
}

void CUpdateStatus::OnFile(const char* name, int32_t size) {
  m_fileSize = size;
  m_fileBytes = 0;
  std::snprintf(m_fileName, sizeof m_fileName, "%s", name != nullptr ? name : "");
  ApplyProgressText();
}

void CUpdateStatus::OnProgress(int32_t bytes, int32_t files) {
  // Wrapping, not overflowing, if a server sends more than it announced.
  m_fileBytes = static_cast<int32_t>(static_cast<uint32_t>(m_fileBytes) + static_cast<uint32_t>(bytes));
  m_fileIndex += files;
  ApplyProgressText();
}

// The tb field carries the current file's size, while m_totalBytes only decides whether there is
// anything to receive. With fileCount 3, OnFile("a", 2000) and then OnProgress(500, 1) give
// "file=a, cf=1, tf=3, cb=500, tb=2000".
void CUpdateStatus::ApplyProgressText() {
  CriticalSectionGuard guard(m_lock);
  if (m_totalBytes == 0) {
    SetTextLocked(GetLanString("msg_not_data_update"));
  } else if (m_fileSize != 0) {
    std::snprintf(m_text, sizeof m_text, "file=%s, cf=%d, tf=%d, cb=%d, tb=%d", m_fileName, m_fileIndex, m_fileCount,
                  m_fileBytes, m_fileSize);
  }
}

CUpdateStatus& UpdateStatus() {
  static CUpdateStatus status;
  return status;
}

void OnUpdateBegin(int32_t totalBytes, int32_t fileCount) { UpdateStatus().OnBegin(totalBytes, fileCount); }
void OnUpdateFile(const char* name, int32_t size) { UpdateStatus().OnFile(name, size); }
void OnUpdateProgress(int32_t bytes, int32_t files) { UpdateStatus().OnProgress(bytes, files); }
